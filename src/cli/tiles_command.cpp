/*
 * Parses the tile options that the tiles and print commands share, and runs both tiled paths. run
 * parses its own options and turns them into a TiledPrintJob through jobFrom. It then gets the
 * margins from a printer queue, builds the tiled PDF, writes it to -o and prints a summary.
 * printTiles takes a parser the print command has already filled and adds printer, copies and
 * calibration to the job. When layers are chosen, it swaps in a copy of the document showing only
 * those layers, then sends the job and prints its id. Both wrap their work in
 * CommandLine::reportingErrors, which reports the thrown errors on err.
 */
#include "tiles_command.h"

#include "command_line.h"
#include "library/path_utils.h"

#include "pdf/layer_application.h"
#include "pdf/opened_pdf.h"
#include "pdf/paper_sizes.h"
#include "pdf/pdf_error.h"
#include "pdf/pdf_output.h"
#include "printing/printers.h"
#include "printing/single_page_print.h"
#include "printing/tiled_print.h"
#include "utils/app_error.h"
#include "utils/diagnostics.h"
#include "utils/run_task.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <optional>

namespace TilesCommand {
namespace {

using CommandLine::paperNames;
using CommandLine::parseInches;
using CommandLine::parsePageNumber;
using CommandLine::UsageError;
using CommandLine::WorkError;

// The option names shared by addTileOptions, tilesRequested and parseTileOptions, so that all
// three read the same options.
const QString tilesOption = QStringLiteral("tiles");
const QString overlapOption = QStringLiteral("overlap");
const QString noMarksOption = QStringLiteral("no-marks");
const QString noLabelsOption = QStringLiteral("no-labels");
const QString skipEmptyOption = QStringLiteral("skip-empty");
const QString mapOption = QStringLiteral("map");
const QString orientationOption = QStringLiteral("orientation");

// The page, area and paper of a tiled job from the options both commands share.
TiledPrintJob jobFrom(const QCommandLineParser& parser, const QString& file, const QString& paper,
                      bool landscape) {
    // Every usage check (page given, width and height together, paper known) runs before the PDF
    // is opened.
    if (!parser.isSet(QStringLiteral("page")))
        throw UsageError(QStringLiteral("printing on several sheets needs --page N"));
    if (parser.isSet(QStringLiteral("width")) != parser.isSet(QStringLiteral("height")))
        throw UsageError(QStringLiteral("give both --width and --height, or neither for the whole page"));
    if (!findPaperSize(paper))
        throw UsageError(QStringLiteral("--paper must be one of: %1").arg(paperNames()));
    TiledPrintJob job;
    job.pdfFile = file;
    // --page is counted from 1 and the job from 0, so --page 1 becomes index 0.
    job.pageIndex = parsePageNumber(parser.value(QStringLiteral("page")), QStringLiteral("--page")) - 1;
    if (parser.isSet(QStringLiteral("width"))) {
        job.areaWidth = parseInches(parser.value(QStringLiteral("width")), QStringLiteral("--width"));
        job.areaHeight = parseInches(parser.value(QStringLiteral("height")), QStringLiteral("--height"));
    }
    job.paperSize = paper;
    job.documentId = QStringLiteral("unknown");
    job.documentName = QFileInfo(file).completeBaseName();
    job.settings = parseTileOptions(parser, landscape);
    // The file is opened only to check the page range. For example, a 3-page file with --page 4
    // gives index 3, which is not below 3, so the error names page 4.
    OpenedPdf pdf = OpenedPdf::readFile(file);
    if (job.pageIndex >= pdf.pageCount())
        throw PdfError(QStringLiteral("%1 has %2 page(s): page %3 is out of range")
                           .arg(file)
                           .arg(pdf.pageCount())
                           .arg(job.pageIndex + 1));
    return job;
}

// Six sheets in 3 columns and 2 rows, landscape, gives "6 sheets (3 x 2), landscape". A count of 1
// takes the singular "sheet".
QString summary(int sheets, int columns, int rows, bool landscape) {
    return QStringLiteral("%1 %2 (%3 x %4), %5")
        .arg(sheets)
        .arg(sheets == 1 ? QStringLiteral("sheet") : QStringLiteral("sheets"))
        .arg(columns)
        .arg(rows)
        .arg(landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
}

} // namespace

void addTileOptions(QCommandLineParser& parser) {
    parser.addOption({tilesOption, "Print the area (by default the whole page) across several sheets."});
    parser.addOption({overlapOption,
                      "Overlap of neighbouring sheets in millimetres (default 10; at least 3 more "
                      "than the printer's margin when it reports one).",
                      "MM"});
    parser.addOption({noMarksOption, "No cut marks and alignment crosses."});
    parser.addOption({noLabelsOption, "No label band (sheet name, document, page, date)."});
    parser.addOption({skipEmptyOption, "Leave out sheets with nothing on them."});
    parser.addOption({mapOption, "Add an assembly map sheet first."});
    parser.addOption({orientationOption, "Sheet orientation: auto (fewest sheets), portrait or landscape.",
                      "auto|portrait|landscape"});
}

bool tilesRequested(const QCommandLineParser& parser) {
    return parser.isSet(tilesOption);
}

// Overlap text is trimmed and must parse as a finite number that is not negative. For example, "
// 12 " gives 12 mm, while "-1", "inf" and "abc" throw. Zero is allowed. Without --overlap the
// setting keeps the TileSettings default.
Tiling::TileSettings parseTileOptions(const QCommandLineParser& parser, bool landscape) {
    Tiling::TileSettings settings;
    if (parser.isSet(overlapOption)) {
        bool ok = false;
        const QString text = parser.value(overlapOption);
        const double mm = text.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(mm) || mm < 0)
            throw UsageError(
                QStringLiteral("--overlap must be a number of millimetres, not \"%1\"").arg(text));
        settings.overlap = Tiling::millimetres(mm);
    }
    settings.marks = !parser.isSet(noMarksOption);
    settings.labels = !parser.isSet(noLabelsOption);
    settings.skipEmpty = parser.isSet(skipEmptyOption);
    settings.map = parser.isSet(mapOption);
    // --landscape sets the orientation first, and an explicit --orientation may then replace it.
    // Only --orientation landscape agrees with --landscape; any other value alongside it is
    // refused, so --landscape --orientation auto throws.
    if (landscape)
        settings.orientation = Tiling::Orientation::Landscape;
    if (parser.isSet(orientationOption)) {
        const QString text = parser.value(orientationOption);
        if (text == QLatin1String("auto"))
            settings.orientation = Tiling::Orientation::Automatic;
        else if (text == QLatin1String("portrait"))
            settings.orientation = Tiling::Orientation::Portrait;
        else if (text == QLatin1String("landscape"))
            settings.orientation = Tiling::Orientation::Landscape;
        else
            throw UsageError(
                QStringLiteral("--orientation must be auto, portrait or landscape, not \"%1\"").arg(text));
        if (landscape && settings.orientation != Tiling::Orientation::Landscape)
            throw UsageError(QStringLiteral("--landscape contradicts --orientation %1").arg(text));
    }
    return settings;
}

int run(const QStringList& arguments, QTextStream& out, QTextStream& err) {
    return CommandLine::reportingErrors(err, [&] {
        QCommandLineParser parser;
        parser.setApplicationDescription(
            QStringLiteral("Writes the area of page N (from its top-left corner; the whole page without "
                           "--width and --height) at true size across sheets of the paper, overlapping, with "
                           "cut marks, alignment crosses and labels. Papers: ") +
            paperNames() + QLatin1Char('.'));
        parser.addHelpOption();
        parser.addPositionalArgument(QStringLiteral("FILE"), QString());
        parser.addOption({QStringLiteral("page"), "Page of FILE.", "N"});
        parser.addOption({QStringLiteral("width"), "Width of the area in inches.", "IN"});
        parser.addOption({QStringLiteral("height"), "Height of the area in inches.", "IN"});
        parser.addOption({QStringLiteral("paper"), "Paper name.", "NAME"});
        parser.addOption({QStringLiteral("printer"),
                          "Take the unprintable margins from this printer (else 5 mm).", "NAME"});
        parser.addOption({{QStringLiteral("o"), QStringLiteral("output")}, "Output file.", "OUT"});
        addTileOptions(parser);
        // The parser takes the first element as the program name, so "tavrel-pdf tiles" is put
        // first and FILE stays the first positional argument.
        if (!parser.parse(QStringList{QStringLiteral("tavrel-pdf tiles")} + arguments))
            throw UsageError(parser.errorText());
        if (parser.isSet(QStringLiteral("help"))) {
            out << CommandLine::commandHelp(parser, QStringLiteral("tiles"));
            return 0;
        }
        const QStringList positional = parser.positionalArguments();
        if (positional.size() != 1)
            throw UsageError(QStringLiteral("tiles takes 1 argument (FILE), got %1").arg(positional.size()));
        // -o and --output are one option here, so this reads either spelling.
        const QString output = parser.value(QStringLiteral("o"));
        if (output.isEmpty())
            throw UsageError(QStringLiteral("tiles needs -o OUT"));
        if (!parser.isSet(QStringLiteral("paper")))
            throw UsageError(QStringLiteral("tiles needs --paper NAME, one of: %1").arg(paperNames()));
        TiledPrintJob job = jobFrom(parser, positional[0], parser.value(QStringLiteral("paper")), false);
        // The queue is asked even when --printer is not given, in which case the name is empty.
        // marginsOrMinimum then gives the margins the layout keeps clear.
        const Tiling::PaperMargins margins = Printers::marginsOrMinimum(
            runTaskToEnd(Printers::queueInfo(parser.value(QStringLiteral("printer")), job.paperSize)));
        const TiledPrint::Built built = TiledPrint::build(job, margins);
        // The file is written before the summary is printed, so the summary line appears only once
        // the file is there.
        writeFileAtomically(output, built.pdf.bytes);
        out << summary(built.pdf.sheetCount(), built.layout.columns(), built.layout.rows(),
                       built.layout.landscape())
            << '\n';
        return 0;
    });
}

int printTiles(const QCommandLineParser& parser, const QString& file, const QString& printer,
               const QString& paper, int copies, QTextStream& out, QTextStream& err, bool useCalibration,
               const std::optional<LayerChoice>& layers) {
    return CommandLine::reportingErrors(err, [&] {
        // The print command's --landscape is passed on as the landscape default for
        // parseTileOptions.
        TiledPrintJob job = jobFrom(parser, file, paper, parser.isSet(QStringLiteral("landscape")));
        job.printer = printer;
        job.copies = copies;
        job.outputFolder = appDocumentsDirectory(IfUnavailable::ReturnPath);
        job.useCalibration = useCalibration;
        // The chosen layers: the sheets are cut from a copy of the document that shows only those.
        QTemporaryDir layered;
        if (const std::optional<LayerChoice> printed = PdfEngine::layersToPrint(file, layers)) {
            if (!layered.isValid())
                throw WorkError(QStringLiteral("No temporary folder for the chosen layers"));
            const QString copy = layered.filePath(QStringLiteral("layers.pdf"));
            writeFileAtomically(copy, PdfEngine::buildDocumentWithLayers(file, *printed));
            job.pdfFile = copy;
            Diagnostics::write(printed->printedLine());
        }
        TiledPrint::Result result;
        // A print failure becomes a WorkError with a prefix, so it is reported the same way as
        // other work failures.
        try {
            result = runTaskToEnd(TiledPrint::run(job, false));
        } catch (const SinglePagePrintFailure& failure) {
            throw WorkError(QStringLiteral("Error during printing: ") + failure.text());
        }
        out << result.jobId << '\n';
        return 0;
    });
}

} // namespace TilesCommand
