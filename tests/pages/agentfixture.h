#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>

#include <qcoro/qcorotask.h>

#include "snmp/codec/ber.h"
#include "snmp/udpclient.h"
#include "support/scriptedagent.h"

namespace PagesTest {

inline const QString Loopback = QStringLiteral("127.0.0.1");
inline const QByteArray Community = QByteArrayLiteral("public");

/// A scripted agent and a client that asks it, with a short time-out for silent cases.
struct AgentFixture {
    TestSupport::ScriptedAgent agent;
    // The pages' tests count requests: one send each. Sending again is the client's own concern.
    Snmp::UdpClient client{[this] {
        Snmp::UdpClientOptions options{agent.port(), std::chrono::milliseconds(300)};
        options.retries = 0;
        return options;
    }()};

    void text(const QByteArray &oid, const QByteArray &value) {
        agent.set(oid, Snmp::Ber::OctetString, value);
    }
    void integer(const QByteArray &oid, qint64 value) {
        agent.set(oid, Snmp::Ber::Integer, Snmp::Ber::integerContent(value));
    }
    void counter(const QByteArray &oid, quint32 value, std::uint8_t tag = Snmp::Ber::Counter) {
        QByteArray content = Snmp::Ber::integerContent(value);
        agent.set(oid, tag, content);
    }
    void ip(const QByteArray &oid, const QByteArray &dotted) {
        QByteArray content;
        for (const auto &part : dotted.split('.'))
            content.append(char(part.toInt()));
        agent.set(oid, Snmp::Ber::IpAddress, content);
    }

    /// Stays silent to every request whose first identifier starts with one of `prefixes` (text).
    void silenceFor(QList<QByteArray> prefixes) {
        agent.setHandler([this, prefixes](const Snmp::Message &request, int) -> std::optional<QByteArray> {
            const QByteArray name =
                request.bindings.isEmpty() ? QByteArray() : request.bindings.first().nameText();
            for (const auto &prefix : prefixes) {
                if (name.startsWith(prefix))
                    return std::nullopt;
            }
            return agent.standardAnswer(request);
        });
    }

    /// The identifiers asked for, in order.
    QList<QByteArray> asked() const {
        QList<QByteArray> names;
        for (const auto &request : agent.requests())
            names.append(request.bindings.isEmpty() ? QByteArray() : request.bindings.first().nameText());
        return names;
    }
};

template <typename T> T run(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}

} // namespace PagesTest
