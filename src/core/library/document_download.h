#pragma once

#include "models/document.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

// Fetching one document into the documents folder: the details, the GET of
// the download address streamed to a hidden temporary file, the rename into
// place, then the removal of the document's older version files. The screen
// around it writes the first and last console lines and shows the outcome.
namespace DocumentDownload {

// What a running download tells the screen. `step` names the step under way,
// for the console line that says where a failure was caught.
struct Observer {
    // Bytes received so far and the announced length (-1 when unknown).
    std::function<void(qint64 received, qint64 total)> progress;
    QString step;
};

// Runs the download; returns the path of the file written. Throws AppError
// (NetworkFailure for the transport); a failure leaves the folder as it was.
QCoro::Task<QString> run(Document document, std::shared_ptr<Observer> observer);

// The address as the console may show it: without user info, query and
// fragment (a signed address carries its credential there).
QString addressForConsole(const QString& address);

// Where the body is written until it is complete. No id can claim such a
// name: it holds no "-".
inline const QString temporaryFilePrefix = QStringLiteral(".incoming.");

// The most a body of unknown size may hold (8 GiB); an announced size gives a
// limit of its own, with a margin, never above this.
void setBodyCeiling(qint64 bytes);

// The time without any byte after which a download fails (60 s).
int inactivityTimeoutMs();
void setInactivityTimeoutMs(int milliseconds);

} // namespace DocumentDownload
