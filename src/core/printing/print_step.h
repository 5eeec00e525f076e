#pragma once

#include "utils/failure_text.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <qcoro/qcorotask.h>

#include <exception>

// A step of the print that failed, with where it failed (for the console).
class SinglePagePrintFailure : public std::exception {
public:
    SinglePagePrintFailure(QString text, QString step) : m_text(std::move(text)), m_step(std::move(step)) {
        m_what = m_text.toUtf8();
    }
    const QString& text() const { return m_text; }
    const QString& step() const { return m_step; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_text;
    QString m_step;
    QByteArray m_what;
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
