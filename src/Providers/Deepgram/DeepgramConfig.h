#pragma once
// Every setting of one Deepgram live connection. The provider factory fills in every field; the
// type has no defaults of its own (the members start empty or zero).

#include <QString>
#include <QStringList>

#include <optional>

namespace murvane {

struct DeepgramConfig {
    QString model;
    int sampleRate = 0;
    int channels = 0;
    bool interimResults = false;
    bool smartFormat = false;
    QStringList keyterms;
    std::optional<QString> language;
    double connectTimeout = 0; // seconds: longest wait for the socket to open
    double finalTimeout = 0;   // seconds: the finish wait's quiet period
    double maxFinalWait = 0;   // seconds: the finish wait's hard limit

    bool operator==(const DeepgramConfig &) const = default;
};

} // namespace murvane
