#pragma once

#include <QByteArray>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TelnetTests {

/// A router that floods and never reads: on 127.0.0.1 (port chosen by the system) it takes one
/// connection and sends `pattern` over and over, from a thread of its own so that it goes on
/// whatever the client's event loop does, until the connection breaks, `limit` has passed or the
/// peer is destroyed. Its receive buffer is small, so what the client answers soon stays unsent.
class FloodPeer final {
public:
    explicit FloodPeer(const QByteArray &pattern,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        while (m_chunk.size() < 16 * 1024)
            m_chunk += pattern;
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int small = 4096;
        ::setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 1) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this, limit] { run(limit); });
    }
    ~FloodPeer() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }
    FloodPeer(const FloodPeer &) = delete;
    FloodPeer &operator=(const FloodPeer &) = delete;

    quint16 port() const { return m_port; }
    /// Bytes sent so far.
    qint64 sent() const { return m_sent; }

private:
    void run(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        const auto over = [&] { return m_stop || std::chrono::steady_clock::now() >= end; };
        pollfd waiting{m_listener, POLLIN, 0};
        while (!over() && ::poll(&waiting, 1, 50) == 0) {
        }
        if (over())
            return;
        const int peer = ::accept(m_listener, nullptr, nullptr);
        if (peer < 0)
            return;
        pollfd writable{peer, POLLOUT, 0};
        while (!over()) {
            if (::poll(&writable, 1, 50) <= 0)
                continue;
            if (writable.revents & (POLLERR | POLLHUP))
                break;
            const ssize_t n = ::send(peer, m_chunk.constData(), static_cast<size_t>(m_chunk.size()),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN)
                break;
            if (n > 0)
                m_sent += n;
        }
        ::close(peer);
    }

    QByteArray m_chunk;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_sent{0};
    std::thread m_thread;
};

/// The largest the whole test process has been in memory, in bytes.
inline qint64 PeakResidentBytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

} // namespace TelnetTests
