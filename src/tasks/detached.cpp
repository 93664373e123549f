/*
 * Turns a captured exception into text by rethrowing it to learn its type; `error` must not be
 * null.
 */
#include "detached.h"

namespace Tasks {

QString ErrorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("An unknown error occurred.");
    }
}

} // namespace Tasks
