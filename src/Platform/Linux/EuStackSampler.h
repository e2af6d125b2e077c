#pragma once
// Samples a process's threads with elfutils' eu-stack, which takes one snapshot of every
// thread's stack (it has no sampling duration, so `seconds` is not used). Sampling this very
// process, the child execs the tool only once it may trace us (Yama allows only ancestors).

#include "Support/StallSampler.h"

namespace murvane {

class EuStackSampler final : public StallSampler {
public:
    explicit EuStackSampler(QString executable = QStringLiteral("/usr/bin/eu-stack"));

    QString toolName() const override { return m_executable; }
    std::optional<QString> launch(qint64 pid, int seconds, int outputFd) override;

private:
    const QString m_executable;
};

} // namespace murvane
