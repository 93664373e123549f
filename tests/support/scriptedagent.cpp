/*
 * Answers SNMP requests over UDP, from the test's handler or, when none is set, from a sorted map
 * of objects. A request that decodes is recorded with its raw bytes and sender port before the
 * answer is chosen, so a handler can already look at them. The default answer is picked by version
 * and PDU type, and a handler may call it for requests it does not want to script. Requests are
 * served only while the event loop of the agent's thread runs.
 */
#include "scriptedagent.h"

#include <QNetworkDatagram>
#include <algorithm>

namespace TestSupport {

namespace {
std::vector<std::uint64_t> key(const Snmp::Ber::SubIds &subIds) {
    return {subIds.begin(), subIds.end()};
}
} // namespace

ScriptedAgent::ScriptedAgent(const QHostAddress &address) {
    // Port 0 lets the system choose a free one. A failed bind is not reported here but shows in
    // `isListening`.
    m_socket.bind(address, 0);
    connect(&m_socket, &QUdpSocket::readyRead, this, &ScriptedAgent::onReadyRead);
}

void ScriptedAgent::set(const QByteArray &oid, std::uint8_t tag, const QByteArray &content) {
    const auto name = Snmp::Ber::parseOidText(oid);
    // The identifier must parse, since the next line dereferences the result. Setting the same
    // identifier again replaces the earlier object.
    Q_ASSERT(name);
    m_mib[key(*name)] = Snmp::Binding{*name, tag, content};
}

QByteArray ScriptedAgent::response(const Snmp::Message &request, const Snmp::Ber::SubIds &name,
                                   std::uint8_t tag, const QByteArray &content, int errorStatus) {
    Snmp::Message answer;
    answer.version = request.version;
    answer.community = request.community;
    answer.pduType = Snmp::Ber::GetResponse;
    answer.requestId = request.requestId;
    answer.errorStatus = errorStatus;
    // SNMP counts bindings from 1, and this answer has just one; 0 goes with no error.
    answer.errorIndex = errorStatus ? 1 : 0;
    answer.bindings.append(Snmp::Binding{name, tag, content});
    return Snmp::encodeMessage(answer);
}

std::optional<QByteArray> ScriptedAgent::standardAnswer(const Snmp::Message &request) const {
    if (request.bindings.isEmpty())
        return std::nullopt;
    // Only the first binding of a request is looked at, even when it carries more.
    const auto &asked = request.bindings.first();
    const auto k = key(asked.name);
    // v2c (RFC 3416): no noSuchName; exceptions in place of values, and GetBulk.
    if (request.version == 1) {
        if (request.pduType == Snmp::Ber::GetBulkRequest) {
            Snmp::Message answer;
            answer.version = request.version;
            answer.community = request.community;
            answer.pduType = Snmp::Ber::GetResponse;
            answer.requestId = request.requestId;
            // The first object strictly after the asked name, which need not be in the map itself;
            // this is what moves a walk forward.
            auto it = m_mib.upper_bound(k);
            // Max-repetitions stands where a response has its error-index.
            for (int n = 0; n < std::max(1, request.errorIndex); ++n) {
                // With 3 repetitions asked and two objects left, the answer holds those two and
                // then endOfMibView, and stops there. Asking for 0 repetitions still gets one
                // binding.
                if (it == m_mib.end()) {
                    answer.bindings.append(Snmp::Binding{asked.name, Snmp::Ber::EndOfMibView, {}});
                    break;
                }
                answer.bindings.append(it->second);
                ++it;
            }
            return Snmp::encodeMessage(answer);
        }
        if (request.pduType == Snmp::Ber::GetNextRequest) {
            const auto it = m_mib.upper_bound(k);
            // The end of the view is an exception in the binding here, so the error status stays
            // 0.
            if (it == m_mib.end())
                return response(request, asked.name, Snmp::Ber::EndOfMibView, {});
            return response(request, it->second.name, it->second.tag, it->second.content);
        }
        if (request.pduType == Snmp::Ber::GetRequest) {
            const auto it = m_mib.find(k);
            if (it == m_mib.end())
                return response(request, asked.name, Snmp::Ber::NoSuchObject, {});
            return response(request, it->second.name, it->second.tag, it->second.content);
        }
    }
    // Reached by requests of other versions and by v2c requests of a type not handled above.
    if (request.pduType == Snmp::Ber::GetNextRequest) {
        const auto it = m_mib.upper_bound(k);
        // Error status 2 is noSuchName, sent with the asked binding unchanged.
        if (it == m_mib.end())
            return response(request, asked.name, asked.tag, asked.content, 2);
        return response(request, it->second.name, it->second.tag, it->second.content);
    }
    // Whatever is not a GetNext is looked up like a Get here; the map is not changed.
    const auto it = m_mib.find(k);
    if (it == m_mib.end())
        return response(request, asked.name, asked.tag, asked.content, 2);
    return response(request, it->second.name, it->second.tag, it->second.content);
}

void ScriptedAgent::reply(const QByteArray &datagram, quint16 port) {
    m_socket.writeDatagram(datagram, m_socket.localAddress(), port);
}

void ScriptedAgent::onReadyRead() {
    // Takes all that is waiting: Qt does not emit `readyRead` again for a datagram left unread.
    while (m_socket.hasPendingDatagrams()) {
        const auto datagram = m_socket.receiveDatagram();
        const auto request = Snmp::decodeMessage(datagram.data());
        // What does not decode gets no answer and is not recorded, so it does not shift the index
        // either.
        if (!request)
            continue;
        // Taken before the append, so the first request has index 0.
        const int index = static_cast<int>(m_requests.size());
        m_requests.append(*request);
        m_raw.append(datagram.data());
        m_lastSender = static_cast<quint16>(datagram.senderPort());
        const auto answer = m_handler ? m_handler(*request, index) : standardAnswer(*request);
        if (answer)
            m_socket.writeDatagram(*answer, datagram.senderAddress(),
                                   static_cast<quint16>(datagram.senderPort()));
    }
}

} // namespace TestSupport
