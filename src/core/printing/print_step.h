#pragma once

#include "utils/app_error.h"
#include "utils/failure_text.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <qcoro/qcorotask.h>

#include <exception>

// A step of the print that failed, with where it failed (for the console).
// `text` is already the failure's display text and is shown as it stands.
class SinglePagePrintFailure : public AppError {
public:
    SinglePagePrintFailure(QString text, QString step)
        : AppError(std::move(text), false), m_step(std::move(step)) {}
    const QString& text() const { return message(); }
    const QString& step() const { return m_step; }

private:
    QString m_step;
};

class QThreadPool;

namespace PrintStep {

// The threads that build and submit print documents: the application's own,
// never Qt's global pool, which Qt's own painting waits on.
QThreadPool* pool();

// Runs a step's blocking PDF work off the user-interface thread and waits for
// it; a failure becomes SinglePagePrintFailure naming the step.
template <typename T, typename Work> QCoro::Task<T> offThread(Work work, QString step) {
    QFuture<T> future = QtConcurrent::run(pool(), std::move(work));
    try {
        co_return co_await future;
    } catch (...) {
        throw SinglePagePrintFailure(failureText(std::current_exception()), step);
    }
}

} // namespace PrintStep
