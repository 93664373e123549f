#pragma once

#include <QIODevice>
#include <QStringList>
#include <optional>

namespace App {

/// Whether the command line asks for `history` or `report`, which read the line history rather
/// than the router.
bool isHistoryCommand(const QStringList &arguments);
/// Whether the command needs a QGuiApplication (the PDF of `report`).
bool cliNeedsGui(int argc, char **argv);

/// `velmora-cli history --from T --to T [--format csv|json] [--db FILE]` prints the span's samples and
/// events; `velmora-cli report --from T --to T --out FILE.pdf [--csv FILE] [--db FILE]` writes the
/// evidence report. Returns the exit status.
int runHistoryCli(const QStringList &arguments, QIODevice &out, QIODevice &err);

/// A time of --from or --to: "2026-12-01" (local midnight; the end of that day for --to),
/// "2026-12-01T10:00[:00]" (local), an ISO time with "Z" or an offset, "@1765000000" (seconds since
/// 1970 UTC), "now", or "-7d" / "-12h" (before now).
std::optional<std::int64_t> parseCliTime(const QString &text, bool endOfDay, std::int64_t now);

} // namespace App
