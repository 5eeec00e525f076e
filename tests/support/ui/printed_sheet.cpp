/*
 * Drives a print preview page through printing one area and checks what came of it. printArea
 * waits for loading and for the printer list, sets printer, Letter paper, orientation and size
 * through the widgets, clears the shop journal, prints while capturing the console and reads the
 * job id from it. checkPrintedSheet compares a render of the spooled PDF with the source page's
 * region, and checkPrintRecord checks the one log post; both rely on what printArea left behind.
 */
#include "printed_sheet.h"

#include "components/message_bar.h"
#include "components/primary_button.h"
#include "cups_test_server.h"
#include "pdf_fixture.h"
#include "pdf_fixture_render.h"
#include "printing/print_preview_page.h"
#include "raster_compare.h"
#include "sandbox_client.h"
#include "test_environment.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <nlohmann/json.hpp>

namespace TestSupport {

namespace {
// Both source and sheet render at this resolution; the area's size multiplies by it, so a 4 x 6
// area becomes 600 x 900 pixels.
constexpr int dpi = 150;
}

// Emits activated as a user's choice would, since setCurrentIndex alone emits only
// currentIndexChanged.
void choose(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// selectAll then insert replaces the whole text as typed input would, rather than appending to it.
void type(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    field->insert(text);
}

// Searches from the newest line back, so the last matching line wins; no match gives an empty
// string.
QString lineAfter(const DiagnosticCapture& console, const QString& prefix) {
    for (auto it = console.lines().crbegin(); it != console.lines().crend(); ++it)
        if (it->startsWith(prefix))
            return it->mid(prefix.size());
    return {};
}

void printArea(PrintPreviewPage& page, SandboxClient& shop, const SheetArea& area, int& jobId) {
    // Reset first so a check that fails before the job id is read leaves 0.
    jobId = 0;
    QTRY_VERIFY_WITH_TIMEOUT(!page.state()->_isLoading, 30000);
    // The printer list arrives from its own thread.
    QTRY_VERIFY(page.printerBox()->findText(area.printer) >= 0);
    choose(page.printerBox(), area.printer);
    choose(page.paperBox(), QStringLiteral("Letter"));
    choose(page.orientationBox(), area.landscape ? QStringLiteral("Landscape") : QStringLiteral("Portrait"));
    type(page.widthField(), QString::number(area.width));
    type(page.heightField(), QString::number(area.height));
    QCOMPARE(page.state()->_selectionWidth, area.width);
    QCOMPARE(page.state()->_selectionHeight, area.height);
    // Cleared just before the click so the journal holds only this print's requests, which
    // checkPrintRecord counts.
    shop.clearJournal();
    // Capture starts right before the click and ends when printArea returns, so acceptedJobId sees
    // only this print's lines.
    DiagnosticCapture console;
    page.printButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!page.state()->_isPrinting, 30000);
    QCOMPARE(MessageBar::current(&page)->text(), QStringLiteral("Print job sent!"));
    jobId = CupsTestServer::acceptedJobId(console.lines());
    QVERIFY(jobId > 0);
    QVERIFY(CupsTestServer::waitForJobEnd(jobId));
}

void checkPrintedSheet(int jobId, const QString& sourceDocument, int sourcePage, const SheetArea& area,
                       const QString& workDir) {
    using namespace PdfFixture;
    const std::optional<QByteArray> received = CupsTestServer::spooledDocument(jobId);
    QVERIFY(received);
    const QString job = QDir(workDir).filePath(QStringLiteral("job-%1.pdf").arg(jobId));
    QVERIFY(writeFile(job, *received));
    QCOMPARE(pdfinfoPageCount(job), 1);
    const std::optional<PageBoxes> boxes = pdfinfoBoxes(job, 1);
    QVERIFY(boxes);
    QCOMPARE(QSizeF(boxes->width(), boxes->height()), QSizeF(612, 792));
    QCOMPARE(boxes->rotation, 0);

    // The source page as a reader sees it, and the sheet.
    const Raster source = render(sourceDocument, sourcePage, dpi);
    const Raster sheet = render(job, 1, dpi);
    QVERIFY(!source.isNull() && !sheet.isNull());
    // The expected pixels are the top-left w x h of the source page.
    const int w = qRound(area.width * dpi), h = qRound(area.height * dpi);
    Raster expected = source.region(0, 0, w, h);
    QRect region(0, 0, w, h);
    if (area.landscape) {
        // Against the sheet's top-right corner, turned a quarter turn clockwise.
        expected = expected.turnedClockwise();
        // The turned region is h wide and w tall at the right edge: a 600 x 900 area on a
        // 1275-pixel sheet starts at x 375.
        region = QRect(sheet.width - h, 0, h, w);
    }
    const Raster printed = sheet.region(region.x(), region.y(), region.width(), region.height());
    if (area.landscape) {
        // A quarter-turned render anti-aliases a few edges differently: each
        // pixel must lie within the range of its expected 3 x 3 neighbourhood,
        // which any shift or scale of the content breaks.
        QCOMPARE(pixelsOutsideNeighbourhood(printed, expected), 0);
    } else {
        QCOMPARE(differingPixels(printed, expected), 0);
    }
    // Nothing else is printed; the one-pixel line along the area's edges may
    // carry the anti-aliased edge of the clip.
    const QRect nearArea = region.adjusted(-1, -1, 1, 1).intersected(QRect(0, 0, sheet.width, sheet.height));
    const qint64 inkOutside =
        nonWhitePixels(sheet, 0, 0, sheet.width, sheet.height) -
        nonWhitePixels(sheet, nearArea.x(), nearArea.y(), nearArea.width(), nearArea.height());
    QCOMPARE(inkOutside, 0);
}

void checkPrintRecord(const SandboxClient& shop, const QString& documentId, const SheetArea& area) {
    const QList<SandboxClient::JournalEntry> posts = shop.journalFor("/wp-json/api/logs");
    QCOMPARE(posts.size(), 1);
    const nlohmann::ordered_json record = nlohmann::ordered_json::parse(posts.first().body.toStdString());
    QCOMPARE(record.at("action").get<std::string>(), std::string("PRINT_SINGLE"));
    QCOMPARE(record.at("document_id").get<std::string>(), documentId.toStdString());
    nlohmann::ordered_json details;
    details["printer"] = area.printer.toStdString();
    details["paper_size"] = "Letter";
    details["width"] = area.width;
    details["height"] = area.height;
    details["landscape"] = area.landscape;
    details["copies"] = 1;
    // Dumps of ordered_json compare key order as well as values, so the details must come in the
    // order built here.
    QCOMPARE(record.at("details").dump(), details.dump());
}

} // namespace TestSupport
