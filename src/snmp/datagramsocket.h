#pragma once

#include <QByteArrayView>
#include <QHostAddress>
#include <QString>
#include <cstdint>

namespace Snmp {

/// A UDP socket connected to one peer, non-blocking, straight on the system's calls. Connected, the
/// system hands it only datagrams from that peer's address and port, and reports an ICMP
/// port-unreachable as a refused receive.
///
/// The client exchanges one small datagram per table cell: past QUdpSocket's buffering and the
/// switching of its notifier off and on around each read, an exchange is three system calls (wait,
/// receive, send) and about an eighth less work in the process.
class DatagramSocket {
public:
    DatagramSocket() = default;
    ~DatagramSocket();
    DatagramSocket(const DatagramSocket &) = delete;
    DatagramSocket &operator=(const DatagramSocket &) = delete;

    /// What a receive gave.
    enum class Received {
        Datagram, ///< one datagram, of `size` bytes
        Nothing,  ///< no datagram waiting
        Refused,  ///< the peer's port is closed (ICMP port-unreachable)
        Failed,   ///< any other error; error() says which
    };

    /// Opens a socket and connects it to `address`:`port`. False on failure; error() says why.
    bool open(const QHostAddress &address, quint16 port);
    bool isOpen() const { return m_fd >= 0; }
    /// The descriptor to watch for readability; -1 when not open.
    int descriptor() const { return m_fd; }

    /// Sends one datagram. False on failure (a refusal reported by an earlier exchange included).
    bool send(QByteArrayView datagram);
    /// Receives one datagram into `buffer`, of at most `capacity` bytes; a longer one is cut short.
    Received receive(char *buffer, qsizetype capacity, qsizetype &size);

    /// Whether the last failure was a refusal by the peer.
    bool refused() const { return m_refused; }
    /// The system's text for the last failure.
    QString error() const { return m_error; }

private:
    void fail(int code);

    int m_fd = -1;
    bool m_refused = false;
    QString m_error;
};

} // namespace Snmp
