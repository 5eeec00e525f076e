// The print server goes away after the screen has listed its printers: Print
// reports CUPS's own text and can be pressed again.
#include "components/message_bar.h"
#include "components/primary_button.h"
#include "cups_test_server.h"
#include "pdf_fixture.h"
#include "printing/print_preview_page.h"
#include "test_environment.h"

#include <QComboBox>
#include <QTemporaryDir>
#include <QTest>

class TestPrintPreviewServerStopped : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Owned server that the test can stop partway through; it is created once for the whole case
    // in initTestCase.
    std::unique_ptr<CupsTestServer::OwnServer> m_server;

private slots:
    void initTestCase() {
        TestSupport::initApplication();
        m_server = std::make_unique<CupsTestServer::OwnServer>();
        // If the server did not start, QVERIFY returns from initTestCase and the test slots do not
        // run.
        QVERIFY(m_server->started());
        // Before libcups is first used on any thread of this program.
        qputenv("CUPS_SERVER", m_server->server().toUtf8());
    }

    void printAfterTheServerStopped() {
        const QString file = m_dir.filePath(QStringLiteral("page.pdf"));
        QVERIFY(PdfFixture::writeFile(file, PdfFixture::makePdf({PdfFixture::PageRecipe::sized(612, 792)})));
        PrintPreviewPage page(file, QStringLiteral("doc-7"));
        page.resize(1000, 700);
        page.show();
        // The printer list has to finish loading before the combo box is read; QTRY keeps
        // processing events while it polls, for up to 30 s.
        QTRY_VERIFY_WITH_TIMEOUT(!page.state()->_isLoadingPrinters, 30000); // asked off the window's thread
        QCOMPARE(page.printerBox()->currentText(), QStringLiteral("Filtered_Laser"));
        page.printerBox()->setCurrentIndex(page.printerBox()->findText(QStringLiteral("LaserJet_4250")));
        // setCurrentIndex alone does not emit activated, so the signal is emitted by hand to make
        // the page treat LaserJet_4250 as the user's choice.
        emit page.printerBox()->activated(page.printerBox()->currentIndex());
        QCOMPARE(page.state()->_selectedPrinter->name, QStringLiteral("LaserJet_4250"));

        // The server is stopped only after a printer is selected, so the failure can only come
        // from the print request.
        m_server->stop();
        // The capture is created after the stop and before the click, so it covers the print
        // attempt.
        TestSupport::DiagnosticCapture console;
        QVERIFY(page.printButton()->isClickable());
        page.printButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!page.state()->_isPrinting, 30000);
        const QString bar = MessageBar::current(&page)->text();
        // The bar must hold the prefix followed by some non-empty text; on failure the bar's text
        // is printed.
        QVERIFY2(bar.startsWith(QStringLiteral("Error during printing: ")) &&
                     bar.size() > QStringLiteral("Error during printing: ").size(),
                 qPrintable(bar));
        // The bar carries exactly what the console reports as CUPS's text.
        const QString text = bar.mid(QStringLiteral("Error during printing: ").size());
        // The console line uses the upper-case "ERROR" prefix while the bar uses "Error"; the text
        // after the prefix must match exactly.
        QVERIFY2(console.lines().contains(QStringLiteral("ERROR during printing: ") + text),
                 qPrintable(console.lines().join('\n')));
        QVERIFY2(text.endsWith(QStringLiteral(" (the printing service cannot be reached)")),
                 qPrintable(text));
        // After the failure the button is clickable again with its normal label, and no success
        // line was logged.
        QVERIFY(page.printButton()->isClickable());
        QCOMPARE(page.printButton()->label(), QStringLiteral("Print"));
        QVERIFY(!console.contains(QStringLiteral("Print job sent!")));
    }
};

QTEST_MAIN(TestPrintPreviewServerStopped)
#include "tst_print_preview_server_stopped.moc"
