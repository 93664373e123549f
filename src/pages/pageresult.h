#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "common/colour.h"
#include "common/status.h"
#include "pages/field.h"

namespace Pages {

/// Status bar texts of the page updates.
inline QString busyText() {
    return Status::busy();
}
inline QString readyText() {
    return Status::ready();
}
inline QString routerErrorText() {
    return Status::routerError();
}

/// The colours a status label can take.
using LabelColour = Palette::Colour;

/// One control whose text an update may set: a value label, an edit or a group box title. Its
/// caption and first text are those of its page's Field.
struct Label {
    QString name;                      ///< the control's objectName, e.g. "LANStatus_Label"
    std::optional<QString> text;       ///< nothing: leave the control as it is
    std::optional<LabelColour> colour; ///< nothing: leave the colour as it is
};

/// The label of a field that no read has set yet.
inline Label unread(const Field &field) {
    return Label{QString::fromLatin1(field.name), {}, {}};
}

/// New contents for a text pane.
struct PaneUpdate {
    QString name;        ///< the pane's objectName, e.g. "RouteTable_Memo"
    QStringList lines;   ///< one entry per pane line
    bool append = false; ///< add after the pane's lines instead of replacing them
};

/// What one page update or button produced. The window applies it as it stands: set every label
/// that has a text, replace or extend every pane listed, show `status`, beep when asked, stamp the
/// help context and switch the inner tab when given. When the decisive first read failed no label
/// has a text and no pane is listed (group titles stamped before that read excepted).
struct PageResult {
    bool decisiveReadFailed = false;
    QString status; ///< the status bar text at the end
    bool beep = false;
    std::optional<int> helpContext; ///< for PageControl, GetValues_But and Help_But
    std::optional<int> innerTab;    ///< index of the inner page control's tab to show
    QList<Label> labels;            ///< every control of the page, in reading order
    QList<PaneUpdate> panes;        ///< panes to fill, in reading order
    QStringList messages;           ///< notices to show one after the other (System page only)

    /// The label of that name, or nullptr.
    const Label *label(QStringView name) const;
    /// The new text of a label; nothing when it stays or there is no such label.
    std::optional<QString> text(QStringView name) const;
    /// The pane update of that name, or nullptr.
    const PaneUpdate *pane(QStringView name) const;
    /// "Caption value" per label (its field's initial text when unchanged), then per pane a line
    /// "[name]" followed by its lines; what velmora-cli prints for a page. `fieldOf` is the page's.
    QStringList scriptLines(FieldLookup fieldOf) const;
};

/// A value text as the window shows it: one character per byte.
inline QString shown(QByteArrayView value) {
    return QString::fromLatin1(value);
}

} // namespace Pages
