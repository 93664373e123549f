/*
 * Wraps one connected UDP descriptor whose calls never wait for the network. A successful open()
 * must come before send() and receive(), which use the descriptor unchecked; the caller watches it
 * for readability and then receives. System errors pass through fail(), which stores the text and
 * refusal flag that error() and refused() report. A failed open() leaves the object closed, ready
 * for another attempt.
 */
#include "datagramsocket.h"

#include <QNetworkInterface>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/guard.h"

namespace Snmp {

DatagramSocket::~DatagramSocket() {
    if (m_fd >= 0)
        ::close(m_fd);
}

// Takes the code as an argument so that a caller can save errno before another system call
// overwrites it.
void DatagramSocket::fail(int code) {
    m_refused = code == ECONNREFUSED;
    m_error = QString::fromLocal8Bit(std::strerror(code));
}

bool DatagramSocket::open(const QHostAddress &address, quint16 port) {
    if (m_fd >= 0) {
        ::close(m_fd);
        // Reset at once: the early returns below would otherwise leave a closed descriptor number
        // for the destructor to close again.
        m_fd = -1;
    }
    // A non-empty text is the reason this address may not be contacted; the check comes before any
    // socket exists.
    if (QString refused = Net::refusal(address); !refused.isEmpty()) {
        m_refused = false;
        m_error = refused;
        return false;
    }
    sockaddr_storage peer{};
    socklen_t length = 0;
    int family = AF_INET;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto *in = reinterpret_cast<sockaddr_in *>(&peer);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        // toIPv4Address() gives host byte order, hence htonl; the IPv6 bytes below are already in
        // network order and are copied as they are.
        in->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&peer);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, sizeof(bytes.c));
        const QString scope = address.scopeId();
        if (!scope.isEmpty()) {
            bool numeric = false;
            const uint index = scope.toUInt(&numeric);
            // A scope is either an interface number or a name such as "eth0"; a name the system
            // does not know gives index 0, which means no scope.
            in6->sin6_scope_id = numeric ? index : uint(QNetworkInterface::interfaceIndexFromName(scope));
        }
        family = AF_INET6;
        length = sizeof(sockaddr_in6);
    } else {
        m_refused = false;
        m_error = QStringLiteral("not an IPv4 or IPv6 address");
        return false;
    }
    m_fd = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        fail(errno);
        return false;
    }
    // Connecting a UDP socket sends nothing; it only fixes the peer, so success does not show that
    // anyone is listening.
    if (::connect(m_fd, reinterpret_cast<const sockaddr *>(&peer), length) != 0) {
        // Recorded before close(), which may change errno.
        fail(errno);
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    return true;
}

bool DatagramSocket::send(QByteArrayView datagram) {
    while (true) {
        const auto sent = ::send(m_fd, datagram.data(), static_cast<size_t>(datagram.size()), MSG_NOSIGNAL);
        if (sent == datagram.size())
            return true;
        // A signal interrupted the call before anything was sent, so the same datagram is tried
        // again.
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0)
            fail(errno);
        else
            m_error = QStringLiteral("the datagram went out cut short");
        return false;
    }
}

DatagramSocket::Received DatagramSocket::receive(char *buffer, qsizetype capacity, qsizetype &size) {
    while (true) {
        const auto got = ::recv(m_fd, buffer, static_cast<size_t>(capacity), 0);
        // Zero is a valid empty datagram on UDP, not an end of stream. `size` is written only on
        // this path.
        if (got >= 0) {
            size = got;
            return Received::Datagram;
        }
        const int code = errno;
        if (code == EINTR)
            continue;
        // The non-blocking socket's queue is empty; this is no failure, so the stored error stays
        // untouched.
        if (code == EAGAIN || code == EWOULDBLOCK)
            return Received::Nothing;
        fail(code);
        return code == ECONNREFUSED ? Received::Refused : Received::Failed;
    }
}

} // namespace Snmp
