#pragma once

#include <QLabel>

namespace Ui {

/// A one-line label for a text that comes from the router and may be of any length. It asks the
/// layout for the room of its sample text (set once, so a new text never resizes the window), or
/// without one for its text up to `WantedColumns` characters; a text wider than the label is drawn
/// cut with "…" and shown whole in the tooltip. text() is always the whole text (the clipboard
/// copy takes it from there).
class ElidedLabel final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ElidedLabel)

public:
    static constexpr int WantedColumns = 40;

    explicit ElidedLabel(const QString &text, QWidget *parent = nullptr);

    /// The longest text the label is meant to show whole.
    void setSample(const QString &sample);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    /// Whether the text is drawn cut at the label's present width.
    bool elided() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void syncToolTip();

    QString m_sample;
};

} // namespace Ui
