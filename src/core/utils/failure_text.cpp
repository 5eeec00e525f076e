/*
 * Rethrows the stored failure to classify it by its type, unwrapping QUnhandledException
 * recursively until the exception it carries is reached.
 */
#include "failure_text.h"

#include "utils/app_error.h"

#include <QUnhandledException>

QString failureText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const QUnhandledException& wrapped) {
        if (wrapped.exception())
            return failureText(wrapped.exception());
        return QStringLiteral("Unknown failure");
    } catch (const AppError& e) {
        return e.displayText();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown failure");
    }
}
