#pragma once
#include <QCoreApplication>
#include <chrono>

namespace platform {

// Handles every pending window message of the thread, then returns.
inline void ProcessMessages() { QCoreApplication::processEvents(); }

// The message pump of a long loop that would otherwise turn the event loop at every small
// step: messages are handled at most once per interval, which keeps the windows as lively as
// a person can see while the loop spends its time on its own work.
class PacedMessagePump {
public:
    using Clock = std::chrono::steady_clock;

    explicit PacedMessagePump(std::chrono::milliseconds interval) : m_interval(interval) {}

    // Handles messages at the first call and whenever the interval has passed since the last
    // handling.
    void Pump()
    {
        const Clock::time_point now = Clock::now();
        if (m_pumped && now - m_last < m_interval)
            return;
        m_pumped = true;
        m_last = now;
        ProcessMessages();
    }

    // The loop is done: handles messages once more, so the windows show its end.
    void Finish()
    {
        m_last = Clock::now();
        ProcessMessages();
    }

private:
    std::chrono::milliseconds m_interval;
    bool m_pumped = false;
    Clock::time_point m_last{};
};

}  // namespace platform
