#include "pdf_tool.h"

#include "layers_command.h"
#include "tiles_command.h"

#include "pdf/bookmark_parser.h"
#include "pdf/calibration_sheet.h"
#include "pdf/crop_and_place.h"
#include "pdf/layer_application.h"
#include "pdf/opened_pdf.h"
#include "pdf/page_copy.h"
#include "pdf/page_size.h"
#include "pdf/paper_sizes.h"
#include "pdf/pdf_error.h"
#include "pdf/pdf_output.h"
#include "pdf/selected_pages.h"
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

#include <QCommandLineParser>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <cmath>

namespace {

constexpr int usageError = 2;

const char* const overview = R"(Usage: tavrel-pdf COMMAND [ARGUMENTS]

Builds the PDFs that Tavrel Velquist prints, from the command line.
Sizes are in inches; pages are numbered from 1. Every command that writes
takes -o OUT and replaces OUT only when it has been written completely.

Commands:
  info FILE                       page count, and each page's size and rotation
  page FILE N -o OUT              copy page N, with its size and rotation, into OUT
  crop FILE --width IN --height IN [--landscape] [--page N] -o OUT
                                  cut the area IN x IN from the top-left corner of
                                  the page as shown (page 1 unless --page); in
                                  landscape the area is turned a quarter turn
                                  clockwise, ready to be placed on landscape paper
  place FILE --paper NAME [--landscape] -o OUT
                                  put the first page of FILE (a cropped PDF) at its
                                  own size on a sheet of paper NAME: against the
                                  top-left corner, or the top-right in landscape
  pages FILE FROM TO -o OUT       copy pages FROM to TO (at most 10) one to one;
                                  pages larger than SuperB (13 x 19 in) either
                                  way round become blank pages of their size
  outline FILE                    the bookmarks as JSON: title, page, children
  printers                        the printers, physical first; software and PDF
                                  printers are marked
  print FILE --page N --width IN --height IN --paper NAME [--landscape]
        --printer NAME [--copies N]
                                  print that area of page N at true size, as the
                                  print screen does: cut it, place it on the paper
                                  and send it with PageSize, fit-to-page=false and
                                  print-scaling=none; prints the job's id
  print FILE --pages FROM-TO --paper NAME --printer NAME [--copies N]
                                  print up to 10 pages at their own size, as the
                                  page-range print screen does; prints the job's id
                                  (both prints apply the printer's stored calibration
                                  unless --no-calibration)
  print FILE --tiles --page N [--width IN --height IN] --paper NAME --printer NAME
        [tile options as for tiles] [--copies N]
                                  print that area (the whole page unless --width and
                                  --height) at true size across several sheets
  tiles FILE --page N [--width IN --height IN] --paper NAME [--printer NAME]
        [--overlap MM] [--no-marks] [--no-labels] [--skip-empty] [--map]
        [--orientation auto|portrait|landscape] -o OUT
                                  lay that area out at true size on several sheets
                                  with overlap, cut marks, labels and a map
%2  calibration-sheet --paper NAME [--printer NAME] -o OUT
                                  the printer calibration sheet: two rulers, a 100 mm
                                  and a 4-inch square, true size

Paper names: %1

Examples:
  tavrel-pdf crop manual.pdf --width 8 --height 6 -o area.pdf
  tavrel-pdf place area.pdf --paper Letter -o sheet.pdf
  lp -o PageSize=Letter -o fit-to-page=false -o print-scaling=none sheet.pdf
  tavrel-pdf print manual.pdf --page 12 --width 8 --height 6 --paper Letter --printer Office

Run tavrel-pdf COMMAND --help for one command. Exit status: 0 done,
1 the work failed (missing file, not a PDF, page out of range), 2 bad usage.
)";

QString paperNames() {
    QStringList names;
    for (const PaperSize& paper : paperSizes())
        names << paper.name;
    return names.join(QStringLiteral(", "));
}

class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A positive, finite number of inches.
double parseInches(const QString& text, const QString& what) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0)
        throw UsageError(
            QStringLiteral("%1 must be a positive number of inches, not \"%2\"").arg(what, text));
    return value;
}

int parsePageNumber(const QString& text, const QString& what) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 1)
        throw UsageError(QStringLiteral("%1 must be a page number from 1, not \"%2\"").arg(what, text));
    return value;
}

void requirePageInRange(OpenedPdf& pdf, int page, const QString& file) {
    const int count = pdf.pageCount();
    if (page > count)
        throw PdfError(
            QStringLiteral("%1 has %2 page(s): page %3 is out of range").arg(file).arg(count).arg(page));
}

struct Command {
    QCommandLineParser parser;
    QStringList positional;

    Command(const QString& name, const QStringList& positionalNames, const QString& description) {
        parser.setApplicationDescription(description);
        parser.addHelpOption();
        for (const QString& p : positionalNames)
            parser.addPositionalArgument(p, QString());
        m_name = name;
        m_count = positionalNames.size();
    }
    void addOutput() {
        parser.addOption({{QStringLiteral("o"), QStringLiteral("output")}, "Output file.", "OUT"});
    }
    // Parses; returns false when help was asked for (and printed).
    bool parse(const QStringList& arguments, QTextStream& out) {
        if (!parser.parse(QStringList{QStringLiteral("tavrel-pdf ") + m_name} + arguments))
            throw UsageError(parser.errorText());
        if (parser.isSet(QStringLiteral("help"))) {
            out << parser.helpText().replace(QStringLiteral("Usage: tavrel-pdf %1 [options]").arg(m_name),
                                             QStringLiteral("Usage: tavrel-pdf %1 [options]").arg(m_name));
            return false;
        }
        positional = parser.positionalArguments();
        if (positional.size() != m_count)
            throw UsageError(QStringLiteral("%1 takes %2 argument(s), got %3 (see tavrel-pdf %1 --help)")
                                 .arg(m_name)
                                 .arg(m_count)
                                 .arg(positional.size()));
        return true;
    }
    QString output() const {
        const QString out = parser.value(QStringLiteral("o"));
        if (out.isEmpty())
            throw UsageError(QStringLiteral("%1 needs -o OUT").arg(m_name));
        return out;
    }

private:
    QString m_name;
    qsizetype m_count = 0;
};

nlohmann::ordered_json outlineJson(const QList<BookmarkNodePtr>& nodes) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const BookmarkNodePtr& node : nodes) {
        nlohmann::ordered_json entry;
        entry["title"] = node->title().toStdString();
        if (node->pageNumber())
            entry["page"] = *node->pageNumber();
        else
            entry["page"] = nullptr;
        entry["children"] = outlineJson(node->children());
        list.push_back(std::move(entry));
    }
    return list;
}

int info(const QStringList& arguments, QTextStream& out) {
    Command command(
        QStringLiteral("info"), {QStringLiteral("FILE")},
        QStringLiteral("Prints the page count and, for each page, its size in points as stored (crop box,"
                       " before rotation), its rotation, and its size in inches as shown."));
    if (!command.parse(arguments, out))
        return 0;
    OpenedPdf pdf = OpenedPdf::readFile(command.positional[0]);
    const int count = pdf.pageCount();
    out << "Pages: " << count << '\n';
    for (int i = 0; i < count; ++i) {
        const PdfEngine::PageSize size = PdfEngine::pageSize(pdf, i);
        const PageInfo shown = PdfEngine::pageInfo(pdf, i);
        out << "Page " << i + 1 << ": " << formatNumber(size.width) << " x " << formatNumber(size.height)
            << " pt, rotation " << size.rotation << ", shown as " << formatNumber(shown.width) << " x "
            << formatNumber(shown.height) << " in\n";
    }
    return 0;
}

int page(const QStringList& arguments, QTextStream& out) {
    Command command(
        QStringLiteral("page"), {QStringLiteral("FILE"), QStringLiteral("N")},
        QStringLiteral("Copies page N of FILE, at its size and with its rotation, into a one-page PDF."));
    command.addOutput();
    if (!command.parse(arguments, out))
        return 0;
    const int n = parsePageNumber(command.positional[1], QStringLiteral("N"));
    const QString output = command.output();
    OpenedPdf pdf = OpenedPdf::readFile(command.positional[0]);
    requirePageInRange(pdf, n, command.positional[0]);
    writeFileAtomically(output, PdfEngine::buildPageCopy(pdf, n - 1));
    out << output << '\n';
    return 0;
}

int crop(const QStringList& arguments, QTextStream& out) {
    Command command(
        QStringLiteral("crop"), {QStringLiteral("FILE")},
        QStringLiteral("Cuts an area, measured in inches from the top-left corner of the page as shown, "
                       "into a PDF whose page is exactly that area. With --landscape the page is the "
                       "area turned a quarter turn clockwise (for landscape paper)."));
    command.parser.addOption({QStringLiteral("width"), "Width of the area in inches.", "IN"});
    command.parser.addOption({QStringLiteral("height"), "Height of the area in inches.", "IN"});
    command.parser.addOption({QStringLiteral("landscape"), "Turn the area for landscape paper."});
    command.parser.addOption(
        {QStringLiteral("page"), "Page to cut from (default 1).", "N", QStringLiteral("1")});
    command.parser.addOption(LayersCommand::option());
    command.addOutput();
    if (!command.parse(arguments, out))
        return 0;
    if (!command.parser.isSet(QStringLiteral("width")) || !command.parser.isSet(QStringLiteral("height")))
        throw UsageError(QStringLiteral("crop needs --width IN and --height IN"));
    const double width =
        parseInches(command.parser.value(QStringLiteral("width")), QStringLiteral("--width"));
    const double height =
        parseInches(command.parser.value(QStringLiteral("height")), QStringLiteral("--height"));
    const int n = parsePageNumber(command.parser.value(QStringLiteral("page")), QStringLiteral("--page"));
    const QString output = command.output();
    OpenedPdf pdf = OpenedPdf::readFile(command.positional[0]);
    requirePageInRange(pdf, n, command.positional[0]);
    const std::optional<LayerChoice> layers =
        LayersCommand::chosenLayers(command.parser, command.positional[0]);
    writeFileAtomically(output,
                        PdfEngine::buildCroppedPdf(pdf, command.parser.isSet(QStringLiteral("landscape")),
                                                   width, height, n - 1));
    LayersCommand::applyToOutput(layers, output);
    out << output << '\n';
    return 0;
}

int place(const QStringList& arguments, QTextStream& out) {
    Command command(
        QStringLiteral("place"), {QStringLiteral("FILE")},
        QStringLiteral("Puts the first page of FILE at its own size (no scaling) on an upright sheet of "
                       "the paper: against its top-left corner, or its top-right corner with "
                       "--landscape. Papers: ") +
            paperNames() + QLatin1Char('.'));
    command.parser.addOption({QStringLiteral("paper"), "Paper name.", "NAME"});
    command.parser.addOption({QStringLiteral("landscape"), "The area was cut for landscape paper."});
    command.parser.addOption(LayersCommand::option());
    command.addOutput();
    if (!command.parse(arguments, out))
        return 0;
    const QString name = command.parser.value(QStringLiteral("paper"));
    const std::optional<PaperSize> paper = findPaperSize(name);
    if (!paper)
        throw UsageError(QStringLiteral("unknown paper \"%1\"; papers: %2").arg(name, paperNames()));
    const bool landscape = command.parser.isSet(QStringLiteral("landscape"));
    const QString output = command.output();
    OpenedPdf pdf = OpenedPdf::readFile(command.positional[0]);
    const std::optional<LayerChoice> layers =
        LayersCommand::chosenLayers(command.parser, command.positional[0]);
    // As the print screen passes it: the paper as oriented on screen.
    const double paperWidth = (landscape ? paper->height : paper->width) * 72.0;
    const double paperHeight = (landscape ? paper->width : paper->height) * 72.0;
    writeFileAtomically(output, PdfEngine::buildPaperPdf(pdf, paperWidth, paperHeight, landscape));
    LayersCommand::applyToOutput(layers, output);
    out << output << '\n';
    return 0;
}

int pages(const QStringList& arguments, QTextStream& out) {
    Command command(
        QStringLiteral("pages"), {QStringLiteral("FILE"), QStringLiteral("FROM"), QStringLiteral("TO")},
        QStringLiteral("Copies pages FROM to TO (at most 10) one to one, each at its own size and "
                       "rotation. Pages larger than SuperB (13 x 19 inches) either way round become "
                       "blank pages of their size."));
    command.parser.addOption(LayersCommand::option());
    command.addOutput();
    if (!command.parse(arguments, out))
        return 0;
    const int from = parsePageNumber(command.positional[1], QStringLiteral("FROM"));
    const int to = parsePageNumber(command.positional[2], QStringLiteral("TO"));
    if (to < from)
        throw UsageError(QStringLiteral("TO (%1) is before FROM (%2)").arg(to).arg(from));
    // As the page-range screen: the whole document is built in memory.
    if (static_cast<qint64>(to) - from + 1 > PageRangePrint::maxPages)
        throw UsageError(QStringLiteral("pages copies at most %1 pages at a time, not %2")
                             .arg(PageRangePrint::maxPages)
                             .arg(static_cast<qint64>(to) - from + 1));
    const QString output = command.output();
    OpenedPdf pdf = OpenedPdf::readFile(command.positional[0]);
    requirePageInRange(pdf, to, command.positional[0]);
    const std::optional<LayerChoice> layers =
        LayersCommand::chosenLayers(command.parser, command.positional[0]);
    writeFileAtomically(output, PdfEngine::buildSelectedPagesPdf(pdf, from, to));
    LayersCommand::applyToOutput(layers, output);
    out << output << '\n';
    return 0;
}

int outline(const QStringList& arguments, QTextStream& out) {
    Command command(
        QStringLiteral("outline"), {QStringLiteral("FILE")},
        QStringLiteral("Prints the bookmarks as JSON: a list of {\"title\", \"page\", \"children\"}; "
                       "page is null when the bookmark has no destination and 0 when it points "
                       "outside the document."));
    if (!command.parse(arguments, out))
        return 0;
    OpenedPdf pdf = OpenedPdf::readFile(command.positional[0]);
    out << QString::fromStdString(outlineJson(PdfEngine::parseBookmarks(pdf)).dump(2)) << '\n';
    return 0;
}

class WorkError : public std::runtime_error {
public:
    explicit WorkError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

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
        throw WorkError(QStringLiteral("Error fetching printers: ") + e.displayText());
    }
    for (const Printer& printer : list) {
        out << printer.name;
        if (PrinterUtils::isPDFPrinter(printer))
            out << " (software, PDF)";
        else if (PrinterUtils::isSoftwarePrinter(printer))
            out << " (software)";
        out << '\n';
    }
    return 0;
}

// What every print takes besides its document: paper, printer, copies.
struct PrintTarget {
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

PrintTarget parsePrintTarget(const QCommandLineParser& parser, const QString& file) {
    PrintTarget target;
    const QString name = parser.value(QStringLiteral("paper"));
    const std::optional<PaperSize> paper = findPaperSize(name);
    if (!paper)
        throw UsageError(QStringLiteral("print needs --paper NAME, one of: %1").arg(paperNames()));
    target.paper = *paper;
    target.printer = parser.value(QStringLiteral("printer"));
    if (target.printer.isEmpty())
        throw UsageError(QStringLiteral("print needs --printer NAME (see tavrel-pdf printers)"));
    bool ok = false;
    target.copies = parser.value(QStringLiteral("copies")).trimmed().toInt(&ok);
    if (!ok)
        throw UsageError(QStringLiteral("--copies must be a whole number, not \"%1\"")
                             .arg(parser.value(QStringLiteral("copies"))));
    if (const std::optional<QString> problem = SinglePagePrint::copiesProblem(target.copies))
        throw UsageError(*problem);
    target.useCalibration = !parser.isSet(QStringLiteral("no-calibration"));
    target.layers = LayersCommand::chosenLayers(parser, file);
    return target;
}

// An area of one page, as the single-page print screen prints it.
int printArea(const Command& command, const PrintTarget& target, QTextStream& out) {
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
    area.setLandscape(landscape);
    area.setPaperSize(target.paper.name);
    {
        OpenedPdf pdf = OpenedPdf::readFile(file);
        requirePageInRange(pdf, n, file);
        area._pdfInfo = PdfEngine::pageInfo(pdf, n - 1);
    }
    area._selectionWidth = width;
    area._selectionHeight = height;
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
        Diagnostics::write(target.layers->printedLine());
    }

    SinglePagePrintJob job;
    job.pdfFile = source;
    job.pageIndex = n - 1;
    job.documentId = QStringLiteral("unknown");
    job.printer = target.printer;
    job.paperSize = area._paperSize;
    job.paperWidth = area._paperWidth;
    job.paperHeight = area._paperHeight;
    job.isLandscape = landscape;
    job.selectionWidth = width;
    job.selectionHeight = height;
    job.copies = target.copies;
    job.outputFolder = SinglePagePrint::documentsFolder();
    job.useCalibration = target.useCalibration;
    SinglePagePrint::Result result;
    try {
        result = runTaskToEnd(SinglePagePrint::run(job, false));
    } catch (const SinglePagePrintFailure& failure) {
        throw WorkError(QStringLiteral("Error during printing: ") + failure.text());
    }
    if (result.croppedMissing)
        throw WorkError(QStringLiteral("Cropped document not found!"));
    out << result.jobId << '\n';
    return 0;
}

// A run of pages, as the page-range print screen prints it.
int printPages(const Command& command, const PrintTarget& target, QTextStream& out) {
    if (command.parser.isSet(QStringLiteral("page")) || command.parser.isSet(QStringLiteral("width")) ||
        command.parser.isSet(QStringLiteral("height")) || command.parser.isSet(QStringLiteral("landscape")))
        throw UsageError(QStringLiteral("print takes either --pages or --page, --width and --height"));
    const QString text = command.parser.value(QStringLiteral("pages"));
    const std::optional<PageRange> range = PageRangeJob::parseRange(text);
    if (!range)
        throw UsageError(QStringLiteral("--pages must be FROM-TO, e.g. 3-5, not \"%1\"").arg(text));
    const QString file = command.positional[0];
    try {
        out << runTaskToEnd(PageRangeJob::print(file, *range, target.printer, target.paper.name,
                                                target.copies, SinglePagePrint::documentsFolder(),
                                                target.layers, target.useCalibration))
            << '\n';
    } catch (const AppError& e) {
        throw WorkError(QStringLiteral("Error during printing: ") + e.displayText());
    }
    return 0;
}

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
    addTileOptions(command.parser);
    if (!command.parse(arguments, out))
        return 0;
    const PrintTarget target = parsePrintTarget(command.parser, command.positional[0]);
    if (tilesRequested(command.parser)) {
        if (command.parser.isSet(QStringLiteral("pages")))
            throw UsageError(QStringLiteral("print takes either --pages or --tiles"));
        return printTiles(command.parser, command.positional[0], target.printer, target.paper.name,
                          target.copies, out, err, target.useCalibration, target.layers);
    }
    if (command.parser.isSet(QStringLiteral("pages")))
        return printPages(command, target, out);
    return printArea(command, target, out);
}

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
    const QString name = command.parser.value(QStringLiteral("paper"));
    const std::optional<PaperSize> paper = findPaperSize(name);
    if (!paper)
        throw UsageError(
            QStringLiteral("calibration-sheet needs --paper NAME, one of: %1").arg(paperNames()));
    const QString output = command.output();
    const CalibrationSheet::Stamp stamp{command.parser.value(QStringLiteral("printer")),
                                        QDate::currentDate()};
    Tiling::PaperMargins margins; // none reported: the sheet's own
    if (!stamp.printer.isEmpty())
        margins = Printers::marginsOrMinimum(runTaskToEnd(Printers::queueInfo(stamp.printer, name)));
    writeFileAtomically(output, CalibrationSheet::build(*paper, stamp, margins));
    out << output << '\n';
    return 0;
}

} // namespace

int runPdfTool(const QStringList& arguments, QTextStream& out, QTextStream& err) {
    const QString name = arguments.value(0);
    const QStringList rest = arguments.mid(1);
    try {
        if (name.isEmpty() || name == QLatin1String("--help") || name == QLatin1String("-h") ||
            name == QLatin1String("help")) {
            (name.isEmpty() ? err : out) << QString::fromUtf8(overview).arg(
                paperNames(), QString::fromUtf8(LayersCommand::overviewLine));
            return name.isEmpty() ? usageError : 0;
        }
        if (name == QLatin1String("info"))
            return info(rest, out);
        if (name == QLatin1String("page"))
            return page(rest, out);
        if (name == QLatin1String("crop"))
            return crop(rest, out);
        if (name == QLatin1String("place"))
            return place(rest, out);
        if (name == QLatin1String("pages"))
            return pages(rest, out);
        if (name == QLatin1String("outline"))
            return outline(rest, out);
        if (name == QLatin1String("printers"))
            return printers(rest, out);
        if (name == QLatin1String("print"))
            return print(rest, out, err);
        if (name == QLatin1String("tiles"))
            return tiles(rest, out, err);
        if (name == QLatin1String("layers"))
            return LayersCommand::run(rest, out, err);
        if (name == QLatin1String("calibration-sheet"))
            return calibrationSheet(rest, out);
        throw UsageError(QStringLiteral("unknown command \"%1\" (see tavrel-pdf --help)").arg(name));
    } catch (const UsageError& e) {
        err << "tavrel-pdf: " << e.what() << '\n';
        return usageError;
    } catch (const PdfError& e) {
        err << "tavrel-pdf: " << e.message() << '\n';
        return 1;
    } catch (const WorkError& e) {
        err << "tavrel-pdf: " << e.what() << '\n';
        return 1;
    }
}
