#pragma once

#include <QStringView>
#include <span>

namespace Pages {

/// One control a page fills, as both the page's logic and its window know it. Each page module
/// lists its fields once; the window builds its controls from that list and the logic reads them.
struct Field {
    const char *name;              ///< the control's objectName ("InMsgs_Label")
    const char *caption = nullptr; ///< the caption beside it ("InMsgs:"); nullptr where it has none
    const char *initial = nullptr; ///< what it shows before its first successful read
    const char *oid = nullptr;     ///< the object it shows (Snmp::Mib); a table column takes the row
    const char *hint = nullptr;    ///< the caption's tool tip
    int helpContext = 0;           ///< the help topic of the control itself; 0: the page's
};

/// Finds the field a control shows by the control's name; nullptr for none.
using FieldLookup = const Field *(*)(QStringView name);

/// The field of that name in a table, or nullptr.
inline const Field *findField(std::span<const Field> fields, QStringView name) {
    for (const auto &field : fields) {
        if (name == QLatin1StringView(field.name))
            return &field;
    }
    return nullptr;
}

} // namespace Pages
