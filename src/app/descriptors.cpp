#include "descriptors.h"

#include <QDir>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "metrics/endpoint.h"

namespace App {

namespace {

std::uint64_t limitValue(rlim_t value) {
    return value == RLIM_INFINITY ? UINT64_MAX : static_cast<std::uint64_t>(value);
}

} // namespace

DescriptorLimit descriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return {};
    return {limitValue(limit.rlim_cur), limitValue(limit.rlim_max)};
}

DescriptorLimit raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    return descriptorLimit();
}

std::optional<int> openDescriptors() {
    const QDir fds(QStringLiteral("/proc/self/fd"));
    if (!fds.exists())
        return std::nullopt;
    // Less the one the listing itself opens.
    const auto count = fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
    return count > 0 ? std::optional<int>(static_cast<int>(count) - 1) : std::nullopt;
}

QString localShortage() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    const int code = errno;
    if (code == EMFILE || code == ENFILE || code == ENOMEM || code == ENOBUFS)
        return QString::fromLocal8Bit(std::strerror(code));
    return {};
}

int reservedDescriptors(int routers) {
    // Per router: the sockets of a reading and of a history sample under way at once, the database
    // with its journal and shared memory, and a settings write (the file, its temporary, the lock).
    // Beside them: the probe's HTTP connection, name look-ups, standard streams already counted.
    return 32 + 16 * std::max(1, routers);
}

EndpointAllowance endpointAllowance(const DescriptorLimit &limit, int open, int routers, int wanted) {
    const std::uint64_t taken = static_cast<std::uint64_t>(std::max(0, open)) +
                                static_cast<std::uint64_t>(reservedDescriptors(routers)) +
                                Metrics::DescriptorsBesideConnections;
    EndpointAllowance allowance;
    if (limit.soft > taken)
        allowance.connections = static_cast<int>(std::min<std::uint64_t>(limit.soft - taken, wanted));
    if (allowance.connections < 1)
        allowance.problem =
            QStringLiteral("the limit of %1 open files leaves no room for metrics connections "
                           "beside the %2 open and the %3 kept for readings, history and "
                           "settings (raise LimitNOFILE)")
                .arg(limit.soft)
                .arg(open)
                .arg(reservedDescriptors(routers));
    return allowance;
}

} // namespace App
