#pragma once

// The printers module; include this header for any of it:
// - printer.h: the values (Printer, PrinterList, PrinterChoice, PrinterIdentity);
// - this header: what the print server says about its printers and queues;
// - printer_utils.h: the list as the print screens offer it, the single-page
//   choice from it, and which printers are software or PDF printers;
// - cups_printing.h: the true-size options and the job submission over libcups.

#include "cups_printing.h"
#include "pdf/tile_layout.h"
#include "printer.h"
#include "printer_utils.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// What the print server says about its printers: the list, a queue's identity
// and the margins and media of a paper on it. Every question goes over a
// connection of its own with short time-outs, so that a server that accepts and
// never answers, or drops packets, costs seconds and not libcups's 30 s; the
// asynchronous forms run on threads of their own (never the job worker, never
// the user-interface thread) and give up waiting after their limit.
namespace Printers {

// The list gives its error state after this long without an answer.
inline constexpr int listTimeoutMs = 2000;
// A queue's identity and margins are given up after this long.
inline constexpr int lookupTimeoutMs = 2000;

// The printers the server knows, in the server's order (by name). Blocks, at
// most about listTimeoutMs. An empty list is a server without printers; a
// server that cannot be reached or does not answer throws PrintError.
PrinterList list();

// list() on a thread of its own; a server that has not answered within
// listTimeoutMs throws PrintError ("The printing service did not answer.").
QCoro::Task<PrinterList> listAsync();

// What the queue says about a paper on it.
struct QueueInfo {
    PrinterIdentity identity;
    // The unprintable margins of the paper held upright, in points, marked
    // reported; nothing when the queue reports none for it.
    std::optional<Tiling::PaperMargins> margins;
    // A message naming paper and printer when the queue lists its media and
    // the paper is not among them.
    std::optional<QString> paperProblem;
    // False when the server could not be asked or did not answer in time: the
    // identity is then the queue's name alone and nothing else is known.
    bool answered = false;
};

// The queue's identity alone (blocking, bounded): the queue's name alone when
// the server does not answer.
PrinterIdentity identity(const QString& printerName);

// Asks the server (blocking, bounded by lookupTimeoutMs per exchange).
QueueInfo lookUp(const QString& printerName, const QString& paperName);

// lookUp on a lookup thread, cached per printer and paper for a minute once
// the server has answered; a lookup without an answer within twice lookupTimeoutMs gives an
// unanswered QueueInfo (the lookup may still finish and fill the cache).
QCoro::Task<QueueInfo> queueInfo(QString printerName, QString paperName);

// The cached answer, if any: for screens that can show it at once.
std::optional<QueueInfo> cachedQueueInfo(const QString& printerName, const QString& paperName);

// Forgets every cached answer (tests that change queues).
void clearCache();

// The margins a job uses: the reported ones, else the 5 mm minimum.
Tiling::PaperMargins marginsOrMinimum(const QueueInfo& info);

} // namespace Printers
