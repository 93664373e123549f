#pragma once

#include <QString>

#include "history/export.h"

class QPainter;
class QRectF;

namespace Report {

/// Writes the evidence report of `data` as a PDF: the span's figures as graphs with the drops
/// marked, the summary counts, then each drop with its kind, time, outage length and the line's
/// figures in the ten minutes before it. Needs a QGuiApplication. False: `error` says why.
bool writePdf(const History::ReportData &data, const QString &path, QString *error = nullptr);

/// One graph of the report: `which` 0 noise margin, 1 attenuation, 2 sync rates, 3 traffic per hour.
void drawGraph(QPainter &painter, const QRectF &area, const History::ReportData &data, int which);

} // namespace Report
