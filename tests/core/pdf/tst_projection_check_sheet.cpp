// tavrel-pdf project-check: the projector check sheet's page, its grid lines
// at whole inches from mark 1 (measured on pdftoppm renders), its numbered
// corner marks and size text, and where it is written.
#include "gray_render.h"
#include "pdf/pdf_error.h"
#include "pdf/projection_check_sheet.h"
#include "pdf_fixture.h"
#include "pdf_text.h"
#include "pdf_tool_run.h"
#include "test_environment.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using TestSupport::runPdfTool;

namespace {

constexpr double margin = ProjectionCheckSheet::marginInches;

// Table inches where the grid's lines lie across a side: every whole inch
// from mark 1, and the rectangle's far edge.
QList<double> gridLines(double side) {
    QList<double> lines;
    for (int inch = 0; inch < side; ++inch)
        lines.append(inch);
    lines.append(side);
    return lines;
}

// The dark runs of a render within the rectangle (and a tenth of an inch
// round it, for its edges), in table inches.
QList<double> inchesWithin(const QList<double>& runs, int dpi, double side) {
    QList<double> inches;
    for (const double pixel : runs) {
        const double at = (pixel + 0.5) / dpi - margin; // a run's centre pixel, its middle
        if (at > -0.1 && at < side + 0.1)
            inches.append(at);
    }
    return inches;
}

QString describe(const QList<double>& values) {
    QStringList texts;
    for (const double v : values)
        texts << QString::number(v, 'f', 3);
    return texts.join(QStringLiteral(", "));
}

} // namespace

class TestProjectionCheckSheet : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase() {
        TestSupport::initApplication();
        QVERIFY2(QFileInfo(TestSupport::pdfToolPath()).isExecutable(),
                 qPrintable(TestSupport::pdfToolPath()));
    }

    void gridLinesLieOnWholeInches_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<int>("dpi");
        QTest::newRow("cutting mat 24 x 18 in") << 24.0 << 18.0 << 100;
        QTest::newRow("3.5 x 2 in") << 3.5 << 2.0 << 200;
        QTest::newRow("smaller than an inch") << 0.75 << 0.6 << 200;
        QTest::newRow("table 72 x 40.25 in") << 72.0 << 40.25 << 50;
    }
    void gridLinesLieOnWholeInches() {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(int, dpi);
        const QString output = m_dir.filePath(QStringLiteral("check.pdf"));
        const TestSupport::ToolRun run = runPdfTool({"project-check", "--width", QString::number(width),
                                                     "--height", QString::number(height), "-o", output});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, output + QLatin1Char('\n'));
        const PdfFixture::GrayRaster page = PdfFixture::renderGray(output, 1, dpi);
        QVERIFY(!page.isNull());
        // The page is the rectangle and its margins.
        QVERIFY2(std::abs(page.width - (width + 2 * margin) * dpi) <= 1,
                 qPrintable(QString::number(page.width)));
        QVERIFY2(std::abs(page.height - (height + 2 * margin) * dpi) <= 1,
                 qPrintable(QString::number(page.height)));
        // Across the first row of squares, and down the first column, clear of the labels.
        const int row = int((margin + std::min(0.5, height / 2)) * dpi);
        const int column = int((margin + std::min(0.5, width / 2)) * dpi);
        const QList<double> across = inchesWithin(PdfFixture::darkRunsInRow(page, row), dpi, width);
        const QList<double> down = inchesWithin(PdfFixture::darkRunsInColumn(page, column), dpi, height);
        const double onePixel = 1.0 / dpi;
        for (const auto& [found, expected] :
             {std::pair{across, gridLines(width)}, std::pair{down, gridLines(height)}}) {
            QVERIFY2(found.size() == expected.size(), qPrintable(describe(found)));
            for (qsizetype i = 0; i < found.size(); ++i)
                QVERIFY2(std::fabs(found[i] - expected[i]) <= onePixel, qPrintable(describe(found)));
        }
    }

    void marksAndSizeAreWritten() {
        const QString output = m_dir.filePath(QStringLiteral("marks.pdf"));
        QCOMPARE(
            runPdfTool({"project-check", "--width", "10", "--height", "6.5", "--output", output}).exitCode,
            0);
        bool ok = false;
        const QString words = TestSupport::pdfText(output, {QStringLiteral("-bbox")}, &ok);
        QVERIFY(ok);
        QVERIFY2(words.contains(QStringLiteral(">10</word>")), qPrintable(words));
        const QString text = TestSupport::pdfText(output);
        QVERIFY2(text.contains(QStringLiteral("10 x 6.5 in (25.40 x 16.51 cm)")), qPrintable(text));
        // Each number 1..4 stands just outside its corner: top-left, top-right,
        // bottom-right, bottom-left (points from the page's top-left).
        const QPointF corners[4] = {QPointF(0, 0), QPointF(10, 0), QPointF(10, 6.5), QPointF(0, 6.5)};
        static const QRegularExpression word(
            QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                           "yMax=\"([0-9.]+)\">([0-9])</word>"));
        for (int mark = 0; mark < 4; ++mark) {
            const QPointF corner = (corners[mark] + QPointF(margin, margin)) * 72.0;
            bool found = false;
            for (auto it = word.globalMatch(words); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                if (m.captured(5) != QString::number(mark + 1))
                    continue;
                const QPointF centre((m.captured(1).toDouble() + m.captured(3).toDouble()) / 2,
                                     (m.captured(2).toDouble() + m.captured(4).toDouble()) / 2);
                const QPointF off = centre - corner;
                // Outside the rectangle on both axes, within the margin.
                const bool leftSide = mark == 0 || mark == 3;
                const bool topSide = mark < 2;
                if ((leftSide ? off.x() < 0 : off.x() > 0) && (topSide ? off.y() < 0 : off.y() > 0) &&
                    std::fabs(off.x()) < margin * 72 && std::fabs(off.y()) < margin * 72)
                    found = true;
            }
            QVERIFY2(found, qPrintable(QStringLiteral("mark %1").arg(mark + 1)));
        }
    }

    void writtenWhereAsked() {
        // Without -o, in the working folder under a name giving the size.
        QTemporaryDir here;
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(here.path()));
        const TestSupport::ToolRun run = runPdfTool({"project-check", "--width", "24.5", "--height", "18"});
        QDir::setCurrent(before);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("projector-check-24.5x18in.pdf\n"));
        QVERIFY(QFileInfo::exists(here.filePath(QStringLiteral("projector-check-24.5x18in.pdf"))));
    }

    void sidesOutOfBoundsAreRefused_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::newRow("zero") << 0.0 << 18.0;
        QTest::newRow("negative") << 24.0 << -1.0;
        QTest::newRow("not a number") << std::nan("") << 18.0;
        QTest::newRow("past 199 in") << 199.5 << 18.0;
    }
    void sidesOutOfBoundsAreRefused() {
        // The engine refuses what the command line lets through by mistake.
        QFETCH(double, width);
        QFETCH(double, height);
        QVERIFY_THROWS_EXCEPTION(PdfError, ProjectionCheckSheet::build(width, height));
    }

    void largestSheet() {
        // 199 in and its margins: the 200 in a PDF page can have, exactly.
        const QByteArray pdf = ProjectionCheckSheet::build(199, 199);
        const QString path = m_dir.filePath(QStringLiteral("largest.pdf"));
        QVERIFY(PdfFixture::writeFile(path, pdf));
        const PdfFixture::GrayRaster page = PdfFixture::renderGray(path, 1, 10);
        QCOMPARE(page.width, 2000);
        QCOMPARE(page.height, 2000);
    }
};

QTEST_GUILESS_MAIN(TestProjectionCheckSheet)
#include "tst_projection_check_sheet.moc"
