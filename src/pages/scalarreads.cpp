/*
 * Fills a run of labels from scalar SNMP objects, one awaited request per field. All labels are
 * appended with their unread text before the first request, so a failed read leaves a placeholder
 * and not a gap.
 */
#include "scalarreads.h"

#include "snmp/client.h"

namespace Pages {

std::optional<QString> yesNo(const QByteArray &value) {
    return value == "1" ? QStringLiteral("Yes") : QStringLiteral("No");
}

QCoro::Task<bool> readScalars(Snmp::Client &client, QByteArray community, QString host,
                              std::span<const Field> fields, PageResult &result, ScalarDecode decode) {
    // Labels already in the result stay in front: with 3 present, field 0 goes to labels[3] and
    // field 2 to labels[5].
    const qsizetype first = result.labels.size();
    for (const auto &field : fields)
        result.labels.append(unread(field));
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto &field = fields[i];
        const auto read = co_await client.SnmpGet(QByteArray(field.oid), community, host);
        if (!read.ok) {
            if (i == 0) {
                result.decisiveReadFailed = true;
                result.status = routerErrorText();
                result.beep = true;
                co_return false;
            }
            continue;
        }
        result.labels[first + qsizetype(i)].text = decode ? decode(field, read.value) : shown(read.value);
    }
    // Also reached when there are no fields, as no first read can then fail.
    co_return true;
}

} // namespace Pages
