#pragma once
// The configuration of a test's own session bus: it listens in `folder`, lets every peer talk to
// every other and own any name, and starts only the services in `folder`/services.

#include <QString>

namespace murvane::test {

inline QByteArray sessionBusConfig(const QString &folder)
{
    return QStringLiteral("<busconfig>\n"
                          "  <type>session</type>\n"
                          "  <listen>unix:dir=%1</listen>\n"
                          "  <servicedir>%1/services</servicedir>\n"
                          "  <policy context=\"default\">\n"
                          "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                          "    <allow eavesdrop=\"true\"/>\n"
                          "    <allow own=\"*\"/>\n"
                          "  </policy>\n"
                          "</busconfig>\n")
        .arg(folder)
        .toUtf8();
}

} // namespace murvane::test
