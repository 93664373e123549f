#pragma once

#include <QString>
#include <QStringList>

namespace TestSupport {

/// Every query text of a Grafana dashboard file: the panels' targets and the template variables,
/// wherever they nest. Empty when the file cannot be read as JSON.
QStringList DashboardQueries(const QString &path);

/// The shipped dashboard, packaging/velmora-grafana.json of the source tree.
QString ShippedDashboardPath();

} // namespace TestSupport
