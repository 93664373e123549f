/*
 * Picks the event log folder from three candidates in turn: only the first is created when
 * missing, the documents folder must already exist, and the home folder is taken without a check
 * as the last resort.
 */
#include "eventlogdirectory.h"

#include <QDir>
#include <QStandardPaths>

namespace Settings {

QString DefaultEventLogDirectory() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QString chosen;
    if (!data.isEmpty() && QDir().mkpath(data + QStringLiteral("/eventlog")))
        chosen = data + QStringLiteral("/eventlog");
    else if (const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
             !documents.isEmpty() && QDir(documents).exists())
        chosen = documents;
    else
        chosen = QDir::homePath();
    return QDir::toNativeSeparators(QDir::cleanPath(chosen) + QLatin1Char('/'));
}

} // namespace Settings
