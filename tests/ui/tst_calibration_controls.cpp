// The calibration controls on their own, offscreen, against a print server of
// their own: the label follows printer and paper, "Calibrate printer…" sends
// the uncorrected sheet and opens the dialog, the dialog's factors and warning,
// the check print, Save and Reset.
#include "components/calibration_controls.h"
#include "components/calibration_dialog.h"
#include "cups_test_server.h"
#include "pdf/calibration_sheet.h"
#include "pdf/paper_sizes.h"
#include "printing/calibration_store.h"
#include "printing/printers.h"
#include "test_environment.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using CalibrationMeasurement::Unit;

namespace {

// What a print would apply: the correction stored for the queue's device.
std::optional<ScaleCorrection> storedCorrection(const QString& printer, const QString& paper) {
    // Looks the correction up under the identity Printers::identity gives for the queue and under
    // the paper name, so a queue on another device or another paper size finds nothing here.
    return CalibrationStore::load(Printers::identity(printer), paper);
}

} // namespace

// Each test function builds its own CalibrationControls. The print server starts once for the
// whole case, while settings are replaced around every function, so a correction stored by one
// function is never seen by the next.
class TestCalibrationControls : public QObject {
    Q_OBJECT

    std::unique_ptr<CupsTestServer::OwnServer> m_server;
    // Created in init and dropped in cleanup, so every test function starts with no stored
    // calibrations.
    std::unique_ptr<TestSupport::IsolatedSettings> m_settings;
    // The queue the test server is expected to offer; the status messages checked below name it.
    const QString m_printer = QStringLiteral("LaserJet_4250");

    // Presses "Calibrate printer…" or a dialog's button and returns the job id of the sheet it sent.
    int sheetSentBy(CalibrationControls& controls, const std::function<void()>& press) {
        // Both spies exist before press() runs, so a signal emitted while the button handler is
        // still running is caught too.
        QSignalSpy sent(&controls, &CalibrationControls::sheetPrinted);
        QSignalSpy failed(&controls, &CalibrationControls::sheetFailed);
        press();
        // Waits up to 30 s for either outcome. A timeout or a sheetFailed returns 0, which callers
        // reject with their "> 0" checks.
        if (!QTest::qWaitFor([&] { return !sent.isEmpty() || !failed.isEmpty(); }, 30000) || sent.isEmpty())
            return 0;
        // The job id is the first argument of the first sheetPrinted emission.
        return sent.first().first().toInt();
    }

    QByteArray spooled(int jobId) {
        // A job the server has no document for yields an empty array, so the byte comparison with
        // the expected PDF fails instead of crashing.
        return CupsTestServer::spooledDocument(jobId, m_server->spool()).value_or(QByteArray());
    }

private Q_SLOTS:
    void initTestCase() {
        TestSupport::initApplication();
        m_server = std::make_unique<CupsTestServer::OwnServer>();
        QVERIFY2(m_server->started(), "a print server of its own did not start");
        // Set before any controls exist, so every CUPS call the process makes, including job
        // submission, goes to this server.
        qputenv("CUPS_SERVER", m_server->server().toUtf8());
    }
    void init() { m_settings = std::make_unique<TestSupport::IsolatedSettings>(); }
    void cleanup() { m_settings.reset(); }

    void labelFollowsPrinterAndPaper() {
        CalibrationControls controls;
        controls.show();
        // With no printer there is nothing to calibrate, and neither the label nor Reset is shown.
        QVERIFY(!controls.calibrateButton()->isEnabled()); // no printer yet
        QVERIFY(controls.statusLabel()->isHidden());
        QVERIFY(controls.resetButton()->isHidden());

        // Stored before paper and printer are set, so the first load already finds it.
        CalibrationStore::save(Printers::identity(m_printer), QStringLiteral("A4"), {0.985, 1.012});
        QSignalSpy changed(&controls, &CalibrationControls::correctionChanged);
        controls.setPaperSize(QStringLiteral("A4"));
        // Printer and paper are resolved asynchronously. Each change must finish loading before
        // the next one or before the widgets are read.
        QTRY_VERIFY_WITH_TIMEOUT(!controls.isLoading(), 10000);
        controls.setPrinter(m_printer);
        QTRY_VERIFY_WITH_TIMEOUT(!controls.isLoading(), 10000);
        QVERIFY(controls.calibrateButton()->isEnabled());
        // The stored factors 0.985 and 1.012 appear as percentages with one decimal: 98.5 % and
        // 101.2 %.
        QCOMPARE(controls.statusLabel()->text(), QStringLiteral("Calibrated: across 98.5 %, along 101.2 %"));
        QVERIFY(controls.statusLabel()->isVisible());
        QVERIFY(controls.resetButton()->isVisible());
        // The two calls together give exactly one emission, when the stored correction became the
        // current one.
        QCOMPARE(changed.size(), 1);

        controls.setPaperSize(QStringLiteral("Letter")); // calibrated per paper
        QTRY_VERIFY_WITH_TIMEOUT(!controls.isLoading(), 10000);
        QVERIFY(controls.statusLabel()->isHidden());
        QVERIFY(controls.resetButton()->isHidden());
        controls.setPaperSize(QStringLiteral("A4"));
        QTRY_VERIFY_WITH_TIMEOUT(!controls.isLoading(), 10000);
        controls.setPrinter(QStringLiteral("Filtered_Laser")); // another device
        QTRY_VERIFY_WITH_TIMEOUT(!controls.isLoading(), 10000);
        QVERIFY(controls.statusLabel()->isHidden());
        QCOMPARE(controls.correction(), std::nullopt);
        controls.setPrinter(QString());
        QTRY_VERIFY_WITH_TIMEOUT(!controls.isLoading(), 10000);
        QVERIFY(!controls.calibrateButton()->isEnabled());
        // The four emissions are: the correction arrived (1), went on Letter (2), came back on A4
        // (3), and went on the other device (4). Clearing the printer while no correction is
        // current adds none.
        QCOMPARE(changed.size(), 4);
    }

    // The whole round: sheet, measurements, check print, Save, Reset.
    void calibrateSaveAndReset() {
        CalibrationControls controls;
        controls.show();
        controls.setPaperSize(QStringLiteral("A4"));
        QTRY_VERIFY_WITH_TIMEOUT(!controls.isLoading(), 10000);
        controls.setPrinter(m_printer);
        QTRY_VERIFY_WITH_TIMEOUT(!controls.isLoading(), 10000);
        // A correction stored already must not touch the sheet that measures the printer.
        CalibrationStore::save(Printers::identity(m_printer), QStringLiteral("A4"), {0.9, 1.1});
        controls.refresh();
        QTRY_VERIFY_WITH_TIMEOUT(!controls.isLoading(), 10000);
        QSignalSpy messages(&controls, &CalibrationControls::message);

        const int sheetJob = sheetSentBy(controls, [&] { controls.calibrateButton()->click(); });
        QVERIFY(sheetJob > 0);
        const PaperSize a4 = *findPaperSize(QStringLiteral("A4"));
        // The expected sheet is built independently from the paper, the queue name and today's
        // date. The spooled job must match it byte for byte.
        const QByteArray sheet = CalibrationSheet::build(a4, {m_printer, QDate::currentDate()});
        QCOMPARE(spooled(sheetJob), sheet);
        QVERIFY(messages.size() >= 1);
        QCOMPARE(messages.last().first().toString(),
                 QStringLiteral("Calibration sheet sent to LaserJet_4250."));

        CalibrationDialog* dialog = controls.dialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->factorsText(), QStringLiteral("Across 100.0 %, along 100.0 %")); // starts at nominal
        // Lengths this far from the later ones trip the warning about scaling left on in the
        // printer's settings.
        dialog->setMeasured(180.0, 266.0, Unit::Millimetres);
        QVERIFY2(dialog->warningText().contains(
                     QStringLiteral("scaling is probably still on in the printer's own settings")),
                 qPrintable(dialog->warningText()));
        dialog->setMeasured(191.5, 279.0, Unit::Millimetres);
        // Once realistic measurements are entered, the warning disappears entirely.
        QCOMPARE(dialog->factorsText(), QStringLiteral("Across 99.2 %, along 100.4 %"));
        QCOMPARE(dialog->warningText(), QString());
        // Another unit keeps what was entered.
        dialog->unitChoice()->setCurrentIndex(1);
        QCOMPARE(dialog->unit(), Unit::Inches);
        // The field shows the same length in inches, 191.5 / 25.4 ≈ 7.539. The 0.001 margin allows
        // for rounding of the displayed value.
        QVERIFY(std::abs(dialog->acrossField()->value() - 191.5 / 25.4) < 0.001);
        QCOMPARE(dialog->factorsText(), QStringLiteral("Across 99.2 %, along 100.4 %"));
        // Typed in inches: 7.5 in is 190.5 mm.
        dialog->acrossField()->setValue(7.5);
        // Only the across factor moves: a measurement 1 mm shorter raises it from 99.2 % to 99.7
        // %. A smaller measured length therefore gives a larger factor.
        QCOMPARE(dialog->factorsText(), QStringLiteral("Across 99.7 %, along 100.4 %"));
        // Captured before Save, so the stored value, the controls' value and the check print can
        // all be compared with exactly what the dialog computed.
        const std::optional<ScaleCorrection> entered = dialog->correction();
        QVERIFY(entered);

        const int checkJob = sheetSentBy(controls, [&] { dialog->checkPrintButton()->click(); });
        QVERIFY(checkJob > 0);
        // The check print is the uncorrected sheet with the entered correction applied, not the
        // correction stored before.
        QCOMPARE(spooled(checkJob), PdfEngine::applyScaleCorrection(sheet, *entered));
        QCOMPARE(messages.last().first().toString(), QStringLiteral("Check sheet sent to LaserJet_4250."));

        QSignalSpy changed(&controls, &CalibrationControls::correctionChanged);
        dialog->saveButton()->click();
        // Save closes the dialog. The controls report no dialog once it has gone.
        QVERIFY(QTest::qWaitFor([&] { return controls.dialog() == nullptr; }, 5000));
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, 10000);
        // The controls and the store both hold the value the dialog computed, not the 0.9/1.1
        // stored earlier.
        QCOMPARE(controls.correction(), entered);
        QCOMPARE(storedCorrection(m_printer, QStringLiteral("A4")), entered);
        QCOMPARE(controls.statusLabel()->text(), QStringLiteral("Calibrated: across 99.7 %, along 100.4 %"));

        controls.resetButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 2, 10000); // the identity is asked off the window's thread
        // Reset removes the entry for this device and paper rather than storing a nominal
        // correction.
        QCOMPARE(storedCorrection(m_printer, QStringLiteral("A4")), std::nullopt);
        QVERIFY(controls.statusLabel()->isHidden());
        QVERIFY(controls.resetButton()->isHidden());
        QCOMPARE(messages.last().first().toString(),
                 QStringLiteral("Calibration reset for LaserJet_4250 (A4)."));
    }

    void cancelStoresNothing() {
        CalibrationControls controls;
        controls.setPaperSize(QStringLiteral("Letter"));
        QTRY_VERIFY_WITH_TIMEOUT(!controls.isLoading(), 10000);
        controls.setPrinter(m_printer);
        QTRY_VERIFY_WITH_TIMEOUT(!controls.isLoading(), 10000);
        // calibrate() is called directly; these controls are never shown.
        QVERIFY(sheetSentBy(controls, [&] { controls.calibrate(); }) > 0);
        QVERIFY(controls.dialog());
        controls.dialog()->setMeasured(191.5, 279.0, Unit::Millimetres);
        // Rejecting after entering measurements must store nothing, and the label stays hidden.
        controls.dialog()->reject();
        QVERIFY(QTest::qWaitFor([&] { return controls.dialog() == nullptr; }, 5000));
        QCOMPARE(storedCorrection(m_printer, QStringLiteral("Letter")), std::nullopt);
        QVERIFY(controls.statusLabel()->isHidden());
    }

    void sheetThatCannotBeSentIsReported() {
        CalibrationControls controls;
        controls.setPaperSize(QStringLiteral("A4"));
        QTRY_VERIFY_WITH_TIMEOUT(!controls.isLoading(), 10000);
        // The test server has no such queue, so sending the sheet fails.
        controls.setPrinter(QStringLiteral("No_Such_Queue"));
        QTRY_VERIFY_WITH_TIMEOUT(!controls.isLoading(), 10000);
        QSignalSpy failed(&controls, &CalibrationControls::sheetFailed);
        QSignalSpy messages(&controls, &CalibrationControls::message);
        controls.calibrate();
        QVERIFY(QTest::qWaitFor([&] { return !failed.isEmpty(); }, 30000));
        // The failure reaches the user through message with this prefix.
        QVERIFY(messages.last().first().toString().startsWith(QStringLiteral("Error during printing: ")));
        // A dialog, if one opened despite the failure, is closed so it does not outlive the
        // controls.
        if (controls.dialog())
            controls.dialog()->reject();
    }
};

QTEST_MAIN(TestCalibrationControls)
#include "tst_calibration_controls.moc"
