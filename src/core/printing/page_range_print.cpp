/*
 * Keeps the state of the page-range print screen and runs its slow work on PrintStep's pool:
 * reading page sizes, generating selected-pages previews and submitting jobs. Typed From and To
 * values are checked, and an accepted range either starts a generation or waits behind the one
 * running, with only the latest waiting range kept. Generated files are counted per submission in
 * m_filesInUse, and a file released while in use is deleted only by endUse when its last
 * submission ends. close() stops signals and waiting work, and finishIfIdle deletes the object
 * once neither a generation nor a submission is running.
 */
#include "page_range_print.h"

#include "models/action_log_entry.h"
#include "pdf/layer_application.h"
#include "pdf/opened_pdf.h"
#include "pdf/page_size.h"
#include "pdf/paper_sizes.h"
#include "pdf/pdf_error.h"
#include "pdf/selected_pages.h"
#include "print_step.h"
#include "print_submission.h"
#include "printers.h"
#include "services/api_service.h"
#include "utils/app_error.h"
#include "utils/diagnostics.h"
#include "utils/failure_text.h"

#include <QFile>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>

namespace {

// Used only in console lines, so a text that is not a number is written as "null".
QString orNull(std::optional<int> value) {
    return value ? QString::number(*value) : QStringLiteral("null");
}

void deleteFile(const QString& path) {
    QFile::remove(path); // a file that cannot be deleted is left; nothing depends on it
}

} // namespace

const QString PageRangePrint::severalSheetsHint =
    QStringLiteral("To print it whole, open it with Current Page and choose \"Print on several sheets\".");

PageRangePrint::PageRangePrint(QString file, QString documentId, int initialPage, QString outputFolder,
                               std::optional<LayerChoice> layers)
    : m_file(std::move(file)), m_documentId(std::move(documentId)), m_outputFolder(std::move(outputFolder)),
      m_layers(std::move(layers)), m_layersKnown(m_layers.has_value()) {
    m_fromPage = m_toPage = startPage(initialPage);
}

PageRangePrint::~PageRangePrint() = default;

// For example, 0 becomes 1 and 1000000 becomes 999999.
int PageRangePrint::startPage(int initialPage) {
    return std::clamp(initialPage, 1, unknownPageBound);
}

// With a known count of 5, 4 to 6 fails because 6 > 5. With count 0 the bound is 999999, and 3 to
// 12 passes because to - from + 1 = 10.
bool PageRangePrint::isValidRange(int from, int to, int docPageCount) {
    const int bound = docPageCount > 0 ? docPageCount : unknownPageBound;
    return from >= 1 && from <= to && to <= bound && to - from + 1 <= maxPages;
}

std::optional<int> PageRangePrint::parsePageNumber(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// Count 0 means the count is unknown, so any value of at least 1 is accepted. From is not compared
// with To here: From 7 with To 3 is stored, and updatePreview then rejects the range.
bool PageRangePrint::isAcceptedValue(std::optional<int> value, int docPageCount) {
    return value && *value >= 1 && (docPageCount == 0 || *value <= docPageCount);
}

// Nothing is reported until the sizes are read and the paper name is in the table.
std::optional<QString> PageRangePrint::oversizeNotice() const {
    if (m_docPageCount <= 0)
        return std::nullopt;
    const std::optional<PaperSize> paper = findPaperSize(m_paperSize);
    if (!paper)
        return std::nullopt;
    // The pages the preview shows; before the first one, the page the range starts on.
    const int first = m_generatedRange ? m_generatedRange->from : m_fromPage;
    // Without a generation only the start page is checked. last is capped by the sizes read, so a
    // range past the document's end checks nothing: with 3 pages and From 5, first is 5 and last
    // is 3.
    const int last =
        std::min(m_generatedRange ? m_generatedRange->to : first, static_cast<int>(m_pageSizesInches.size()));
    const double tolerance = 1.0 / 72.0; // a point: A4 in the table is rounded
    // max(first, 1) keeps the index at(number - 1) from going below 0.
    for (int number = std::max(first, 1); number <= last; ++number) {
        const QSizeF page = m_pageSizesInches.at(number - 1);
        // The selected-pages document carries a blank page in its place.
        if (!fitsSomePaper(page.width() * 72.0, page.height() * 72.0))
            return QStringLiteral(
                       "Page %1 is larger than SuperB (13 x 19 inches): it is printed as a blank page. ")
                       .arg(number) +
                   severalSheetsHint;
        // Either way round: the print system turns a page to the sheet's orientation.
        const auto fits = [&](double w, double h) {
            return page.width() <= w + tolerance && page.height() <= h + tolerance;
        };
        // Both orientations are tried. A page of 11 x 8.5 on Letter (8.5 x 11) fails the first
        // test but passes the second, so it gets no note.
        if (!fits(paper->width, paper->height) && !fits(paper->height, paper->width))
            return QStringLiteral("Page %1 is larger than %2: its edges will be cut. ")
                       .arg(number)
                       .arg(m_paperSize) +
                   severalSheetsHint;
    }
    return std::nullopt;
}

// No regeneration is needed: the preview file does not depend on the paper, and only the notice
// and the job read it.
void PageRangePrint::setPaperSize(const QString& name) {
    m_paperSize = name;
    notify();
}

void PageRangePrint::setSelectedPrinter(const std::optional<Printer>& printer) {
    m_selectedPrinter = printer;
    notify();
}

// QPointer reveals whether the object was destroyed while the fetch was awaited. On failure the
// old list stays, but the loading flag is still cleared.
QCoro::Task<> PageRangePrint::fetchPrinters() {
    QPointer self(this);
    m_isLoadingPrinters = true;
    notify();
    std::optional<PrinterList> printers;
    try {
        // On a thread of its own, bounded: the window never waits for the server.
        printers = co_await PrinterUtils::fetchPrinters();
    } catch (...) {
        Diagnostics::write(QStringLiteral("Error fetching printers: ") +
                           failureText(std::current_exception()));
    }
    // After close() and deleteLater the object may be gone, so no member may be touched.
    if (!self)
        co_return;
    if (printers) {
        m_printers = std::move(*printers);
        // A printer already chosen is kept; the first one is chosen only when none was.
        if (!m_printers.isEmpty() && !m_selectedPrinter)
            m_selectedPrinter = m_printers.first();
    }
    m_isLoadingPrinters = false;
    notify();
}

QCoro::Task<> PageRangePrint::loadDocumentPageCount() {
    QPointer self(this);
    const QString file = m_file;
    // Only a copy of the path is captured, so the worker thread never reads this object.
    auto read = [file] {
        return withPdfErrors([&] {
            OpenedPdf pdf = OpenedPdf::readFile(file);
            QList<QSizeF> sizes;
            const int count = pdf.pageCount();
            for (int i = 0; i < count; ++i) {
                const PageInfo info = PdfEngine::pageInfo(pdf, i);
                sizes.append(QSizeF(info.width, info.height));
            }
            return sizes;
        });
    };
    QFuture<QList<QSizeF>> future = QtConcurrent::run(PrintStep::pool(), std::move(read));
    try {
        QList<QSizeF> sizes = co_await future;
        // After close() the result is dropped. On failure only a log line is written, so the count
        // stays 0: the bound stays 999999 and no oversize note appears.
        if (!self || m_closed)
            co_return;
        m_pageSizesInches = std::move(sizes);
        m_docPageCount = static_cast<int>(m_pageSizesInches.size());
        notify();
    } catch (...) {
        Diagnostics::write(QStringLiteral("Failed to read document page count: ") +
                           failureText(std::current_exception()));
    }
}

bool PageRangePrint::changeFromText(const QString& text) {
    const std::optional<int> value = parsePageNumber(text);
    // Logged before the check, so rejected texts also appear in the console.
    Diagnostics::write(QStringLiteral("From page changed to ") + orNull(value) +
                       QStringLiteral(" vs doc page count ") + QString::number(m_docPageCount));
    if (!isAcceptedValue(value, m_docPageCount))
        return false;
    m_fromPage = *value;
    notify();
    updatePreview();
    return true;
}

bool PageRangePrint::changeToText(const QString& text) {
    const std::optional<int> value = parsePageNumber(text);
    Diagnostics::write(QStringLiteral("To page changed to ") + orNull(value));
    if (!isAcceptedValue(value, m_docPageCount))
        return false;
    m_toPage = *value;
    notify();
    updatePreview();
    return true;
}

void PageRangePrint::updatePreview() {
    if (m_closed)
        return;
    Diagnostics::write(QStringLiteral("Updating preview for pages %1 to %2").arg(m_fromPage).arg(m_toPage));
    // An invalid range starts nothing and leaves the current preview as it was.
    if (!isValidRange(m_fromPage, m_toPage, m_docPageCount)) {
        Diagnostics::write(QStringLiteral("Invalid page range: from %1 to %2").arg(m_fromPage).arg(m_toPage));
        return;
    }
    const PageRange range{m_fromPage, m_toPage};
    // While typing 1 then 12 during a generation of 1 to 1, each accepted range replaces the
    // waiting one, so only the last runs once the generation ends.
    if (m_isGenerating) {
        m_waitingRange = range; // replaces any range that was waiting
        return;
    }
    startGeneration(range);
}

// m_previewFailed stops redraws from retrying a document that fails every time. A new range
// through updatePreview still retries.
void PageRangePrint::updatePreviewIfMissing() {
    if (!m_isGenerating && m_tempSelectedPagesFile.isEmpty() && !m_previewFailed)
        updatePreview();
}

void PageRangePrint::startGeneration(PageRange range) {
    m_isGenerating = true;
    m_previewFailed = false;
    // The old document goes now (or when the job printing it ends); the path
    // stays until the new one replaces it.
    if (m_generatedRange) {
        releaseFile(m_tempSelectedPagesFile);
        m_generatedRange.reset();
    }
    notify();
    // Started without being awaited: the coroutine runs until its first co_await, then resumes on
    // this thread when the future completes.
    runGeneration(range);
}

QCoro::Task<> PageRangePrint::runGeneration(PageRange range) {
    // Copies are taken so the worker lambda captures values only, never this object.
    const QString file = m_file;
    const QString folder = m_outputFolder;
    const std::optional<LayerChoice> chosen = m_layers;
    const bool layersKnown = m_layersKnown;
    auto generate = [file, folder, range, chosen, layersKnown] {
        return withPdfErrors([&] {
            Generated out;
            out.sourcePageCount = PdfEngine::pageCount(file);
            // No choice made: the document's default configuration, as the viewer shows it,
            // read here, off the caller's thread, by the first generation.
            out.layers = layersKnown ? chosen : PdfEngine::layersToPrint(file, chosen);
            out.path = PdfEngine::generateSelectedPagesPdf(file, range.from, range.to, folder);
            if (out.layers) {
                try {
                    PdfEngine::applyLayerChoiceToFile(out.path, *out.layers);
                } catch (...) {
                    deleteFile(out.path); // half a result is no preview
                    throw;
                }
            }
            return out;
        });
    };
    QFuture<Generated> future = QtConcurrent::run(PrintStep::pool(), std::move(generate));
    // This object outlives its generations (close() waits for them).
    std::optional<Generated> generated;
    QString failure;
    try {
        generated = co_await future;
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    // Cleared before the branches, so startGeneration and finishIfIdle see no generation running.
    m_isGenerating = false;
    if (generated && !m_layersKnown) {
        m_layers = generated->layers;
        m_layersKnown = true;
    }
    if (!generated) {
        Diagnostics::write(QStringLiteral("Failed to generate the preview of pages %1 to %2: %3")
                               .arg(range.from)
                               .arg(range.to)
                               .arg(failure));
        if (m_closed) {
            // Once closed, nothing is waiting, and the object may now delete itself.
            finishIfIdle();
        } else if (m_waitingRange) {
            // The failure is not reported when a newer range is ready to try.
            startGeneration(*std::exchange(m_waitingRange, std::nullopt));
        } else {
            m_previewFailed = true;
            notify();
        }
        co_return;
    }
    if (m_closed) {
        // After close() the result has no user, so it is deleted at once.
        deleteFile(generated->path);
        finishIfIdle();
        co_return;
    }
    if (m_waitingRange) {
        deleteFile(generated->path); // overtaken by a later range
        startGeneration(*std::exchange(m_waitingRange, std::nullopt));
        co_return;
    }
    m_tempSelectedPagesFile = generated->path;
    m_generatedSourcePageCount = generated->sourcePageCount;
    // The generated file ends at the document's last page. With 3 pages, 2 to 5 is recorded as 2
    // to 3, and 5 to 6 as 5 to 3, which print() refuses below.
    m_generatedRange = PageRange{range.from, std::min(range.to, generated->sourcePageCount)};
    notify();
}

void PageRangePrint::print() {
    if (m_closed || m_isSubmitting)
        return; // one press, one job
    if (!m_selectedPrinter) {
        emit message(QStringLiteral("Please select a printer."), 4000);
        return;
    }
    // QFile::exists also refuses a file that was removed from disk since it was generated.
    if (m_isGenerating || m_previewFailed || !m_generatedRange || m_tempSelectedPagesFile.isEmpty() ||
        !QFile::exists(m_tempSelectedPagesFile)) {
        emit message(QStringLiteral("Preview not ready or failed."), 4000);
        return;
    }
    // For example, range 5 to 6 of a 3-page document gives a from of 5 > 3, and the message says
    // "The document has 3 pages."
    if (m_generatedRange->from > m_generatedSourcePageCount) {
        // The file holds only a blank page: printing it would report a sheet of nothing as sent.
        const int count = m_generatedSourcePageCount;
        emit message(count == 1 ? QStringLiteral("The document has 1 page.")
                                : QStringLiteral("The document has %1 pages.").arg(count),
                     4000);
        return;
    }
    // Snapshot: later changes to the printer, paper, range or preview do not affect this job.
    PrintSnapshot job{m_selectedPrinter->name, m_paperSize, m_tempSelectedPagesFile, *m_generatedRange,
                      m_layers};
    m_isSubmitting = true;
    // While the count is above 0, releaseFile only marks the file, so a new preview cannot delete
    // it during submission.
    ++m_filesInUse[job.file];
    notify();
    runPrint(std::move(job));
}

QCoro::Task<> PageRangePrint::runPrint(PrintSnapshot job) {
    // This object outlives its submissions (close() waits for them).
    bool fileInUse = true;
    try {
        emit message(QStringLiteral("Sending to printer: ") + job.printer + QStringLiteral("..."), 2000);
        if (job.layers)
            Diagnostics::write(job.layers->printedLine());
        nlohmann::ordered_json details;
        details["printer"] = job.printer.toStdString();
        details["paper_size"] = job.paperSize.toStdString();
        details["from_page"] = job.range.from;
        details["to_page"] = job.range.to;
        PrintSubmission::Request request;
        request.document = job.file; // stays as previewed; a calibrated printer gets a corrected copy
        request.printer = job.printer;
        request.paperSize = job.paperSize;
        request.action = PrintSubmission::ActionRecord{QString::fromLatin1(Actions::printMultiple),
                                                       m_documentId, std::move(details)};
        // The file is the preview's until the server has it; the report follows.
        const PrintSubmission::Outcome outcome = co_await PrintSubmission::submit(std::move(request));
        m_lastJobId = outcome.jobId;
        m_lastCalibration = outcome.calibration;
        fileInUse = false;
        endUse(job.file);
        // After close() no message is sent, though the job id and calibration are still recorded.
        if (!m_closed)
            emit message(QStringLiteral("Print job sent!"), 4000);
    } catch (...) {
        const QString text = failureText(std::current_exception());
        Diagnostics::write(QStringLiteral("Error during printing: ") + text);
        if (!m_closed)
            emit message(QStringLiteral("Error during printing: ") + text, 4000);
    }
    if (fileInUse)
        endUse(job.file);
    // finishIfIdle comes last because it may schedule this object's deletion.
    m_isSubmitting = false;
    notify();
    emit printEnded();
    finishIfIdle();
}

// An empty path means no file was ever generated.
void PageRangePrint::releaseFile(const QString& path) {
    if (path.isEmpty())
        return;
    if (m_filesInUse.value(path) > 0)
        m_releasedFiles.insert(path);
    else
        deleteFile(path);
}

// A path never submitted is ignored. The file is deleted only when the last use ends and it was
// released meanwhile.
void PageRangePrint::endUse(const QString& path) {
    auto found = m_filesInUse.find(path);
    if (found == m_filesInUse.end())
        return;
    if (--found.value() > 0)
        return;
    m_filesInUse.erase(found);
    if (m_releasedFiles.remove(path))
        deleteFile(path);
}

// Safe to call twice. The waiting range is dropped so no new generation starts, and the current
// file is released, either at once or after its submission.
void PageRangePrint::close() {
    if (m_closed)
        return;
    m_closed = true;
    m_waitingRange.reset();
    if (m_generatedRange) // otherwise it was released when its successor started
        releaseFile(m_tempSelectedPagesFile);
    finishIfIdle();
}

// deleteLater defers deletion to the event loop, so the coroutine that called this can finish
// before the object goes.
void PageRangePrint::finishIfIdle() {
    if (m_closed && !m_isGenerating && !m_isSubmitting)
        deleteLater();
}

// Redraw requests stop after close(), since the screen has gone.
void PageRangePrint::notify() {
    if (!m_closed)
        emit changed();
}
