/*
 * Drives the Current Page print dialog for the viewer's one-page PDF: it loads the printers and
 * the page size in the background, keeps the printed area within bounds, and sends either a
 * single-page job or a tiled job built from a snapshot of its state. Outside tile mode the area is
 * bounded by the paper through PrintArea's clamp; in tile mode it is bounded by the page and cut
 * into sheets by Tiling::TileLayout once the printer's margins have arrived. Each state change
 * calls notify() so the view re-reads its values, and selectionRewritten tells it the code changed
 * the area. Coroutines hold a QPointer because the dialog may be destroyed while they wait.
 */
#include "current_page_print.h"

#include "pdf/page_size.h"
#include "pdf/paper_sizes.h"
#include "pdf/pdf_error.h"
#include "pdf/pdf_output.h"
#include "print_step.h"
#include "printers.h"
#include "single_page_print.h"
#include "utils/diagnostics.h"
#include "utils/number_format.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>

CurrentPagePrint::CurrentPagePrint(QString file, QString documentId, std::optional<LayerChoice> layers,
                                   QString outputFolder, QObject* parent)
    : QObject(parent), file(std::move(file)), documentId(std::move(documentId)), layers(std::move(layers)),
      outputFolder(std::move(outputFolder)) {
    // The viewer's file is the one read and printed; file itself is kept to name the document when
    // its id is unknown.
    _pdfFile = this->file;
}

CurrentPagePrint::~CurrentPagePrint() = default;

void CurrentPagePrint::notify() {
    Q_EMIT changed();
}

// Paper and orientation are set before clamping so the first bounds are Letter portrait; the two
// coroutines run until their first wait and finish later, so the dialog does not wait for the
// server or the page read.
void CurrentPagePrint::open() {
    _fetchPrinters();
    setPaperSize(QStringLiteral("Letter"));
    setLandscape(false);
    _clampSelectionToPaper();
    _loadPdfInfoAndPreview();
    notify();
}

QCoro::Task<> CurrentPagePrint::_fetchPrinters() {
    // Checked after the wait: the dialog may have been destroyed while the server was asked.
    QPointer<CurrentPagePrint> self(this);
    _isLoadingPrinters = true;
    notify();
    // On a thread of its own and bounded: the window never waits for the server.
    const PrinterChoice choice = co_await PrinterUtils::fetchSinglePageChoice();
    if (!self)
        co_return;
    _printers = choice.printers;
    _selectedPrinter = choice.selected;
    _isLoadingPrinters = false;
    // A newly selected printer drops any margins and, in tile mode, asks for new ones.
    printerOrPaperMoved();
    notify();
}

QCoro::Task<> CurrentPagePrint::_loadPdfInfoAndPreview() {
    QPointer<CurrentPagePrint> self(this);
    // Copied before the wait so the read and any logged failure name the same path.
    const QString path = _pdfFile;
    try {
        auto read = [path] { return PdfEngine::getPdfInfo(path); };
        QFuture<PageInfo> future = QtConcurrent::run(PrintStep::pool(), std::move(read));
        const PageInfo info = co_await future;
        if (!self)
            co_return;
        _pdfInfo = info;
        _isLoading = false;
        if (_tileMode) {
            // Switched on before the size was known: the whole page, as when switched on now.
            _selectionWidth = pageWidth();
            _selectionHeight = pageHeight();
            Q_EMIT selectionRewritten();
        }
        // In tile mode the bounds are the page, which are only known from here on.
        _clampSelectionToPaper();
        _initPreview();
    } catch (const QUnhandledException& e) {
        QString text = QStringLiteral("unknown failure");
        try {
            if (e.exception())
                std::rethrow_exception(e.exception());
        } catch (const std::exception& inner) {
            text = QString::fromUtf8(inner.what());
        } catch (...) {
        }
        Diagnostics::write(QStringLiteral("Could not read the page size of ") + path + QStringLiteral(": ") +
                           text);
    } catch (const std::exception& e) {
        Diagnostics::write(QStringLiteral("Could not read the page size of ") + path + QStringLiteral(": ") +
                           QString::fromUtf8(e.what()));
    }
}

void CurrentPagePrint::_initPreview() {
    // Without page info, or with a zero height, the ratio is logged as null rather than divided by
    // zero; an 8.5 by 11 page logs about 0.773.
    const double h = _pdfInfo ? _pdfInfo->height : 0;
    Diagnostics::write(QStringLiteral("Initializing PDF preview with ratio: ") +
                       (_pdfInfo && h != 0 ? formatNumber(_pdfInfo->width / h) : QStringLiteral("null")));
    notify();
}

void CurrentPagePrint::_clampSelectionToPaper() {
    if (!clampArea())
        return;
    notify();
    Q_EMIT selectionRewritten();
}

double CurrentPagePrint::areaMaxWidth() const {
    return _tileMode ? pageWidth() : maxWidth();
}

double CurrentPagePrint::areaMaxHeight() const {
    return _tileMode ? pageHeight() : maxHeight();
}

// In tile mode the minimum is 3.5 wide by 5 tall upright, swapped for landscape, but never above
// the page: a 3-inch-wide page in portrait gets a minimum width of 3, so minimum and maximum meet.
double CurrentPagePrint::areaMinWidth() const {
    return _tileMode ? std::min(_isLandscape ? 5.0 : 3.5, areaMaxWidth()) : _minAllowedWidth();
}

double CurrentPagePrint::areaMinHeight() const {
    return _tileMode ? std::min(_isLandscape ? 3.5 : 5.0, areaMaxHeight()) : _minAllowedHeight();
}

// Returns whether the area changed, so callers notify and emit selectionRewritten only then.
bool CurrentPagePrint::clampArea() {
    if (!_tileMode)
        return PrintArea::_clampSelectionToPaper();
    const double width = clampValue(_selectionWidth, areaMinWidth(), areaMaxWidth());
    const double height = clampValue(_selectionHeight, areaMinHeight(), areaMaxHeight());
    if (width == _selectionWidth && height == _selectionHeight)
        return false;
    _selectionWidth = width;
    _selectionHeight = height;
    return true;
}

void CurrentPagePrint::changeWidthText(const QString& text) {
    if (_tileMode) {
        // Text that does not parse is ignored and the area keeps its value; a parsed value is
        // clamped, so 100 on an 8.5-inch-wide page becomes 8.5.
        const std::optional<double> value = parseNumber(text);
        if (!value)
            return;
        _selectionWidth = clampValue(*value, areaMinWidth(), areaMaxWidth());
    } else if (!setWidthFromText(text)) {
        return;
    }
    notify();
    _initPreview();
}

void CurrentPagePrint::changeHeightText(const QString& text) {
    if (_tileMode) {
        const std::optional<double> value = parseNumber(text);
        if (!value)
            return;
        _selectionHeight = clampValue(*value, areaMinHeight(), areaMaxHeight());
    } else if (!setHeightFromText(text)) {
        return;
    }
    notify();
    _initPreview();
}

// The margins are dropped before clamping, and the clamp uses the new paper's bounds.
void CurrentPagePrint::choosePaper(const QString& name) {
    setPaperSize(name);
    printerOrPaperMoved();
    notify();
    _clampSelectionToPaper();
    _initPreview();
}

void CurrentPagePrint::chooseOrientation(bool landscape) {
    setLandscape(landscape);
    notify();
    _clampSelectionToPaper();
    _initPreview();
}

void CurrentPagePrint::chooseQuality(const QString& quality) {
    _quality = quality;
    notify();
}

void CurrentPagePrint::choosePrinter(int index) {
    // An index out of range keeps the current printer but still drops the margins.
    if (index >= 0 && index < _printers.size())
        _selectedPrinter = _printers.at(index);
    printerOrPaperMoved();
    notify();
}

void CurrentPagePrint::changeCopiesText(const QString& text) {
    bool ok = false;
    // Only base-10 whole numbers are taken; zero or negative counts are stored here and rejected
    // by copiesProblem when printing.
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return;
    _copies = value;
    notify();
}

void CurrentPagePrint::dragBy(double dx, double dy, double boxWidth, double boxHeight) {
    if (_tileMode) {
        // A zero or negative box size would divide by zero, so the drag is dropped. Example: 50 px
        // right in a 400 px box of an 8.5-inch-wide page adds 50 / 400 × 8.5 = 1.0625 inches.
        if (boxWidth <= 0 || boxHeight <= 0)
            return;
        _selectionWidth =
            clampValue(_selectionWidth + dx / boxWidth * pageWidth(), areaMinWidth(), areaMaxWidth());
        _selectionHeight =
            clampValue(_selectionHeight + dy / boxHeight * pageHeight(), areaMinHeight(), areaMaxHeight());
    } else if (!drag(dx, dy, boxWidth, boxHeight)) {
        return;
    }
    notify();
    // Emitted before the clamp, which may change the area again and emit once more.
    Q_EMIT selectionRewritten();
    _clampSelectionToPaper();
    _initPreview();
}

void CurrentPagePrint::setTileMode(bool on) {
    if (_tileMode == on)
        return;
    // Switching off clamps the area with the paper's bounds, which can shrink a whole-page area.
    _tileMode = on;
    if (on) {
        // The whole page unless the user makes it smaller.
        _selectionWidth = pageWidth();
        _selectionHeight = pageHeight();
        // Fetched only when none are held; printerOrPaperMoved fetches again whenever either
        // changes.
        if (!_printerMargins)
            fetchPrinterMargins();
    } else {
        clampArea();
    }
    notify();
    Q_EMIT selectionRewritten();
    _initPreview();
}

void CurrentPagePrint::setTileSettings(const Tiling::TileSettings& settings) {
    _tileSettings = settings;
    notify();
}

void CurrentPagePrint::printerOrPaperMoved() {
    Q_EMIT printerOrPaperChanged();
    // The margins belong to the printer and paper; an answer still on its way is for the old ones.
    _printerMargins.reset();
    // Bumping the counter makes any fetch still waiting see a stale number and drop its answer.
    ++m_marginsRequest;
    if (_tileMode)
        fetchPrinterMargins();
}

QCoro::Task<> CurrentPagePrint::fetchPrinterMargins() {
    QPointer<CurrentPagePrint> self(this);
    // The answer below is kept only if no later request or reset has bumped the counter meanwhile.
    const int request = ++m_marginsRequest;
    const QString printer = _selectedPrinter ? _selectedPrinter->name : QString();
    const QString paper = _paperSize;
    Tiling::PaperMargins margins; // the 5 mm minimum without a printer
    // With no printer selected the minimum margins are used at once, without asking the server.
    if (!printer.isEmpty()) {
        // Off this thread, bounded and cached: the same answer the job will use.
        const Printers::QueueInfo queue = co_await Printers::queueInfo(printer, paper);
        margins = Printers::marginsOrMinimum(queue);
    }
    if (!self || request != m_marginsRequest)
        co_return;
    _printerMargins = margins;
    Q_EMIT printerMarginsArrived(margins);
    notify();
}

// An empty plan outside tile mode or for an unknown paper name; layout errors become problem text
// instead of an exception.
CurrentPagePrint::TilePlan CurrentPagePrint::tilePlan() const {
    TilePlan plan;
    if (!_tileMode)
        return plan;
    if (!_printerMargins) {
        // No sheet count before the margins the job will use have arrived.
        plan.waitingForMargins = true;
        return plan;
    }
    const std::optional<PaperSize> paper = findPaperSize(_paperSize);
    if (!paper)
        return plan;
    try {
        // Area and paper are in inches and become points at 72 per inch: Letter 8.5 × 11 gives 612
        // × 792.
        plan.layout =
            Tiling::TileLayout::compute(_selectionWidth * 72, _selectionHeight * 72, paper->width * 72,
                                        paper->height * 72, *_printerMargins, _tileSettings);
    } catch (const PdfError& e) {
        plan.problem = e.message();
    }
    return plan;
}

void CurrentPagePrint::print() {
    // The coroutine is started and left to run; its outcome arrives through message and
    // printEnded.
    if (_isPrinting || !_selectedPrinter)
        return;
    _print();
}

QCoro::Task<> CurrentPagePrint::_print() {
    if (_isPrinting || !_selectedPrinter)
        co_return;
    // A copies count the shared check rejects is shown for four seconds and nothing is sent.
    if (const std::optional<QString> problem = SinglePagePrint::copiesProblem(_copies)) {
        Q_EMIT message(*problem, 4000);
        co_return;
    }
    // Everything the job uses, as it is now: later changes apply to the next job.
    // The page as it is now: the viewer rewrites its one-page file for the
    // next Current Page, possibly while this job is still being built.
    QByteArray page;
    {
        QFile source(_pdfFile);
        // An unreadable file leaves page empty, and the tiled job then reads _pdfFile directly.
        if (source.open(QIODevice::ReadOnly))
            page = source.readAll();
    }
    SinglePagePrintJob job;
    job.pdfFile = _pdfFile;
    job.pageBytes = page;
    job.documentId = documentId;
    job.printer = _selectedPrinter->name;
    job.paperSize = _paperSize;
    job.paperWidth = _paperWidth;
    job.paperHeight = _paperHeight;
    job.isLandscape = _isLandscape;
    job.selectionWidth = _selectionWidth;
    job.selectionHeight = _selectionHeight;
    job.copies = _copies;
    job.outputFolder = outputFolder;
    job.layers = layers;

    // Read once, so switching mode while the job is built does not change which path runs.
    const bool tiled = _tileMode;
    TiledPrintJob tiledJob;
    QString pageCopy;
    if (tiled) {
        // A copy of its own for the same reason; the submission removes it.
        if (!page.isEmpty()) {
            try {
                pageCopy = writeTimestampedPdf(job.outputFolder, QStringLiteral("page_"), page);
            } catch (...) {
                pageCopy.clear(); // read the screen's file as before
            }
        }
        tiledJob.pdfFile = pageCopy.isEmpty() ? _pdfFile : pageCopy;
        if (!pageCopy.isEmpty())
            tiledJob.temporaries.append(pageCopy);
        // The one-page file holds only the current page, so its index is 0.
        tiledJob.pageIndex = 0;
        tiledJob.documentId = documentId;
        // The labels name the document; the viewer's one-page file has no name of its own.
        tiledJob.documentName =
            documentId != QLatin1String("unknown") ? documentId : QFileInfo(file).completeBaseName();
        tiledJob.printer = job.printer;
        tiledJob.paperSize = _paperSize;
        tiledJob.areaWidth = _selectionWidth;
        tiledJob.areaHeight = _selectionHeight;
        tiledJob.settings = _tileSettings;
        // Still empty when printing starts before the margins have arrived.
        tiledJob.margins = _printerMargins;
        tiledJob.copies = _copies;
        tiledJob.outputFolder = job.outputFolder;
    }

    QPointer<CurrentPagePrint> self(this);
    // Set before the first wait so another print() during this job returns early.
    _isPrinting = true;
    notify();
    Diagnostics::write(QStringLiteral("Printing started on ") + job.printer);
    QString outcome;
    try {
        if (tiled) {
            try {
                co_await SinglePagePrint::runTiled(tiledJob, job.layers, true);
            } catch (...) {
                if (!pageCopy.isEmpty())
                    QFile::remove(pageCopy); // the build failed before the submission could
                throw;
            }
            outcome = QStringLiteral("Print job sent!");
        } else {
            const SinglePagePrint::Result result = co_await SinglePagePrint::run(job, true);
            outcome = result.croppedMissing ? QStringLiteral("Cropped document not found!")
                                            : QStringLiteral("Print job sent!");
        }
    } catch (const SinglePagePrintFailure& failure) {
        Diagnostics::write(QStringLiteral("ERROR during printing: ") + failure.text());
        Diagnostics::write(QStringLiteral("StackTrace: caught by the print flow while ") + failure.step());
        outcome = QStringLiteral("Error during printing: ") + failure.text();
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        Diagnostics::write(QStringLiteral("ERROR during printing: ") + text);
        Diagnostics::write(QStringLiteral("StackTrace: caught by the print flow"));
        outcome = QStringLiteral("Error during printing: ") + text;
    }
    if (!self)
        co_return; // the job went out; the screen is gone
    Q_EMIT message(outcome, 4000);
    // Cleared only after the outcome is shown, and only while the dialog exists.
    _isPrinting = false;
    notify();
    Q_EMIT printEnded();
}
