#pragma once
// Marks the current thread as inside the logging code (building a line, writing to the sink or to
// the file). A Qt message raised there is not logged again, so a warning from the log itself can
// never loop back into it.

namespace murvane {

class LogWriteScope final {
public:
    LogWriteScope()
        : m_outer(flag())
    {
        flag() = true;
    }
    ~LogWriteScope() { flag() = m_outer; }
    LogWriteScope(const LogWriteScope &) = delete;
    LogWriteScope &operator=(const LogWriteScope &) = delete;

    static bool isActive() { return flag(); }

private:
    static bool &flag()
    {
        static thread_local bool active = false;
        return active;
    }

    const bool m_outer;
};

} // namespace murvane
