/*
 * Runs the tavrel-pdf executable as a separate process and checks its exit codes, its standard
 * output and error, and the files it writes. initTestCase writes a three-page document with an
 * outline and a text file into m_dir, and later slots read both. Data rows name these files
 * through "@doc" and "@dir", which each test replaces before it runs the tool. Other slots build
 * their own inputs (layered, poster-sized and /UserUnit pages). They check outputs through pdfinfo
 * boxes, page counts, extracted text, renders and L mark readings. One slot compares tavrel-pdf
 * with tavrel-pdf-commands byte for byte and runs a lone copy to see which commands it handles by
 * itself.
 */
#include "l_mark_measure.h"
#include "l_mark_pdf.h"
#include "layer_fixture.h"
#include "pdf_fixture.h"
#include "pdf_fixture_render.h"
#include "pdf_text.h"
#include "pdf_tool_run.h"
#include "test_environment.h"

#include "build_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QTest>

#include <nlohmann/json.hpp>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <tuple>

using namespace PdfFixture;

using Run = TestSupport::ToolRun;
using TestSupport::pdfToolPath;
using TestSupport::runPdfTool;

// m_dir lasts as long as the test object, so files written in one slot or row are still there in
// the next.
class TestPdfCli : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Set in initTestCase, which QTest runs before every other slot.
    QString m_document;

private Q_SLOTS:
    // The document has a Letter page, a 792 x 612 page turned 90 so it shows upright at 8.5 x 11
    // in, and a Legal page. Its outline puts Intro on page 1 with its child Part on page 2, and
    // Loose has no destination. info and outlineAsJson expect exactly these.
    void initTestCase() {
        TestSupport::initApplication();
        // Stops at once when the tool is not built, instead of letting every row fail on its own.
        QVERIFY2(QFileInfo(pdfToolPath()).isExecutable(), qPrintable(pdfToolPath() + " is not built"));
        m_document = m_dir.filePath(QStringLiteral("manual.pdf"));
        QVERIFY(writeFile(m_document, makePdf({PageRecipe::sized(612, 792), PageRecipe::sized(792, 612, 90),
                                               PageRecipe::sized(612, 1008)},
                                              {{QStringLiteral("Intro"),
                                                Destination::Explicit,
                                                0,
                                                {{QStringLiteral("Part"), Destination::NamedInTree, 1, {}}}},
                                               {QStringLiteral("Loose"), Destination::None, 0, {}}})));
        // A file with a .pdf name and text content, for the "not a PDF" rows.
        QVERIFY(writeFile(m_dir.filePath(QStringLiteral("text.pdf")), QByteArray("plain text")));
    }

    // Rows end in 0 for help, in 2 when the arguments are wrong on their face, and in 1 when the
    // document itself decides. Page 4 of three pages exits 1, while page 0 exits 2.
    void errorsAndHelp_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message"); // in stdout for 0, stderr otherwise
        const QString doc = QStringLiteral("@doc");
        QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: tavrel-pdf COMMAND";
        QTest::newRow("command help") << QStringList{"crop", "--help"} << 0 << "--landscape";
        QTest::newRow("command help names the command")
            << QStringList{"pages", "--help"} << 0 << "Usage: tavrel-pdf pages [options] FILE FROM TO\n";
        QTest::newRow("print command help names the command")
            << QStringList{"tiles", "--help"} << 0 << "Usage: tavrel-pdf tiles [options] FILE\n";
        QTest::newRow("calibration sheet help")
            << QStringList{"calibration-sheet", "--help"} << 0 << "Printer for the stamp";
        QTest::newRow("print help") << QStringList{"print", "--help"} << 0 << "--no-calibration";
        QTest::newRow("calibration sheet without paper")
            << QStringList{"calibration-sheet", "-o", "@dir/x.pdf"} << 2
            << "calibration-sheet needs --paper NAME";
        QTest::newRow("no command") << QStringList{} << 2 << "Usage: tavrel-pdf COMMAND";
        QTest::newRow("unknown command") << QStringList{"scale"} << 2 << "unknown command \"scale\"";
        QTest::newRow("missing file") << QStringList{"info", "@dir/none.pdf"} << 1 << "Cannot read";
        QTest::newRow("not a PDF") << QStringList{"info", "@dir/text.pdf"} << 1 << "not a readable PDF";
        QTest::newRow("page out of range")
            << QStringList{"page", doc, "4", "-o", "@dir/p.pdf"} << 1 << "out of range";
        QTest::newRow("page zero") << QStringList{"page", doc, "0", "-o", "@dir/p.pdf"} << 2
                                   << "page number from 1";
        // "8,5" is refused: a comma does not count as a decimal point.
        QTest::newRow("bad number") << QStringList{"crop",     doc, "--width", "8,5",
                                                   "--height", "6", "-o",      "@dir/c.pdf"}
                                    << 2 << "--width must be";
        QTest::newRow("negative number")
            << QStringList{"crop", doc, "--width", "8", "--height", "-6", "-o", "@dir/c.pdf"} << 2
            << "--height must be";
        QTest::newRow("missing height")
            << QStringList{"crop", doc, "--width", "8", "-o", "@dir/c.pdf"} << 2 << "--height";
        QTest::newRow("unknown paper")
            << QStringList{"place", doc, "--paper", "B5", "-o", "@dir/x.pdf"} << 2 << "unknown paper \"B5\"";
        QTest::newRow("missing output") << QStringList{"pages", doc, "1", "2"} << 2 << "needs -o OUT";
        QTest::newRow("range backwards")
            << QStringList{"pages", doc, "3", "2", "-o", "@dir/r.pdf"} << 2 << "before FROM";
        QTest::newRow("range past the end")
            << QStringList{"pages", doc, "2", "9", "-o", "@dir/r.pdf"} << 1 << "out of range";
        QTest::newRow("extra argument") << QStringList{"info", doc, "more"} << 2 << "takes 1 argument";
        // Every command reports through the same "tavrel-pdf: " line, the print
        // commands too, which tavrel-pdf hands to tavrel-pdf-print.
        QTest::newRow("layers without a file")
            << QStringList{"layers"} << 2
            << "tavrel-pdf: layers takes 1 argument, got 0 (see tavrel-pdf layers --help)\n";
        QTest::newRow("layers unknown option")
            << QStringList{"layers", doc, "--bogus"} << 2 << "tavrel-pdf: Unknown option 'bogus'.\n";
        QTest::newRow("tiles without paper")
            << QStringList{"tiles", doc, "--page", "1", "-o", "@dir/c.pdf"} << 2
            << "tavrel-pdf: tiles needs --paper NAME, one of: A4, Letter";
        QTest::newRow("tiles page past the end")
            << QStringList{"tiles", doc, "--page", "4", "--paper", "Letter", "-o", "@dir/c.pdf"} << 1
            << "manual.pdf has 3 page(s): page 4 is out of range\n";
        QTest::newRow("tiles bad orientation")
            << QStringList{"tiles",         doc,        "--page", "1",         "--paper", "Letter",
                           "--orientation", "sideways", "-o",     "@dir/c.pdf"}
            << 2 << "tavrel-pdf: --orientation must be auto, portrait or landscape, not \"sideways\"\n";
        // Base arguments that the print rows extend with their conflicting options.
        const QStringList print{"print", doc, "--paper", "Letter", "--printer", "LaserJet_4250"};
        QTest::newRow("print malformed pages")
            << (print + QStringList{"--pages", "3-x"}) << 2
            << "tavrel-pdf: --pages must be FROM-TO, e.g. 3-5, not \"3-x\"\n";
        QTest::newRow("print pages and tiles") << (print + QStringList{"--pages", "1-2", "--tiles"}) << 2
                                               << "tavrel-pdf: print takes either --pages or --tiles\n";
        QTest::newRow("print landscape against orientation")
            << (print + QStringList{"--tiles", "--page", "1", "--landscape", "--orientation", "portrait"})
            << 2 << "tavrel-pdf: --landscape contradicts --orientation portrait\n";
        QTest::newRow("help names project-check")
            << QStringList{"--help"} << 0 << "project-check --width IN --height IN [-o OUT]";
        QTest::newRow("project-check help")
            << QStringList{"project-check", "--help"} << 0 << "corner marks numbered 1 to 4";
        QTest::newRow("project-check without height")
            << QStringList{"project-check", "--width", "24", "-o", "@dir/c.pdf"} << 2
            << "tavrel-pdf: project-check needs --width IN and --height IN\n";
        QTest::newRow("project-check zero width")
            << QStringList{"project-check", "--width", "0", "--height", "18", "-o", "@dir/c.pdf"} << 2
            << "tavrel-pdf: --width must be a positive number of inches, not \"0\"\n";
        QTest::newRow("project-check height in words")
            << QStringList{"project-check", "--width", "24", "--height", "tall", "-o", "@dir/c.pdf"} << 2
            << "tavrel-pdf: --height must be a positive number of inches, not \"tall\"\n";
        QTest::newRow("project-check past 199 in")
            << QStringList{"project-check", "--width", "24", "--height", "199.5", "-o", "@dir/c.pdf"} << 2
            << "tavrel-pdf: --height must be at most 199 in (with its 0.5 in margins the page would pass the "
               "200 in a PDF page can have), not 199.5\n";
        QTest::newRow("project-check with an argument")
            << QStringList{"project-check", "grid.pdf", "--width", "24", "--height", "18"} << 2
            << "project-check takes 0 argument(s), got 1";
        QTest::newRow("printers with an argument")
            << QStringList{"printers", "extra"} << 2
            << "tavrel-pdf: printers takes 0 argument(s), got 1 (see tavrel-pdf printers --help)\n";
    }
    // Each argument has its placeholders replaced, so "@dir/c.pdf" becomes a path inside m_dir and
    // "@doc" the document written in initTestCase.
    void errorsAndHelp() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        for (QString& argument : arguments)
            argument.replace(QStringLiteral("@doc"), m_document)
                .replace(QStringLiteral("@dir"), m_dir.path());
        const Run run = runPdfTool(arguments);
        QCOMPARE(run.exitCode, exitCode);
        const QString& text = exitCode == 0 ? run.out : run.err;
        QVERIFY2(text.contains(message), qPrintable(text));
        // m_dir is shared by every row. So a row that wrote c.pdf or r.pdf would make every later
        // failing row fail this check too.
        if (exitCode != 0) // nothing written on failure
            QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("c.pdf"))) &&
                    !QFile::exists(m_dir.filePath(QStringLiteral("r.pdf"))));
    }

    // "Shown as" is the size after rotation: page 2 is 792 x 612 pt turned 90, so it shows 612 /
    // 72 = 8.5 in wide and 792 / 72 = 11 in tall.
    void info() {
        const Run run = runPdfTool({QStringLiteral("info"), m_document});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("Pages: 3\n"
                                         "Page 1: 612.0 x 792.0 pt, rotation 0, shown as 8.5 x 11.0 in\n"
                                         "Page 2: 792.0 x 612.0 pt, rotation 90, shown as 8.5 x 11.0 in\n"
                                         "Page 3: 612.0 x 1008.0 pt, rotation 0, shown as 8.5 x 14.0 in\n"));
    }

    void writesTheDocuments() {
        const QString page = m_dir.filePath(QStringLiteral("page2.pdf"));
        // Copying page 2 keeps its box as written (792 wide) and its /Rotate of 90.
        QCOMPARE(runPdfTool({"page", m_document, "2", "-o", page}).exitCode, 0);
        auto boxes = pdfinfoBoxes(page, 1);
        QVERIFY(boxes);
        QCOMPARE(boxes->width(), 792.0);
        QCOMPARE(boxes->rotation, 90);

        const QString cropped = m_dir.filePath(QStringLiteral("area.pdf"));
        QCOMPARE(
            runPdfTool({"crop", m_document, "--width", "8", "--height", "6.5", "--landscape", "-o", cropped})
                .exitCode,
            0);
        // The cropped box is 468 x 576 pt, that is 6.5 × 72 wide and 8 × 72 tall.
        boxes = pdfinfoBoxes(cropped, 1);
        QVERIFY(boxes);
        QCOMPARE(boxes->width(), 468.0);
        QCOMPARE(boxes->height(), 576.0);

        const QString sheet = m_dir.filePath(QStringLiteral("sheet.pdf"));
        const Run placed = runPdfTool({"place", cropped, "--paper", "Letter", "--landscape", "-o", sheet});
        QCOMPARE(placed.exitCode, 0);
        // The offset is printed with ANSI colour codes (yellow, then reset), matched here byte for
        // byte. Its 144.0 equals 612 − 468, the Letter width less the cropped width.
        QVERIFY2(placed.err.contains(QStringLiteral("at offset (\033[33m144.0\033[0m, \033[33m0.0\033[0m)")),
                 qPrintable(placed.err));
        boxes = pdfinfoBoxes(sheet, 1);
        QVERIFY(boxes);
        QCOMPARE(boxes->width(), 612.0);
        QCOMPARE(boxes->height(), 792.0);

        const QString range = m_dir.filePath(QStringLiteral("range.pdf"));
        // Pages 2 to 3 give two pages, and the second keeps the Legal height of 1008 pt.
        QCOMPARE(runPdfTool({"pages", m_document, "2", "3", "-o", range}).exitCode, 0);
        QCOMPARE(pdfinfoPageCount(range), 2);
        boxes = pdfinfoBoxes(range, 2);
        QVERIFY(boxes);
        QCOMPARE(boxes->height(), 1008.0);
        // A Legal page fits Legal paper: it keeps its content (at a whole number
        // of pixels per page width, so that the copy's clip edge falls between pixels).
        QCOMPARE(differingPixels(render(range, 2, 18), render(m_document, 3, 18)), 0);
    }

    // --layers on the commands that write: only the chosen layers' text is left.
    void layersOption_data() {
        // The first entry of command is the command name and the rest are its options. The layered
        // file goes in second place.
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("layers");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        const QStringList crop{"crop", "--width", "5", "--height", "3.5"};
        QTest::newRow("crop, Size M")
            << crop << "Grid,Size M" << QStringList{"SIZEMTEXT", "ALWAYS"} << QStringList{"NOTESTEXT"};
        QTest::newRow("pages, Notes") << QStringList{"pages", "1", "2"} << "Grid,Notes"
                                      << QStringList{"NOTESTEXT", "ALWAYS"} << QStringList{"SIZEMTEXT"};
        QTest::newRow("place, none") << QStringList{"place", "--paper", "Letter"} << "Grid"
                                     << QStringList{"ALWAYS"} << QStringList{"SIZEMTEXT", "NOTESTEXT"};
    }
    void layersOption() {
        QFETCH(QStringList, command);
        QFETCH(QString, layers);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        const QString layered = m_dir.filePath(QStringLiteral("layered.pdf"));
        QVERIFY(writeFile(layered, LayerFixture::makeLayeredPdf(2)));
        const QString output = m_dir.filePath(QStringLiteral("with-layers.pdf"));
        // The order is command, file, options, --layers, then -o.
        QStringList arguments{command.first(), layered};
        arguments << command.mid(1) << QStringLiteral("--layers") << layers << QStringLiteral("-o") << output;
        const Run run = runPdfTool(arguments);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        bool read = false;
        const QString words = TestSupport::pdfText(output, {}, &read);
        // This must be true before the word checks, or an unreadable output would pass the
        // absent-word checks with empty text.
        QVERIFY(read);
        for (const QString& word : present)
            QVERIFY2(words.contains(word), qPrintable(word + " missing: " + words));
        for (const QString& word : absent)
            QVERIFY2(!words.contains(word), qPrintable(word + " left: " + words));
    }

    // The layers command lists each layer's state and group. A document without layers prints "No
    // layers". An unknown layer name exits 1, names the layer on stderr and writes no file.
    void layersListAndUnknownName() {
        const QString layered = m_dir.filePath(QStringLiteral("layered-list.pdf"));
        QVERIFY(writeFile(layered, LayerFixture::makeLayeredPdf()));
        const Run listed = runPdfTool({"layers", layered});
        QCOMPARE(listed.exitCode, 0);
        QVERIFY2(listed.out.contains(QStringLiteral("Size M: off, group 1")), qPrintable(listed.out));
        QCOMPARE(runPdfTool({"layers", m_document}).out.trimmed(), QStringLiteral("No layers"));
        const Run unknown = runPdfTool({"crop", layered, "--width", "5", "--height", "3.5", "--layers",
                                        "Size XL", "-o", m_dir.filePath(QStringLiteral("never.pdf"))});
        QCOMPARE(unknown.exitCode, 1);
        QVERIFY2(unknown.err.contains(QStringLiteral("Size XL")), qPrintable(unknown.err));
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("never.pdf"))));
    }

    // tiles through the tool: a page four times a Letter sheet comes out on several sheets.
    void tilesCommand() {
        const QString poster = m_dir.filePath(QStringLiteral("poster.pdf"));
        // 1224 x 1584 pt is 17 x 22 in, twice Letter each way, so it needs at least four sheets.
        QVERIFY(writeFile(poster, makePdf({PageRecipe::sized(1224, 1584)})));
        const QString sheets = m_dir.filePath(QStringLiteral("sheets.pdf"));
        const Run run = runPdfTool({"tiles", poster, "--page", "1", "--paper", "Letter", "-o", sheets});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains(QStringLiteral(" sheets (")), qPrintable(run.out));
        QVERIFY(pdfinfoPageCount(sheets) >= 4);
    }

    // A page whose /UserUnit is 2: every command measures and writes it at twice
    // its numbers, and what it writes carries no /UserUnit (the scale is in the content).
    void userUnitIsHonoured() {
        // 8.5 x 11 in at 2 points per unit, with the L mark 2 pt from the top-left
        // corner (within a 4 x 3 in area): 100 mm long at true size, 50 mm if the
        // unit were ignored.
        const LMarkPage doubled{612, 792, 0, 2, 2, 2.0};
        // LMarkPage sizes are in points; the last field is the /UserUnit.
        const QString source = m_dir.filePath(QStringLiteral("user-unit.pdf"));
        QVERIFY(writeFile(source, makeLMarkDocument({doubled})));

        const Run info = runPdfTool({QStringLiteral("info"), source});
        QCOMPARE(info.exitCode, 0);
        // info reports points after applying the unit, so it prints 612 x 792 pt for this page.
        QCOMPARE(info.out, QStringLiteral("Pages: 1\n"
                                          "Page 1: 612.0 x 792.0 pt, rotation 0, shown as 8.5 x 11.0 in\n"));

        // Opens the written file with qpdf; the result is false as soon as any page has /UserUnit.
        const auto noUserUnit = [](const QString& path) {
            QPDF written;
            written.processFile(path.toLocal8Bit().constData());
            for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(written).getAllPages())
                if (page.getObjectHandle().hasKey("/UserUnit"))
                    return false;
            return true;
        };

        const QString page = m_dir.filePath(QStringLiteral("uu-page.pdf"));
        QCOMPARE(runPdfTool({"page", source, "1", "-o", page}).exitCode, 0);
        const QString cropped = m_dir.filePath(QStringLiteral("uu-area.pdf"));
        // A 4 x 3 in crop gives 4 × 72 = 288 by 3 × 72 = 216 pt, as the table below expects.
        QCOMPARE(runPdfTool({"crop", source, "--width", "4", "--height", "3", "-o", cropped}).exitCode, 0);
        const QString sheet = m_dir.filePath(QStringLiteral("uu-sheet.pdf"));
        QCOMPARE(runPdfTool({"place", cropped, "--paper", "Letter", "-o", sheet}).exitCode, 0);
        const QString range = m_dir.filePath(QStringLiteral("uu-range.pdf"));
        QCOMPARE(runPdfTool({"pages", source, "1", "1", "-o", range}).exitCode, 0);
        // Every output must have the expected box in points, no /UserUnit, and an L mark that
        // reads at true size.
        for (const auto& [path, width, height] :
             {std::tuple{page, 612.0, 792.0}, std::tuple{cropped, 288.0, 216.0},
              std::tuple{sheet, 612.0, 792.0}, std::tuple{range, 612.0, 792.0}}) {
            const auto boxes = pdfinfoBoxes(path, 1);
            QVERIFY(boxes);
            QCOMPARE(boxes->width(), width);
            QCOMPARE(boxes->height(), height);
            QVERIFY2(noUserUnit(path), qPrintable(path));
            // True size, upright, in the top-left corner where the page has it.
            const LMarkReading mark =
                readLMark(path, 1, {LMarkTurn::Upright, QPointF(doubled.left, doubled.top)});
            QVERIFY2(mark.problem.isEmpty(), qPrintable(path + QStringLiteral(": ") + mark.problem));
        }

        // Tiles: the page is laid out at its true size, as a page of those points would be.
        LMarkPage poster{1224, 1584, 0, 72, 72, 2.0}; // 17 x 22 in: 612 x 792 units
        const QString posterFile = m_dir.filePath(QStringLiteral("uu-poster.pdf"));
        QVERIFY(writeFile(posterFile, makeLMarkDocument({poster})));
        // Same size in points, with no scaling by the unit. Its tiles are the reference the scaled
        // poster must match in sheet count and mark position.
        poster.userUnit = 1;
        const QString plainPoster = m_dir.filePath(QStringLiteral("plain-poster.pdf"));
        QVERIFY(writeFile(plainPoster, makeLMarkDocument({poster})));
        const QString sheets = m_dir.filePath(QStringLiteral("uu-sheets.pdf"));
        const QString plainSheets = m_dir.filePath(QStringLiteral("plain-sheets.pdf"));
        // Without cut marks and labels the mark is the only ink of its sheet.
        const QStringList tileOptions{"--page", "1", "--paper", "Letter", "--no-marks", "--no-labels"};
        const Run tiled =
            runPdfTool(QStringList{"tiles", posterFile} + tileOptions + QStringList{"-o", sheets});
        QVERIFY2(tiled.exitCode == 0, qPrintable(tiled.err));
        const Run plain =
            runPdfTool(QStringList{"tiles", plainPoster} + tileOptions + QStringList{"-o", plainSheets});
        QVERIFY2(plain.exitCode == 0, qPrintable(plain.err));
        QVERIFY(pdfinfoPageCount(sheets) >= 4);
        // A different count would mean the scaled page was laid out at a size other than its true
        // one.
        QCOMPARE(pdfinfoPageCount(sheets), pdfinfoPageCount(plainSheets));
        QVERIFY(noUserUnit(sheets));
        // The first tile holds the page's top-left corner and the mark, at true
        // size, where the plain page's tiles have it. 17 x 22 in takes fewer
        // sheets in landscape on Letter: the sheet is read turned anticlockwise,
        // so on the page the mark is turned clockwise.
        const LMarkReading expected = readLMark(plainSheets, 1, {LMarkTurn::QuarterRight});
        QVERIFY2(expected.problem.isEmpty(), qPrintable(expected.problem));
        // expected.box is in pixels at lMarkDpi. Multiplying by 72 / lMarkDpi turns it into
        // points, so a left edge at lMarkDpi pixels becomes 72 pt, one inch.
        const LMarkReading mark =
            readLMark(sheets, 1,
                      {LMarkTurn::QuarterRight,
                       QPointF(expected.box.left() * 72.0 / lMarkDpi, expected.box.top() * 72.0 / lMarkDpi)});
        QVERIFY2(mark.problem.isEmpty(), qPrintable(mark.problem));
    }

    // tavrel-pdf builds a plain page selection itself, without Qt, and hands
    // everything else to tavrel-pdf-commands: either way the same document,
    // lines and exit status as that program gives. `alone` says which rows it
    // runs itself: a copy of tavrel-pdf without the other programs next to it
    // can do those, and only those.
    void pagesAsTheFullProgramDoesThem_data() {
        // alone is true only for rows that tavrel-pdf finishes without tavrel-pdf-commands; the
        // comment above gives the rule.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("alone");
        const QString doc = QStringLiteral("@doc");
        const QString out = QStringLiteral("@dir/range.pdf");
        QTest::newRow("range") << QStringList{"pages", doc, "2", "3", "-o", out} << 0 << true;
        QTest::newRow("output first, long form")
            << QStringList{"pages", "--output=" + out, doc, "1", "3"} << 0 << true;
        QTest::newRow("output last, long form")
            << QStringList{"pages", doc, "1", "1", "--output", out} << 0 << true;
        // "02" and "003" read as 2 and 3, and tavrel-pdf handles them by itself.
        QTest::newRow("leading zeros") << QStringList{"pages", doc, "02", "003", "-o", out} << 0 << true;
        // Copying a layered document's pages without --layers is done alone. Choosing layers, the
        // next row, goes to the full program.
        QTest::newRow("layers carried") << QStringList{"pages", "@layered", "1", "2", "-o", out} << 0 << true;
        QTest::newRow("layers chosen")
            << QStringList{"pages", "@layered", "1", "1", "--layers", "Notes", "-o", out} << 0 << false;
        QTest::newRow("page larger than every paper")
            << QStringList{"pages", "@large", "1", "2", "-o", out} << 0 << false;
        QTest::newRow("past the end") << QStringList{"pages", doc, "2", "9", "-o", out} << 1 << false;
        QTest::newRow("backwards") << QStringList{"pages", doc, "3", "2", "-o", out} << 2 << false;
        // 1 to 11 exits 2 here, where 2 to 9 exits 1. Either way tavrel-pdf hands the range to the
        // full program.
        QTest::newRow("eleven pages") << QStringList{"pages", doc, "1", "11", "-o", out} << 2 << false;
        // "+1" succeeds in the full program, but a copy with no other programs beside it refuses
        // it.
        QTest::newRow("signed number") << QStringList{"pages", doc, "+1", "2", "-o", out} << 0 << false;
        QTest::newRow("not a PDF") << QStringList{"pages", "@dir/text.pdf", "1", "1", "-o", out} << 1
                                   << false;
        // A resource's name to the full program, though a file of that name is there.
        QTest::newRow("name starting with a colon")
            << QStringList{"pages", ":manual.pdf", "1", "1", "-o", out} << 1 << false;
        QTest::newRow("help") << QStringList{"pages", "--help"} << 0 << false;
        // Both runs write to the last -o, range.pdf, so the bytes compared come from that file.
        QTest::newRow("output given twice")
            << QStringList{"pages", doc, "1", "1", "-o", "@dir/other.pdf", "-o", out} << 0 << false;
        // Fails once the document is built: tavrel-pdf reports it itself.
        QTest::newRow("folder of the output missing")
            << QStringList{"pages", doc, "1", "2", "-o", "@dir/none/range.pdf"} << 1 << true;
        QTest::newRow("output is a folder") << QStringList{"pages", doc, "1", "2", "-o", "@dir"} << 1 << true;
    }
    void pagesAsTheFullProgramDoesThem() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(bool, alone);
        // These inputs are written once and stay in m_dir, so later rows find them already there.
        const QString layered = m_dir.filePath(QStringLiteral("two-layered-pages.pdf"));
        const QString large = m_dir.filePath(QStringLiteral("letter-and-20-by-30.pdf"));
        if (!QFile::exists(layered))
            QVERIFY(writeFile(layered, LayerFixture::makeLayeredPdf(2)));
        if (!QFile::exists(large))
            QVERIFY(writeFile(large, makePdf({PageRecipe::sized(612, 792), PageRecipe::sized(1440, 2160)})));
        // (QDir::filePath takes ":manual.pdf" for a resource's absolute name.)
        const QString colonNamed = m_dir.path() + QStringLiteral("/:manual.pdf");
        // A copy of manual.pdf really exists under ":manual.pdf". The row's exit code of 1 shows
        // the name is still read as a resource, not as that file.
        if (QFile source(m_document); !QFile::exists(colonNamed))
            QVERIFY(source.open(QIODevice::ReadOnly) && writeFile(colonNamed, source.readAll()));
        for (QString& argument : arguments)
            argument.replace(QStringLiteral("@doc"), m_document)
                .replace(QStringLiteral("@layered"), layered)
                .replace(QStringLiteral("@large"), large)
                .replace(QStringLiteral("@dir"), m_dir.path());
        const QString output = m_dir.filePath(QStringLiteral("range.pdf"));
        const QFileInfo tool(pdfToolPath());
        // Removes the output first so a file left by an earlier run cannot be taken for this
        // run's. The working directory is m_dir, so relative names resolve there. A run that does
        // not end within 60 s gives exit code -1. A missing file reads as "(none)", so two runs
        // that wrote nothing compare equal.
        const auto runOnce = [&](const QString& program) {
            QFile::remove(output);
            QProcess process;
            process.setWorkingDirectory(m_dir.path());
            process.start(program, arguments);
            const bool ended = process.waitForFinished(60000);
            QFile file(output);
            const QByteArray written = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
            return std::make_tuple(ended ? process.exitCode() : -1, process.readAllStandardOutput(),
                                   process.readAllStandardError(), written);
        };
        // tavrel-pdf-commands next to tavrel-pdf is the reference; on a wrong exit code its stderr
        // is shown.
        const auto full = runOnce(tool.dir().filePath(QStringLiteral("tavrel-pdf-commands")));
        QVERIFY2(std::get<0>(full) == exitCode, std::get<2>(full).constData());
        // tavrel-pdf must match the reference in exit code, stdout, stderr and written bytes.
        const auto ours = runOnce(tool.filePath());
        QCOMPARE(std::get<0>(ours), std::get<0>(full));
        QCOMPARE(std::get<1>(ours), std::get<1>(full));
        QCOMPARE(std::get<2>(ours), std::get<2>(full));
        QVERIFY(std::get<3>(ours) == std::get<3>(full)); // the same bytes, or no file either way
        // Every run that succeeds writes range.pdf (the last -o names it), help aside.
        QCOMPARE(std::get<3>(ours).startsWith("%PDF-"),
                 exitCode == 0 && !arguments.contains(QStringLiteral("--help")));

        // A fresh folder holds the copy with nothing beside it, so it cannot reach
        // tavrel-pdf-commands.
        QTemporaryDir lonely;
        const QString copy = lonely.filePath(QStringLiteral("tavrel-pdf"));
        QVERIFY(QFile::copy(tool.filePath(), copy));
        const auto byItself = runOnce(copy);
        if (alone) {
            // The whole tuple must match the reference, including the written file.
            QVERIFY(byItself == full);
        } else {
            // Every other row must fail with this one fixed message on stderr, not with the
            // reference's result.
            QCOMPARE(std::get<0>(byItself), 1);
            QCOMPARE(std::get<2>(byItself),
                     QByteArray("tavrel-pdf: the commands are missing: tavrel-pdf-commands is not installed "
                                "with tavrel-pdf\n"));
        }
    }

    void version() {
        const Run run = runPdfTool({QStringLiteral("--version")});
        QCOMPARE(run.exitCode, 0);
        // The version line carries BuildSettings::appVersion, the version built into the program.
        QCOMPARE(run.out,
                 QStringLiteral("tavrel-pdf %1\n").arg(QString::fromLatin1(BuildSettings::appVersion)));
    }

    void outlineAsJson() {
        const Run run = runPdfTool({QStringLiteral("outline"), m_document});
        QCOMPARE(run.exitCode, 0);
        // The output is a JSON array with 1-based pages, null where there is no destination, and a
        // children array on every entry.
        const auto json = nlohmann::json::parse(run.out.toStdString());
        const auto expected = nlohmann::json::parse(R"([
            {"title": "Intro", "page": 1, "children": [{"title": "Part", "page": 2, "children": []}]},
            {"title": "Loose", "page": null, "children": []}])");
        // Both sides are parsed and dumped again, so whitespace and key order in the tool's output
        // do not affect the comparison.
        QCOMPARE(QString::fromStdString(json.dump()), QString::fromStdString(expected.dump()));
    }
};

QTEST_GUILESS_MAIN(TestPdfCli)
#include "tst_pdf_cli.moc"
