/*
 * Implements the tavrel-pdf commands that use the print server: listing printers, printing, tiles
 * and the calibration sheet, all dispatched by runPrintCommand. print first parses a shared
 * PrintTarget (paper, printer, copies, calibration, layers) and then takes exactly one path:
 * tiles, a page range, or an area of one page. Each path drives the same printing classes as the
 * application's print screens and rewrites their failures as WorkError with a short prefix, while
 * bad arguments become UsageError. Blocking calls use runTaskToEnd, so each command finishes its
 * print job before it writes the job id.
 */
#include "print_commands.h"

#include "command_line.h"
#include "layers_command.h"
#include "library/path_utils.h"
#include "tiles_command.h"

#include "pdf/calibration_sheet.h"
#include "pdf/layer_application.h"
#include "pdf/opened_pdf.h"
#include "pdf/page_size.h"
#include "pdf/paper_sizes.h"
#include "pdf/pdf_error.h"
#include "pdf/pdf_output.h"
#include "printing/page_range_job.h"
#include "printing/page_range_print.h"
#include "printing/print_area.h"
#include "printing/print_error.h"
#include "printing/printer_utils.h"
#include "printing/printers.h"
#include "printing/single_page_print.h"
#include "utils/diagnostics.h"
#include "utils/number_format.h"
#include "utils/run_task.h"

#include <QDate>
#include <QTemporaryDir>

using namespace CommandLine;

namespace {

// Lists the printers in the order PrinterUtils::fetchPrinters returns them, one per line, with a
// mark for software printers.
int printers(const QStringList& arguments, QTextStream& out) {
    Command command(QStringLiteral("printers"), {},
                    QStringLiteral("Lists the printers of the print server (CUPS_SERVER, else the local one) "
                                   "as the print screens order them: physical printers first. Software "
                                   "printers are marked \"(software)\", PDF printers \"(software, PDF)\"."));
    if (!command.parse(arguments, out))
        return 0;
    PrinterList list;
    try {
        // Bounded: a server that never answers gives the error after two seconds.
        list = runTaskToEnd(PrinterUtils::fetchPrinters());
    } catch (const AppError& e) {
        // Library errors are rewritten as WorkError, so a failed fetch is reported as a failure of
        // the work rather than of usage.
        throw WorkError(QStringLiteral("Error fetching printers: ") + e.displayText());
    }
    for (const Printer& printer : list) {
        out << printer.name;
        // The PDF test comes first, so a printer matching both tests gets only "(software, PDF)".
        if (PrinterUtils::isPDFPrinter(printer))
            out << " (software, PDF)";
        else if (PrinterUtils::isSoftwarePrinter(printer))
            out << " (software)";
        out << '\n';
    }
    return 0;
}

// The paper named by --paper; a usage error of `command` when it names none.
PaperSize paperOption(const QCommandLineParser& parser, const QString& command) {
    // Any --paper value that findPaperSize does not match is rejected with the list of papers,
    // naming the calling command in the message.
    const std::optional<PaperSize> paper = findPaperSize(parser.value(QStringLiteral("paper")));
    if (!paper)
        throw UsageError(QStringLiteral("%1 needs --paper NAME, one of: %2").arg(command, paperNames()));
    return *paper;
}

// What every print takes besides its document: paper, printer, copies.
struct PrintTarget {
    // Filled only by parsePrintTarget; copies defaults to 1 and calibration is on unless
    // --no-calibration is given.
    PaperSize paper;
    QString printer;
    int copies = 1;
    bool useCalibration = true;
    std::optional<LayerChoice> layers; // those on, the rest off; none: the document's own settings
};

void addPrintTargetOptions(QCommandLineParser& parser) {
    parser.addOption({QStringLiteral("paper"), "Paper name (also the job's PageSize).", "NAME"});
    parser.addOption({QStringLiteral("printer"), "Printer (queue) name, see tavrel-pdf printers.", "NAME"});
    parser.addOption({QStringLiteral("copies"), "Number of copies (default 1).", "N", QStringLiteral("1")});
    parser.addOption({QStringLiteral("no-calibration"),
                      "Send the document as built, without the printer's stored scale correction."});
    parser.addOption(LayersCommand::option());
}

// The checks run in order: paper, printer, copies, then layers, so the first missing item is the
// one reported. print calls this before choosing a mode, so tiles, page-range and area printing
// all need a paper and a printer.
PrintTarget parsePrintTarget(const QCommandLineParser& parser, const QString& file) {
    PrintTarget target;
    target.paper = paperOption(parser, QStringLiteral("print"));
    target.printer = parser.value(QStringLiteral("printer"));
    if (target.printer.isEmpty())
        throw UsageError(QStringLiteral("print needs --printer NAME (see tavrel-pdf printers)"));
    bool ok = false;
    // Trimming accepts " 3 ", while text such as "3x" fails toInt and becomes a usage error that
    // quotes the original value.
    target.copies = parser.value(QStringLiteral("copies")).trimmed().toInt(&ok);
    if (!ok)
        throw UsageError(QStringLiteral("--copies must be a whole number, not \"%1\"")
                             .arg(parser.value(QStringLiteral("copies"))));
    // A whole number can still be refused by SinglePagePrint::copiesProblem; its text becomes the
    // usage error.
    if (const std::optional<QString> problem = SinglePagePrint::copiesProblem(target.copies))
        throw UsageError(*problem);
    target.useCalibration = !parser.isSet(QStringLiteral("no-calibration"));
    target.layers = LayersCommand::chosenLayers(parser, file);
    return target;
}

// An area of one page, as the single-page print screen prints it.
int printArea(const Command& command, const PrintTarget& target, QTextStream& out) {
    // All three area options are required together; the message names them all, whichever one is
    // missing.
    for (const char* name : {"page", "width", "height"})
        if (!command.parser.isSet(QString::fromLatin1(name)))
            throw UsageError(QStringLiteral("print needs --page N, --width IN and --height IN"));
    const int n = parsePageNumber(command.parser.value(QStringLiteral("page")), QStringLiteral("--page"));
    const double width =
        parseInches(command.parser.value(QStringLiteral("width")), QStringLiteral("--width"));
    const double height =
        parseInches(command.parser.value(QStringLiteral("height")), QStringLiteral("--height"));
    const bool landscape = command.parser.isSet(QStringLiteral("landscape"));
    const QString file = command.positional[0];

    // The screen keeps the area within the page as shown and the paper as
    // oriented, and no smaller than its minimums: refuse what it would change.
    PrintArea area;
    // A PrintArea is set up as the print screen would set it, so its own limits decide whether the
    // requested area is valid.
    area.setLandscape(landscape);
    area.setPaperSize(target.paper.name);
    {
        // The PDF is opened in its own block so it is closed before the print job reads the file;
        // only the page's shown size is kept.
        OpenedPdf pdf = OpenedPdf::readFile(file);
        requirePageInRange(pdf, n, file);
        area._pdfInfo = PdfEngine::pageInfo(pdf, n - 1);
    }
    area._selectionWidth = width;
    area._selectionHeight = height;
    // A true result means the area had to be changed to fit the page and paper; the command
    // refuses instead of printing a different size. The message gives the allowed range from the
    // same PrintArea.
    if (area._clampSelectionToPaper())
        throw UsageError(
            QStringLiteral("the area must be from %1 to %2 inches wide and from %3 to %4 inches high "
                           "on page %5 with %6 paper%7")
                .arg(formatNumber(area._minAllowedWidth()), formatNumber(area.maxWidth()),
                     formatNumber(area._minAllowedHeight()), formatNumber(area.maxHeight()))
                .arg(n)
                .arg(target.paper.name, landscape ? QStringLiteral(" in landscape") : QString()));

    // The chosen layers: the area is cut from a copy of the document that shows only those.
    QTemporaryDir layered;
    QString source = file;
    if (target.layers) {
        if (!layered.isValid())
            throw WorkError(QStringLiteral("No temporary folder for the chosen layers"));
        source = layered.filePath(QStringLiteral("layers.pdf"));
        writeFileAtomically(source, PdfEngine::buildDocumentWithLayers(file, *target.layers));
        // The chosen layers are written to the diagnostics output so the run records what was
        // printed.
        Diagnostics::write(target.layers->printedLine());
    }

    SinglePagePrintJob job;
    job.pdfFile = source;
    job.pageIndex = n - 1;
    job.documentId = QStringLiteral("unknown");
    job.printer = target.printer;
    // Paper name and sizes come from the PrintArea rather than from target, so the job uses the
    // paper as the area resolved it for landscape.
    job.paperSize = area._paperSize;
    job.paperWidth = area._paperWidth;
    job.paperHeight = area._paperHeight;
    job.isLandscape = landscape;
    // The requested width and height are passed unchanged; the clamp check above has already shown
    // that they need no change.
    job.selectionWidth = width;
    job.selectionHeight = height;
    job.copies = target.copies;
    job.outputFolder = appDocumentsDirectory(IfUnavailable::ReturnPath);
    job.useCalibration = target.useCalibration;
    SinglePagePrint::Result result;
    try {
        // Blocks until the single-page print finishes; a failure becomes a WorkError carrying the
        // failure's text.
        result = runTaskToEnd(SinglePagePrint::run(job, false));
    } catch (const SinglePagePrintFailure& failure) {
        throw WorkError(QStringLiteral("Error during printing: ") + failure.text());
    }
    // A missing cropped document means no job was sent, so it is reported as a failure instead of
    // printing an empty id.
    if (result.croppedMissing)
        throw WorkError(QStringLiteral("Cropped document not found!"));
    out << result.jobId << '\n';
    return 0;
}

// A run of pages, as the page-range print screen prints it.
int printPages(const Command& command, const PrintTarget& target, QTextStream& out) {
    // --pages excludes every area option, including --landscape, so a mixed command line is
    // refused rather than half ignored.
    if (command.parser.isSet(QStringLiteral("page")) || command.parser.isSet(QStringLiteral("width")) ||
        command.parser.isSet(QStringLiteral("height")) || command.parser.isSet(QStringLiteral("landscape")))
        throw UsageError(QStringLiteral("print takes either --pages or --page, --width and --height"));
    const QString text = command.parser.value(QStringLiteral("pages"));
    const std::optional<PageRange> range = parsePageRange(text);
    if (!range)
        throw UsageError(QStringLiteral("--pages must be FROM-TO, e.g. 3-5, not \"%1\"").arg(text));
    const QString file = command.positional[0];
    // Prints the id returned by PageRangeJob::print once the job has run to the end.
    try {
        out << runTaskToEnd(PageRangeJob::print(
                   file, *range, target.printer, target.paper.name, target.copies,
                   appDocumentsDirectory(IfUnavailable::ReturnPath), target.layers, target.useCalibration))
            << '\n';
    } catch (const PdfError&) {
        // PDF errors keep their own type so they are reported like those of the other commands;
        // only other AppErrors get the printing prefix.
        throw; // reported as the command line reports every PDF failure
    } catch (const AppError& e) {
        throw WorkError(QStringLiteral("Error during printing: ") + e.displayText());
    }
    return 0;
}

// Declares the union of the area, page-range, target and tile options, then picks one path: tiles
// first, then --pages, else the area of one page.
int print(const QStringList& arguments, QTextStream& out, QTextStream& err) {
    Command command(
        QStringLiteral("print"), {QStringLiteral("FILE")},
        QStringLiteral(
            "Prints at true size on a printer of the print server (CUPS_SERVER, else the local "
            "one) and prints the job's id. With --page, --width and --height: the area of that "
            "size from the top-left corner of page N as shown, cut out and placed on the paper "
            "(in landscape turned for landscape paper), exactly as the print screen does. The "
            "job carries PageSize NAME, fit-to-page=false and print-scaling=none. A scale correction "
            "stored for the printer and paper (see Calibrate printer in the application) is "
            "applied to what is sent unless --no-calibration. Papers: ") +
            paperNames() + QLatin1Char('.'));
    command.parser.addOption({QStringLiteral("page"), "Page of FILE to print from.", "N"});
    command.parser.addOption({QStringLiteral("width"), "Width of the area in inches.", "IN"});
    command.parser.addOption({QStringLiteral("height"), "Height of the area in inches.", "IN"});
    command.parser.addOption({QStringLiteral("landscape"), "Landscape paper."});
    command.parser.addOption({QStringLiteral("pages"),
                              "Instead of an area: pages FROM to TO (at most 10), each at its own size.",
                              "FROM-TO"});
    addPrintTargetOptions(command.parser);
    TilesCommand::addTileOptions(command.parser);
    if (!command.parse(arguments, out))
        return 0;
    const PrintTarget target = parsePrintTarget(command.parser, command.positional[0]);
    if (TilesCommand::tilesRequested(command.parser)) {
        // --pages and tiles are exclusive; the check sits inside the tiles branch because tiles
        // take priority.
        if (command.parser.isSet(QStringLiteral("pages")))
            throw UsageError(QStringLiteral("print takes either --pages or --tiles"));
        return TilesCommand::printTiles(command.parser, command.positional[0], target.printer,
                                        target.paper.name, target.copies, out, err, target.useCalibration,
                                        target.layers);
    }
    if (command.parser.isSet(QStringLiteral("pages")))
        return printPages(command, target, out);
    return printArea(command, target, out);
}

// Writes the calibration sheet for a paper; a given printer is stamped on the sheet along with the
// current date and may change how long the rulers are.
int calibrationSheet(const QStringList& arguments, QTextStream& out) {
    Command command(
        QStringLiteral("calibration-sheet"), {},
        QStringLiteral(
            "Writes the printer calibration sheet for the paper: a ruler across the sheet and one "
            "along it (millimetres and sixteenths of an inch, as long as the printable area allows: "
            "6.35 mm from each edge unless the printer reports its own), a 100 mm square, a 4-inch square "
            "and a mark 10 mm in from "
            "each edge, at true size. Print it with scaling off, measure both rulers from bar to "
            "bar and enter the lengths in Calibrate printer. Papers: ") +
            paperNames() + QLatin1Char('.'));
    command.parser.addOption({QStringLiteral("paper"), "Paper name.", "NAME"});
    command.parser.addOption({QStringLiteral("printer"),
                              "Printer for the stamp; its printable area, when the print server reports it, "
                              "sets how long the rulers are.",
                              "NAME"});
    command.addOutput();
    if (!command.parse(arguments, out))
        return 0;
    const PaperSize paper = paperOption(command.parser, QStringLiteral("calibration-sheet"));
    const QString output = command.output();
    const CalibrationSheet::Stamp stamp{command.parser.value(QStringLiteral("printer")),
                                        QDate::currentDate()};
    // A default-built PaperMargins is the no-printer case; the sheet's built-in margin applies.
    Tiling::PaperMargins margins; // none reported: the sheet's own
    if (!stamp.printer.isEmpty())
        margins = Printers::marginsOrMinimum(runTaskToEnd(Printers::queueInfo(stamp.printer, paper.name)));
    writeFileAtomically(output, CalibrationSheet::build(paper, stamp, margins));
    out << output << '\n';
    return 0;
}

} // namespace

// Dispatches by exact name; the four names here are the print commands that runPdfTool hands over.
int runPrintCommand(const QString& name, const QStringList& arguments, QTextStream& out, QTextStream& err) {
    if (name == QLatin1String("printers"))
        return printers(arguments, out);
    if (name == QLatin1String("print"))
        return print(arguments, out, err);
    if (name == QLatin1String("tiles"))
        return TilesCommand::run(arguments, out, err);
    if (name == QLatin1String("calibration-sheet"))
        return calibrationSheet(arguments, out);
    // The same unknown-command text as runPdfTool, so a name that reaches here unmatched reads
    // like any other unknown command.
    throw UsageError(QStringLiteral("unknown command \"%1\" (see tavrel-pdf --help)").arg(name));
}
