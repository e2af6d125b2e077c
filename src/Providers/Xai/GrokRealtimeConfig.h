#pragma once
// Every setting of one xAI live connection. The provider factory fills in every field; the type
// has no defaults of its own (the members start empty or zero).

#include <QString>
#include <QStringList>

namespace murvane {

struct GrokRealtimeConfig {
    int sampleRate = 0;
    QString encoding;
    bool interimResults = false;
    int endpointingMs = 0;
    QString language; // "auto" lets the service detect it
    QStringList keyterms;
    double connectTimeout = 0; // seconds: longest wait for the handshake event
    double finalTimeout = 0;   // seconds: the finish wait's quiet period
    double maxFinalWait = 0;   // seconds: the finish wait's hard limit
    int frameMs = 0;           // carried along; chunks go out as the recorder delivers them

    bool operator==(const GrokRealtimeConfig &) const = default;
};

} // namespace murvane
