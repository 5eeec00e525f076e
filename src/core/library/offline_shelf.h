#pragma once

#include "models/document.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

// The last document list that loaded, kept in the application's data folder
// so that downloaded documents can be opened when the shop cannot be reached.
namespace OfflineShelf {

// Stores ids, titles, stamps and cover addresses. Never throws: a failure is
// written to the console and the previous list stays.
void remember(const QList<Document>& documents);

// The same on a worker of its own, so that the window never waits for the
// disk. Writes run one at a time in the order they were asked for.
void rememberLater(QList<Document> documents);

// Waits until every write asked for so far has ended.
void flush();

// onDisk() on the same worker, after every write asked for before.
QCoro::Task<QList<Document>> onDiskLater(QString folder);

// The remembered list; empty when there is none or it cannot be read.
QList<Document> recall();

// The remembered documents whose current version file is in the folder, in
// the remembered order.
QList<Document> onDisk(const QString& folder);

QString storagePath();

} // namespace OfflineShelf
