#pragma once

#include <QDateTime>

#include "monitor/clock.h"
#include "snmp/codec/ber.h"
#include "snmp/udpclient.h"
#include "support/scriptedagent.h"

namespace MonitorTests {

/// A clock the test sets.
class FakeClock final : public Monitor::Clock {
public:
    QDateTime now() const override { return m_now; }
    void set(const QDateTime &now) { m_now = now; }
    QDateTime m_now = QDateTime(QDate(2025, 3, 14), QTime(15, 4, 5));
};

/// Counter, Gauge and TimeTicks content for an unsigned 32-bit value.
inline QByteArray unsignedContent(quint32 value) {
    QByteArray content(5, '\0');
    for (int i = 4; i >= 1; --i, value >>= 8)
        content[i] = static_cast<char>(value & 0xFF);
    return content;
}

/// A client for the scripted agent with a short time-out, for the silence cases.
inline Snmp::UdpClient clientFor(const TestSupport::ScriptedAgent &agent, int timeoutMs = 1500) {
    return Snmp::UdpClient({agent.port(), std::chrono::milliseconds(timeoutMs), 1000});
}

} // namespace MonitorTests
