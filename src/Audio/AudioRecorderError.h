#pragma once
// Why the recorder could not start; the coordinator shows "Microphone unavailable: " followed by
// the description.

#include <QString>

namespace murvane {

struct AudioRecorderError {
    enum Code { noMicrophone = 3, inputUnavailable = 4, cannotCapture = 5, didNotStart = 6 };

    // "AudioRecorder" for the codes above; a capture backend's own domain and code when it
    // could not open the device at all.
    QString domain;
    int code = 0;
    QString localizedDescription;

    static AudioRecorderError recorder(Code code, QString description)
    {
        return {QStringLiteral("AudioRecorder"), code, std::move(description)};
    }

    bool operator==(const AudioRecorderError &) const = default;
};

} // namespace murvane
