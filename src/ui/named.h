#pragma once

#include <QString>

namespace Ui {

/// Gives `widget` its object name, the name tests and the page results address it by, and returns it.
template <typename T> T *named(T *widget, const QString &name) {
    widget->setObjectName(name);
    return widget;
}

template <typename T> T *named(T *widget, const char *name) {
    return named(widget, QString::fromLatin1(name));
}

} // namespace Ui
