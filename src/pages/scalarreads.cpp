#include "scalarreads.h"

#include "snmp/client.h"

namespace Pages {

std::optional<QString> yesNo(const QByteArray &value)
{
    return value == "1" ? QStringLiteral("Yes") : QStringLiteral("No");
}

QCoro::Task<bool> readScalars(Snmp::Client &client, QByteArray community, QString host,
                              std::span<const Scalar> scalars, QString initial, PageResult &result)
{
    const qsizetype first = result.labels.size();
    for (const auto &s : scalars) {
        result.labels.append(
            Label{QString::fromLatin1(s.label), QString::fromLatin1(s.caption), initial, std::nullopt, std::nullopt});
    }
    for (std::size_t i = 0; i < scalars.size(); ++i) {
        const auto &s = scalars[i];
        const auto read = co_await client.SnmpGet(QByteArray(s.oid), community, host);
        if (!read.ok) {
            if (i == 0) {
                result.decisiveReadFailed = true;
                result.status = routerErrorText();
                result.beep = true;
                co_return false;
            }
            continue;
        }
        result.labels[first + qsizetype(i)].text = s.decode ? s.decode(read.value) : shown(read.value);
    }
    co_return true;
}

} // namespace Pages
