/*
 * Extracts query strings from a dashboard JSON file by walking its whole tree. DashboardQueries()
 * parses the file and hands the root object to collect(), which recurses through arrays and
 * objects and appends matches to one shared list.
 */
#include "dashboardqueries.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace TestSupport {

namespace {

void collect(const QJsonValue &value, QStringList &queries) {
    if (value.isArray()) {
        for (const QJsonValue &item : value.toArray())
            collect(item, queries);
        return;
    }
    if (!value.isObject())
        return;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const bool query = it.key() == QLatin1String("expr") || it.key() == QLatin1String("definition") ||
                           it.key() == QLatin1String("query");
        // A matching key whose value is not a string is searched further, so {"query": {"query":
        // "up"}} yields "up".
        if (query && it->isString())
            queries.append(it->toString());
        else
            collect(*it, queries);
    }
}

} // namespace

QStringList DashboardQueries(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument dashboard = QJsonDocument::fromJson(file.readAll());
    QStringList queries;
    // Invalid JSON or a non-object root gives an empty object here, hence an empty list.
    collect(dashboard.object(), queries);
    return queries;
}

QString ShippedDashboardPath() {
    return qEnvironmentVariable("VELMORA_SOURCE_DIR") + QStringLiteral("/packaging/velmora-grafana.json");
}

} // namespace TestSupport
