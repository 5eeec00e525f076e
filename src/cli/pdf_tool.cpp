/*
 * Runs the tavrel-pdf commands that need no print server (info, page, crop, place, pages, outline)
 * and routes every other name to the print, layers or project-check handlers. runPdfTool takes the
 * first argument as the command name and passes the rest to one handler, all inside
 * reportingErrors, which turns thrown usage and work errors into an exit status written to err.
 * Each handler follows the same order: declare a Command with its positionals and options, parse,
 * validate the numbers, open the PDF, check the page, then build the output with
 * writeFileAtomically and print the output path.
 */
#include "pdf_tool.h"

#include "command_line.h"
#include "layers_command.h"
#include "project_check_command.h"
#include "tool_handoff.h"

#include "pdf/bookmark_parser.h"
#include "pdf/crop_and_place.h"
#include "pdf/opened_pdf.h"
#include "pdf/page_copy.h"
#include "pdf/page_size.h"
#include "pdf/paper_sizes.h"
#include "pdf/pdf_error.h"
#include "pdf/pdf_output.h"
#include "pdf/selected_pages.h"
#include "printing/page_range_print.h"
#include "utils/number_format.h"

#include "build_settings.h"

#include <nlohmann/json.hpp>

using namespace CommandLine;

namespace {

// The help text is filled by QString::arg with three values in order: %1 takes the paper names, %2
// the layers command's overview line (set just before calibration-sheet) and %3 the project-check
// line. A new placeholder needs a matching argument in runPdfTool.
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
%3
Paper names: %1

Examples:
  tavrel-pdf crop manual.pdf --width 8 --height 6 -o area.pdf
  tavrel-pdf place area.pdf --paper Letter -o sheet.pdf
  lp -o PageSize=Letter -o fit-to-page=false -o print-scaling=none sheet.pdf
  tavrel-pdf print manual.pdf --page 12 --width 8 --height 6 --paper Letter --printer Office

Run tavrel-pdf COMMAND --help for one command, tavrel-pdf --version for the
version. Exit status: 0 done, 1 the work failed (missing file, not a PDF,
page out of range), 2 bad usage.
)";

// Turns the bookmark tree into JSON by recursing into each node's children, so nesting in the
// output follows nesting in the outline. ordered_json keeps the keys in insertion order (title,
// page, children). A bookmark with no page number gets "page": null, so one entry might read
// {"title": "Intro", "page": 3, "children": []}.
nlohmann::ordered_json outlineJson(const QList<BookmarkNodePtr>& nodes) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const BookmarkNodePtr& node : nodes) {
        nlohmann::ordered_json entry;
        entry["title"] = node->title().toStdString();
        // The page number is optional-like: it is tested for presence first and dereferenced only
        // when set.
        if (node->pageNumber())
            entry["page"] = *node->pageNumber();
        else
            entry["page"] = nullptr;
        // An empty children list still yields an empty array, so every entry has the same three
        // keys.
        entry["children"] = outlineJson(node->children());
        list.push_back(std::move(entry));
    }
    return list;
}

// Reports each page in two ways: the stored crop-box size in points with its rotation, and the
// size in inches as shown, which PdfEngine::pageInfo gives after rotation is taken into account.
int info(const QStringList& arguments, QTextStream& out) {
    Command command(
        QStringLiteral("info"), {QStringLiteral("FILE")},
        QStringLiteral("Prints the page count and, for each page, its size in points as stored (crop box,"
                       " before rotation), its rotation, and its size in inches as shown."));
    // A false parse ends the command with status 0 before any file is opened.
    if (!command.parse(arguments, out))
        return 0;
    OpenedPdf& pdf = readUntilExit(command.positional[0]);
    const int count = pdf.pageCount();
    out << "Pages: " << count << '\n';
    // The loop index is 0-based for the PdfEngine calls and printed as i + 1, so the first page
    // shows as "Page 1".
    for (int i = 0; i < count; ++i) {
        const PdfEngine::PageSize size = PdfEngine::pageSize(pdf, i);
        const PageInfo shown = PdfEngine::pageInfo(pdf, i);
        out << "Page " << i + 1 << ": " << formatNumber(size.width) << " x " << formatNumber(size.height)
            << " pt, rotation " << size.rotation << ", shown as " << formatNumber(shown.width) << " x "
            << formatNumber(shown.height) << " in\n";
    }
    return 0;
}

// Copies one page into its own PDF. N is taken from the user as 1-based and handed to
// buildPageCopy as a 0-based index.
int page(const QStringList& arguments, QTextStream& out) {
    Command command(
        QStringLiteral("page"), {QStringLiteral("FILE"), QStringLiteral("N")},
        QStringLiteral("Copies page N of FILE, at its size and with its rotation, into a one-page PDF."));
    command.addOutput();
    if (!command.parse(arguments, out))
        return 0;
    const int n = parsePageNumber(command.positional[1], QStringLiteral("N"));
    const QString output = command.output();
    OpenedPdf& pdf = readUntilExit(command.positional[0]);
    // The range check runs against the opened document before anything is built, so an N beyond
    // the page count stops the command without writing OUT.
    requirePageInRange(pdf, n, command.positional[0]);
    writeFileAtomically(output, PdfEngine::buildPageCopy(pdf, n - 1));
    out << output << '\n';
    return 0;
}

// Cuts an area measured in inches from the top-left of page N as shown. The optional layer choice
// is applied to the written file afterwards, not to the source.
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
    // Both sizes are required; --page alone has a default of 1 and needs no check.
    if (!command.parser.isSet(QStringLiteral("width")) || !command.parser.isSet(QStringLiteral("height")))
        throw UsageError(QStringLiteral("crop needs --width IN and --height IN"));
    const double width =
        parseInches(command.parser.value(QStringLiteral("width")), QStringLiteral("--width"));
    const double height =
        parseInches(command.parser.value(QStringLiteral("height")), QStringLiteral("--height"));
    const int n = parsePageNumber(command.parser.value(QStringLiteral("page")), QStringLiteral("--page"));
    const QString output = command.output();
    OpenedPdf& pdf = readUntilExit(command.positional[0]);
    requirePageInRange(pdf, n, command.positional[0]);
    // The layer choice is read after the page check and before the build, so an invalid choice
    // stops the command before OUT is written.
    const std::optional<LayerChoice> layers =
        LayersCommand::chosenLayers(command.parser, command.positional[0]);
    writeFileAtomically(output,
                        PdfEngine::buildCroppedPdf(pdf, command.parser.isSet(QStringLiteral("landscape")),
                                                   width, height, n - 1));
    // This runs after writeFileAtomically because it acts on the finished output file, not on the
    // input document.
    LayersCommand::applyToOutput(layers, output);
    out << output << '\n';
    return 0;
}

// Places the first page of FILE, unscaled, on a sheet of the named paper. The paper is looked up
// before the PDF is opened, so an unknown name fails as a usage error listing the known papers.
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
    OpenedPdf& pdf = readUntilExit(command.positional[0]);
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

// Copies the pages FROM to TO one to one. FROM and TO are checked against each other and against
// the page limit before the file is read.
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
    OpenedPdf& pdf = readUntilExit(command.positional[0]);
    // Only TO is checked against the page count: FROM has already been shown to be no later than
    // TO.
    requirePageInRange(pdf, to, command.positional[0]);
    const std::optional<LayerChoice> layers =
        LayersCommand::chosenLayers(command.parser, command.positional[0]);
    // Unlike page and crop, this writes to the output path itself rather than through
    // writeFileAtomically.
    PdfEngine::writeSelectedPagesPdf(pdf, from, to, output);
    LayersCommand::applyToOutput(layers, output);
    out << output << '\n';
    return 0;
}

// Prints the outline as JSON indented by two spaces, using outlineJson on the parsed bookmarks.
int outline(const QStringList& arguments, QTextStream& out) {
    Command command(
        QStringLiteral("outline"), {QStringLiteral("FILE")},
        QStringLiteral("Prints the bookmarks as JSON: a list of {\"title\", \"page\", \"children\"}; "
                       "page is null when the bookmark has no destination and 0 when it points "
                       "outside the document."));
    if (!command.parse(arguments, out))
        return 0;
    OpenedPdf& pdf = readUntilExit(command.positional[0]);
    out << QString::fromStdString(outlineJson(PdfEngine::parseBookmarks(pdf)).dump(2)) << '\n';
    return 0;
}

} // namespace

// Converts to std::string so the decision rests with ToolHandoff, the same test used outside Qt.
bool isPrintCommand(const QString& name) {
    return ToolHandoff::isPrintCommand(name.toStdString());
}

// The command name is the first argument; arguments.value(0) gives an empty string when there is
// none, and mid(1) leaves the rest for the handler.
int runPdfTool(const QStringList& arguments, QTextStream& out, QTextStream& err,
               const PrintCommandRunner& printCommand) {
    const QString name = arguments.value(0);
    const QStringList rest = arguments.mid(1);
    return reportingErrors(err, [&] {
        // With no command at all, the overview goes to err and the status is usageError; an
        // explicit help request sends it to out with status 0.
        if (name.isEmpty() || name == QLatin1String("--help") || name == QLatin1String("-h") ||
            name == QLatin1String("help")) {
            (name.isEmpty() ? err : out) << QString::fromUtf8(overview).arg(
                paperNames(), QString::fromUtf8(LayersCommand::overviewLine),
                QString::fromUtf8(ProjectCheckCommand::overviewLine));
            return name.isEmpty() ? usageError : 0;
        }
        if (name == QLatin1String("--version")) {
            out << "tavrel-pdf " << BuildSettings::appVersion << '\n';
            return 0;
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
        // Print-server commands are tested before layers and project-check and go to the injected
        // runner, so this file needs no print-server code.
        if (isPrintCommand(name))
            return printCommand(name, rest, out, err);
        if (name == QLatin1String("layers"))
            return LayersCommand::run(rest, out, err);
        if (name == QLatin1String("project-check"))
            return ProjectCheckCommand::run(rest, out);
        // Any name not matched above reaches here, and reportingErrors reports it as a usage
        // error.
        throw UsageError(QStringLiteral("unknown command \"%1\" (see tavrel-pdf --help)").arg(name));
    });
}
