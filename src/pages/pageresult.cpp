/*
 * Looks up labels and panes by name with a linear search and flattens a whole result into
 * printable lines.
 */
#include "pageresult.h"

namespace Pages {

// The pointer leads into the labels list, so it must not be kept once that list changes.
const Label *PageResult::label(QStringView name) const {
    for (const auto &l : labels) {
        if (l.name == name)
            return &l;
    }
    return nullptr;
}

std::optional<QString> PageResult::text(QStringView name) const {
    const auto *l = label(name);
    return l ? l->text : std::nullopt;
}

const PaneUpdate *PageResult::pane(QStringView name) const {
    for (const auto &p : panes) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

QStringList PageResult::scriptLines(FieldLookup fieldOf) const {
    QStringList out;
    for (const auto &l : labels) {
        const Field *field = fieldOf(l.name);
        // A label set to an empty text prints empty; only one without text falls back to the
        // initial text.
        const QString value = l.text.value_or(QString::fromLatin1(field ? field->initial : nullptr));
        // Trimming keeps a single space: "Status: " with "----" prints as "Status: ----".
        const QString caption = QString::fromLatin1(field ? field->caption : nullptr).trimmed();
        out.append(caption.isEmpty() ? value : caption + QLatin1Char(' ') + value);
    }
    for (const auto &p : panes) {
        out.append(QLatin1Char('[') + p.name + QLatin1Char(']'));
        out.append(p.lines);
    }
    return out;
}

} // namespace Pages
