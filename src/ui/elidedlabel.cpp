/*
 * Draws a one-line text, cut with an ellipsis where it does not fit, and offers the whole text as
 * the tooltip. Whether the text fits is worked out afresh from the present width, font and text,
 * with no stored flag, so painting, resizing, a font change and a tooltip request each bring the
 * tooltip up to date.
 */
#include "elidedlabel.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace Ui {

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent) {
    // With Qt's automatic detection, a text that looks like HTML would be laid out as markup and
    // no longer match the plain measuring below.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // Shrinkable below its sample: the window, not the text, decides the width.
    setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
}

void ElidedLabel::setSample(const QString &sample) {
    m_sample = sample;
    updateGeometry();
}

QSize ElidedLabel::sizeHint() const {
    QSize size = QLabel::sizeHint();
    if (!m_sample.isEmpty()) {
        // Measured as QLabel measures its text, so only the text's own width is exchanged.
        const auto width = [this](const QString &line) {
            return fontMetrics()
                .boundingRect(QRect(0, 0, 4000, 4000), Qt::AlignLeft | Qt::TextSingleLine, line)
                .width();
        };
        // What QLabel adds around its text is kept: a hint of 108 for a text 100 wide leaves 8, so
        // a sample 150 wide asks for 158.
        const int frame = size.width() - width(text());
        size.setWidth(std::max(0, frame) + width(m_sample));
    } else {
        size.setWidth(std::min(size.width(), fontMetrics().averageCharWidth() * WantedColumns));
    }
    return size;
}

QSize ElidedLabel::minimumSizeHint() const {
    QSize size = QLabel::minimumSizeHint();
    // Four ellipses' width at most, so a long text cannot stop the window from shrinking.
    size.setWidth(std::min(size.width(), fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) * 4));
    return size;
}

bool ElidedLabel::elided() const {
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    return fontMetrics().horizontalAdvance(text()) > room.width();
}

void ElidedLabel::paintEvent(QPaintEvent *event) {
    syncToolTip();
    if (!elided()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
    QStyleOption option;
    option.initFrom(this);
    style()->drawItemText(&painter, room, QStyle::visualAlignment(layoutDirection(), alignment()),
                          option.palette, isEnabled(), shown, foregroundRole());
}

bool ElidedLabel::event(QEvent *event) {
    // setText() is not virtual: the tooltip follows the text when it is asked for or drawn.
    if (event->type() == QEvent::ToolTip)
        syncToolTip();
    return QLabel::event(event);
}

void ElidedLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    syncToolTip();
}

void ElidedLabel::changeEvent(QEvent *event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        syncToolTip();
}

void ElidedLabel::syncToolTip() {
    const QString tip = elided() ? text() : QString();
    // Setting a tooltip sends a change event, so an unchanged one is left alone; this runs on each
    // paint.
    if (toolTip() != tip)
        setToolTip(tip);
}

} // namespace Ui
