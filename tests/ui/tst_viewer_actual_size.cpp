/*
 * Checks, on the offscreen platform, that the viewer's actual-size zoom draws a known PDF at its
 * physical size, and that the screen-size check dialog measures, stores and applies that size.
 * Each test opens a fresh viewer through open(), which reuses one mark PDF and keeps the shown
 * root in m_root until cleanup() drops it. Tests that save calibrations with
 * ScreenCalibrationStore hold a TestSupport::IsolatedSettings while they do. Sizes are measured by
 * grabbing the view's viewport and finding its dark pixels with darkBounds, in device pixels. The
 * expected size is four inches times the stored logical pixels per inch times the device pixel
 * ratio. The dialog tests drive its outline, reference and ruler controls by keyboard and mouse,
 * then read the result back from the dialog's check and from the store.
 */
#include "components/screen_identity_of.h"
#include "display/screen_calibration_store.h"
#include "mark_pdf.h"
#include "pdf_fixture.h"
#include "screen_harness.h"
#include "tavrel_velquist.h"
#include "test_environment.h"
#include "viewer/pdf_preview_page.h"
#include "viewer/screen_size_check_dialog.h"
#include "viewer/viewer_pdf_view.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <cmath>

namespace {

// The 85.60 mm card width in inches, about 3.370; a check's span in logical pixels divided by this
// gives logical pixels per inch. For example, 90 px/in gives a span of about 303.3.
constexpr double cardInches = 85.60 / 25.4;

// The extent of the pixels darker than mid-grey, in the image's own (device) pixels.
QRect darkBounds(const QImage& image) {
    // The bounds start inverted, with right at -1 as the "nothing found" marker, so the first dark
    // pixel sets all four edges.
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        // Each scan line is read as QRgb values, so the image must use a 32-bit pixel format.
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // qGray at 128 or more counts as light; only darker pixels widen the bounds.
            if (qGray(line[x]) >= 128)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // QRect(QPoint, QPoint) includes both corners, so dark columns 10 to 13 give a width of 4. An
    // image with no dark pixel gives a null QRect of width 0, which fails every size comparison.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Each run has its own primary-screen ratio; rows for other ratios are skipped when it doesn't
// match.
double screenRatio() {
    return QGuiApplication::primaryScreen()->devicePixelRatio();
}

} // namespace

// Actual size in the viewer, offscreen. The program runs once per device pixel
// ratio (QT_SCALE_FACTOR, see tests/CMakeLists.txt); the size table's rows for
// other ratios are left to those runs.
class TestViewerActualSize : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_files;
    // Owns the root that showViewer returns. Assigning a new one in open() destroys the previous
    // viewer, and cleanup() destroys the last one.
    std::unique_ptr<TavrelVelquist> m_root;

    // A 6-inch square page with a black 4-inch square an inch from its top-left corner.
    QString markPdf() {
        // Written only once per run. Later calls find the file and reuse it, so every viewer shows
        // the same document.
        const QString path = m_files.filePath(QStringLiteral("mark.pdf"));
        // In points at 72 per inch: a 432 pt page is 6 in, the offset of 72 is 1 in, and the 288
        // pt mark is 4 in.
        if (!QFile::exists(path) &&
            !PdfFixture::writeFile(path, PdfFixture::makeMarkPage(432, 432, 72, 72, 288)))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    PdfPreviewPage* open() {
        // The page pointer comes with the root now held in m_root, so it stays usable only until
        // the next open() or cleanup().
        TestSupport::ShownViewer shown = TestSupport::showViewer(markPdf(), QStringLiteral("7"));
        m_root = std::move(shown.root);
        return shown.page;
    }

    static ScreenIdentity screenOf(PdfPreviewPage* page) { return screenIdentityOf(page->screen()); }

    // Clicks the page's check button and looks the dialog up among the page's children. Returns
    // nullptr when no dialog exists or when it is never exposed, and callers QVERIFY that result.
    static ScreenSizeCheckDialog* openCheck(PdfPreviewPage* page) {
        page->checkScreenSizeButton()->click();
        auto* dialog = page->findChild<ScreenSizeCheckDialog*>();
        if (dialog && !QTest::qWaitForWindowExposed(dialog))
            return nullptr;
        return dialog;
    }

    // The tests expect the actual-size zoom to be the stored logical pixels per inch divided by
    // this value.
    static double layoutDpi() { return ViewerPdfView::screenResolution() * 72; }

    // The mark as the view shows it once drawn, in device pixels.
    static QRect shownMark(PdfPreviewPage* page) {
        ViewerPdfView* view = page->pdfView();
        // Waits first until the view has taken the state's zoom, then until page 1 has been
        // rendered at it. Grabbing any earlier could measure the mark at the old zoom or not find
        // it at all.
        if (!QTest::qWaitFor([&] { return view->zoomFactor() == page->state()->_zoomLevel; }, 5000) ||
            !QTest::qWaitFor([&] { return view->renderedPages().contains(1); }, 10000))
            return {};
        // The grab keeps the widget's device pixel ratio, so darkBounds measures device pixels and
        // not logical ones.
        return darkBounds(view->viewport()->grab().toImage());
    }

    static QString sizeText(const QRect& mark, double expected) {
        return QStringLiteral("%1 x %2 device px, expected %3")
            .arg(mark.width())
            .arg(mark.height())
            .arg(expected);
    }

private Q_SLOTS:
    void initTestCase() {
        // HOME is redirected before the application starts up, so anything read from the home
        // directory comes from the empty temporary directory.
        qputenv("HOME", m_home.path().toUtf8());
        TestSupport::initApplication();
    }

    // Drops each test's viewer, so the next test's open() starts with no window left over.
    void cleanup() { m_root.reset(); }

    void fourInchMarkIsTrueSize_data() {
        QTest::addColumn<double>("ratio");
        // A value of 0 means no calibration is stored, and the row relies on the size the platform
        // reports.
        QTest::addColumn<double>("pixelsPerInch"); // stored: logical px/in at that ratio; 0: none stored
        QTest::newRow("ratio 1") << 1.0 << 110.0;
        QTest::newRow("ratio 1.5") << 1.5 << 90.0;
        QTest::newRow("ratio 2") << 2.0 << 75.0;
        QTest::newRow("ratio 1, as reported") << 1.0 << 0.0;
        QTest::newRow("ratio 1.5, as reported") << 1.5 << 0.0;
        QTest::newRow("ratio 2, as reported") << 2.0 << 0.0;
    }
    void fourInchMarkIsTrueSize() {
        QFETCH(double, ratio);
        QFETCH(double, pixelsPerInch);
        // Rows whose ratio differs from this run's screen are skipped; the 1e-9 tolerance absorbs
        // floating-point noise in ratios such as 1.5.
        if (std::abs(screenRatio() - ratio) > 1e-9)
            QSKIP("measured in the run whose QT_SCALE_FACTOR gives this ratio");
        TestSupport::IsolatedSettings settings;
        if (pixelsPerInch > 0) {
            // checked gives nothing for a value it refuses. QVERIFY stops the row there, before
            // the store is written.
            const std::optional<ScreenCalibration> stored = ScreenCalibration::checked(pixelsPerInch, ratio);
            QVERIFY(stored);
            ScreenCalibrationStore::save(screenIdentityOf(QGuiApplication::primaryScreen()), *stored);
        } else {
            // The offscreen screen says 100 device px/in (Qt gives it in logical pixels).
            pixelsPerInch = 100 / ratio;
            QVERIFY(std::abs(QGuiApplication::primaryScreen()->physicalDotsPerInch() - pixelsPerInch) < 0.1);
        }

        PdfPreviewPage* page = open();
        QVERIFY(page);
        // The expected size multiplies by this ratio, so the view must really draw at it.
        QCOMPARE(page->pdfView()->devicePixelRatioF(), ratio);
        // Ctrl+1, as a user presses it in the viewer.
        QTest::keyClick(page, Qt::Key_1, Qt::ControlModifier);
        QVERIFY(page->state()->isActualSize());
        QVERIFY(page->actualSizeButton()->isChecked());
        const QRect mark = shownMark(page);
        // For example, the ratio 1.5 row with 90 stored gives 4 × 90 × 1.5 = 540 device px. The ±1
        // below allows for the mark's edges rounding to whole pixels.
        const double expected = 4 * pixelsPerInch * ratio; // device pixels
        QVERIFY2(std::abs(mark.width() - expected) <= 1, qPrintable(sizeText(mark, expected)));
        QVERIFY2(std::abs(mark.height() - expected) <= 1, qPrintable(sizeText(mark, expected)));
    }

    // Two screens of their own sizes and ratios (the offscreen platform's
    // two-screen configuration, see tests/CMakeLists.txt).
    void followsTheWindowToAnotherScreen() {
        const QList<QScreen*> screens = QGuiApplication::screens();
        if (screens.size() < 2)
            QSKIP("runs with two screens");
        QScreen* desk = screens.at(0);
        QScreen* laptop = screens.at(1);
        // The ratios must differ so that moving the window changes both the stored density and the
        // device pixels per logical pixel.
        QVERIFY(desk->devicePixelRatio() != laptop->devicePixelRatio());
        TestSupport::IsolatedSettings settings;
        ScreenCalibrationStore::save(screenIdentityOf(desk),
                                     *ScreenCalibration::checked(110, desk->devicePixelRatio()));
        ScreenCalibrationStore::save(screenIdentityOf(laptop),
                                     *ScreenCalibration::checked(90, laptop->devicePixelRatio()));
        PdfPreviewPage* page = open();
        QVERIFY(page);
        QCOMPARE(page->screen(), desk);
        QTest::keyClick(page, Qt::Key_1, Qt::ControlModifier);
        QRect mark = shownMark(page);
        double expected = 4 * 110 * desk->devicePixelRatio();
        QVERIFY2(std::abs(mark.width() - expected) <= 1, qPrintable(sizeText(mark, expected)));

        // Moves the window to the other screen. The page learns of the move through events, hence
        // the QTRY waits that follow.
        m_root->windowHandle()->setScreen(laptop);
        QTRY_COMPARE(page->screen(), laptop);
        QVERIFY(page->state()->isActualSize());
        // The zoom follows the new screen's stored density alone: 90 divided by layoutDpi,
        // whatever the laptop's ratio.
        QVERIFY(std::abs(page->state()->_zoomLevel - 90 / layoutDpi()) < 1e-9);
        // shownMark's grab would measure at the old ratio until the view takes the new one.
        QTRY_COMPARE(page->pdfView()->devicePixelRatioF(), laptop->devicePixelRatio());
        mark = shownMark(page);
        expected = 4 * 90 * laptop->devicePixelRatio();
        QVERIFY2(std::abs(mark.width() - expected) <= 1, qPrintable(sizeText(mark, expected)));
        QVERIFY2(std::abs(mark.height() - expected) <= 1, qPrintable(sizeText(mark, expected)));

        // The check opens for the screen the window is on.
        ScreenSizeCheckDialog* dialog = openCheck(page);
        QVERIFY(dialog);
        QCOMPARE(dialog->check()->screen(), screenIdentityOf(laptop));
        // The dialog opens at the laptop's stored 90 px/in, so its card outline spans 90 × 3.370 ≈
        // 303.3 logical px.
        QVERIFY(std::abs(dialog->check()->span() - 90 * cardInches) < 1e-9);
        dialog->reject();
    }

    // The screen changing under the viewer (another resolution or scale: Qt
    // says so with the screen's signals) is read again: a check stored for it
    // as it is now counts at once. The offscreen platform cannot change a
    // screen, so its signals are sent as Qt sends them.
    void followsTheScreensChanges_data() {
        QTest::addColumn<QString>("signal");
        QTest::newRow("geometry") << QStringLiteral("geometry");
        QTest::newRow("physical size") << QStringLiteral("physical");
        QTest::newRow("logical DPI") << QStringLiteral("logical");
    }

    void followsTheScreensChanges() {
        QFETCH(QString, signal);
        TestSupport::IsolatedSettings settings;
        PdfPreviewPage* page = open();
        QVERIFY(page);
        QTest::keyClick(page, Qt::Key_1, Qt::ControlModifier);
        QVERIFY(page->state()->isActualSize());
        // Makes sure 130 px/in isn't already the zoom in use, so the later check can only pass if
        // the signal made the page read the store again.
        QVERIFY(std::abs(page->state()->_zoomLevel - 130.0 / layoutDpi()) > 1e-3);
        QScreen* screen = page->screen();
        // Saved after the viewer is open, so nothing but the emitted signal can make the page pick
        // it up.
        ScreenCalibrationStore::save(screenOf(page), *ScreenCalibration::checked(130, screenRatio()));
        // Each row emits a single screen signal, with the screen's current value as its argument.
        if (signal == QLatin1String("geometry"))
            Q_EMIT screen->geometryChanged(screen->geometry());
        else if (signal == QLatin1String("physical"))
            Q_EMIT screen->physicalDotsPerInchChanged(screen->physicalDotsPerInch());
        else
            Q_EMIT screen->logicalDotsPerInchChanged(screen->logicalDotsPerInch());
        QVERIFY(page->state()->isActualSize());
        QVERIFY2(std::abs(page->state()->_zoomLevel - 130.0 / layoutDpi()) < 1e-9,
                 qPrintable(QString::number(page->state()->_zoomLevel)));
    }

    void actualSizeKeysAndLabel() {
        TestSupport::IsolatedSettings settings;
        PdfPreviewPage* page = open();
        QVERIFY(page);
        ScreenCalibrationStore::save(screenOf(page), *ScreenCalibration::checked(120, screenRatio()));
        // The stored size counts from the next screen change; a new viewer reads it now.
        page = open();
        QVERIFY(page);
        const double zoom = 120.0 / layoutDpi();
        QTest::keyClick(page, Qt::Key_1, Qt::ControlModifier);
        QVERIFY(std::abs(page->state()->_zoomLevel - zoom) < 1e-9);
        // The label rounds to a whole percent, so a zoom of 1.254 reads "125%".
        QCOMPARE(page->zoomLabel()->text(), QString::number(std::lround(zoom * 100)) + QLatin1Char('%'));
        QCOMPARE(page->zoomLabel()->accessibleName(),
                 QStringLiteral("Zoom: Actual size, ") + page->zoomLabel()->text());
        QVERIFY(page->actualSizeButton()->isChecked());
        // Zoom in goes to the next usual step; Ctrl+0 is 100 % again.
        QTest::keyClick(page, Qt::Key_Equal, Qt::ControlModifier);
        // Zoom in goes to the next multiple of 0.25 above the current zoom: 1.254 gives
        // floor(5.016) × 0.25 + 0.25 = 1.5. The 1e-9 keeps an exact step such as 1.25 from
        // rounding down to 4.999…, so it also goes to 1.5.
        QCOMPARE(page->state()->_zoomLevel, std::floor(zoom / 0.25 + 1e-9) * 0.25 + 0.25);
        QVERIFY(!page->actualSizeButton()->isChecked());
        // Clicking the button restores actual size after zooming away from it.
        QTest::mouseClick(page->actualSizeButton(), Qt::LeftButton);
        QVERIFY(page->state()->isActualSize());
        QTest::keyClick(page, Qt::Key_0, Qt::ControlModifier);
        // Ctrl+0 sets 100 %, which is a plain zoom level and not actual size, even when the two
        // happen to be close.
        QCOMPARE(page->state()->_zoomLevel, 1.0);
        QVERIFY(!page->state()->isActualSize());
        QCOMPARE(page->zoomLabel()->text(), QStringLiteral("100%"));
    }

    void controlsAreNamed_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::newRow("actual size") << "actualSize"
                                     << "Actual size";
        QTest::newRow("check screen size") << "checkScreenSize"
                                           << "Check screen size";
        QTest::newRow("outline") << "outline"
                                 << "Outline to match";
        QTest::newRow("card or ruler") << "reference"
                                       << "Check with";
        QTest::newRow("ruler length") << "rulerLength"
                                      << "Ruler length";
        QTest::newRow("ruler unit") << "rulerUnit"
                                    << "Ruler length unit";
        QTest::newRow("save") << "save"
                              << "Save screen size";
    }
    void controlsAreNamed() {
        QFETCH(QString, control);
        QFETCH(QString, name);
        TestSupport::IsolatedSettings settings;
        PdfPreviewPage* page = open();
        QVERIFY(page);
        ScreenSizeCheckDialog* dialog = openCheck(page);
        QVERIFY(dialog);
        // Maps each row's key to the live widget; value() gives nullptr for an unknown key, which
        // the next QVERIFY catches.
        const QMap<QString, QWidget*> controls{{"actualSize", page->actualSizeButton()},
                                               {"checkScreenSize", page->checkScreenSizeButton()},
                                               {"outline", dialog->outlineArea()},
                                               {"reference", dialog->referenceChoice()},
                                               {"rulerLength", dialog->rulerLengthField()},
                                               {"rulerUnit", dialog->rulerUnitChoice()},
                                               {"save", dialog->saveButton()}};
        QWidget* widget = controls.value(control);
        QVERIFY(widget);
        QCOMPARE(widget->accessibleName(), name);
        // Each control must be reachable with Tab, so checking the screen size doesn't need a
        // mouse.
        QVERIFY(widget->focusPolicy() & Qt::TabFocus);
        // Tool buttons must also have a tool tip.
        if (qobject_cast<QToolButton*>(widget))
            QVERIFY(!widget->toolTip().isEmpty());
    }

    void checkFromTheKeyboardAndSave() {
        TestSupport::IsolatedSettings settings;
        PdfPreviewPage* page = open();
        QVERIFY(page);
        ScreenSizeCheckDialog* dialog = openCheck(page);
        QVERIFY(dialog);
        // The dialog opens with focus on the outline, so the arrow keys below act at once without
        // a click.
        QCOMPARE(QApplication::focusWidget(), dialog->outlineArea());
        const double ratio = dialog->check()->devicePixelRatio();
        QCOMPARE(ratio, screenRatio());
        const double start = dialog->check()->span();
        // Three steps out, one step of ten out, one step in: twelve device pixels.
        QTest::keyClick(dialog->outlineArea(), Qt::Key_Right);
        QTest::keyClick(dialog->outlineArea(), Qt::Key_Right);
        QTest::keyClick(dialog->outlineArea(), Qt::Key_Right);
        QTest::keyClick(dialog->outlineArea(), Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(dialog->outlineArea(), Qt::Key_Left);
        const double span = dialog->check()->span();
        // Each arrow press moves the outline one device pixel and Shift+arrow moves it ten: 1 + 1
        // + 1 + 10 − 1 = 12. The span is in logical pixels, so the difference is multiplied by the
        // ratio.
        QVERIFY(std::abs((span - start) * ratio - 12) < 1e-9);
        const double pixelsPerInch = span / cardInches;
        // The readout shows the span converted to pixels per inch, with one decimal.
        QCOMPARE(dialog->readoutLabel()->text(),
                 QString::number(pixelsPerInch, 'f', 1) + QStringLiteral(" pixels per inch"));

        // QPointer becomes null when the dialog is destroyed, so the wait below checks that Return
        // closed and deleted it.
        QPointer<ScreenSizeCheckDialog> watched(dialog);
        QTest::keyClick(dialog->outlineArea(), Qt::Key_Return);
        QTRY_VERIFY(!watched);
        const std::optional<ScreenCalibration> stored = ScreenCalibrationStore::load(screenOf(page));
        QVERIFY(stored);
        // The store keeps the checked value in logical pixels per inch, the same span / cardInches
        // the readout showed.
        QVERIFY(std::abs(stored->logicalPixelsPerInch() - pixelsPerInch) < 1e-9);
        // The viewer shows the pages at the size just checked.
        QVERIFY(page->state()->isActualSize());
        QVERIFY(std::abs(page->state()->_zoomLevel - pixelsPerInch / layoutDpi()) < 1e-9);
    }

    void escapeKeepsTheOldSize() {
        TestSupport::IsolatedSettings settings;
        PdfPreviewPage* page = open();
        QVERIFY(page);
        // Known stored value: the dialog should open with its outline at 101 × 3.370 ≈ 340.4
        // logical px.
        const ScreenCalibration before = *ScreenCalibration::checked(101, screenRatio());
        ScreenCalibrationStore::save(screenOf(page), before);
        ScreenSizeCheckDialog* dialog = openCheck(page);
        QVERIFY(dialog);
        QVERIFY(std::abs(dialog->check()->span() - 101 * cardInches) < 1e-9); // drawn at the stored size
        // Twenty Shift+Right presses move the outline 200 device px away from the stored size, so
        // that Escape has a change to throw away.
        for (int i = 0; i < 20; ++i)
            QTest::keyClick(dialog->outlineArea(), Qt::Key_Right, Qt::ShiftModifier);
        QPointer<ScreenSizeCheckDialog> watched(dialog);
        QTest::keyClick(dialog->outlineArea(), Qt::Key_Escape);
        QTRY_VERIFY(!watched);
        // Comparing with the saved value shows that the moved outline was never stored.
        QCOMPARE(ScreenCalibrationStore::load(screenOf(page)), before);
        // Escape also leaves the zoom alone: the page stays at the 100 % it opened with, and not
        // at actual size.
        QVERIFY(!page->state()->isActualSize());
        QCOMPARE(page->state()->_zoomLevel, 1.0);
    }

    void anOutlineNoScreenShowsCannotBeSaved() {
        TestSupport::IsolatedSettings settings;
        PdfPreviewPage* page = open();
        QVERIFY(page);
        ScreenSizeCheckDialog* dialog = openCheck(page);
        QVERIFY(dialog);
        // Dragged almost to its left edge: a few pixels for a whole card.
        QWidget* outline = dialog->outlineArea();
        // Dragging from x = 200 to x = 30 shrinks the card outline to under 10 logical px, a
        // density no screen can have.
        QTest::mousePress(outline, Qt::LeftButton, {}, QPoint(200, outline->height() / 2));
        QTest::mouseMove(outline, QPoint(30, outline->height() / 2));
        QTest::mouseRelease(outline, Qt::LeftButton, {}, QPoint(30, outline->height() / 2));
        QVERIFY(dialog->check()->span() < 10);
        QVERIFY(!dialog->saveButton()->isEnabled());
        QVERIFY(dialog->messageLabel()->isVisible());
        QCOMPARE(
            dialog->messageLabel()->text(),
            QStringLiteral("The outline is too short for any screen: drag its edge out until it matches."));
        // Return with the save button disabled must not close the dialog. processEvents lets
        // anything it queued run before the checks.
        QTest::keyClick(outline, Qt::Key_Return); // handled at once: nothing is left to wait for
        QCoreApplication::processEvents();
        QVERIFY(dialog->isVisible());
        QVERIFY(!ScreenCalibrationStore::load(screenOf(page)));
        dialog->reject();
    }

    void rulerFromTheKeyboard() {
        TestSupport::IsolatedSettings settings;
        PdfPreviewPage* page = open();
        QVERIFY(page);
        ScreenSizeCheckDialog* dialog = openCheck(page);
        QVERIFY(dialog);
        // The density the dialog started with; the ruler spans below follow from it.
        const double pixelsPerInch = dialog->check()->span() / cardInches;
        QVERIFY(!dialog->rulerLengthField()->isVisible());
        // Down moves the reference combo from card to ruler, and that reveals the length field.
        QTest::keyClick(dialog->referenceChoice(), Qt::Key_Down);
        QCOMPARE(dialog->check()->reference(), ScreenSizeCheck::Reference::Ruler);
        QVERIFY(dialog->rulerLengthField()->isVisible());
        dialog->rulerLengthField()->selectAll();
        QTest::keyClicks(dialog->rulerLengthField(), QStringLiteral("5"));
        // A 5 cm ruler at 100 px/in would span 100 × 5 / 2.54 ≈ 196.9 logical px.
        QVERIFY(std::abs(dialog->check()->span() - pixelsPerInch * 5 / 2.54) < 1e-9);
        // The next unit is inches, so the same 5 now spans 5 × the density.
        QTest::keyClick(dialog->rulerUnitChoice(), Qt::Key_Down); // inches
        QVERIFY(std::abs(dialog->check()->span() - pixelsPerInch * 5) < 1e-9);
        dialog->rulerLengthField()->selectAll();
        // Text that isn't a number disables saving and shows the message below.
        QTest::keyClicks(dialog->rulerLengthField(), QStringLiteral("x"));
        QVERIFY(!dialog->saveButton()->isEnabled());
        QCOMPARE(dialog->messageLabel()->text(),
                 QStringLiteral("Enter the ruler length, a number greater than 0."));
        dialog->reject();
    }
};

// Provides main(), which runs every private slot of the class as a test, with data rows for slots
// that have a _data function.
QTEST_MAIN(TestViewerActualSize)
#include "tst_viewer_actual_size.moc"
