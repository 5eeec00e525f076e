// The single-page print screen's calibration controls and "Print on several
// sheets", offscreen, against a print server of its own: the controls follow
// printer and paper, the switch lifts the paper bound of the area and shows
// the sheets the tiled print will use, and turning it off restores the bound.
#include "components/app_theme.h"
#include "components/calibration_controls.h"
#include "components/calibration_dialog.h" // calibration_controls.h returns it through a QPointer
#include "components/message_bar.h"
#include "components/primary_button.h"
#include "components/tile_grid_overlay.h"
#include "components/tile_options_panel.h"
#include "cups_test_server.h"
#include "navigation/window_service.h"
#include "pdf/paper_sizes.h"
#include "pdf_fixture.h"
#include "printing/calibration_store.h"
#include "printing/print_preview_page.h"
#include "printing/printers.h"
#include "test_environment.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Milliseconds allowed to every polled wait in these tests: page size, printer list, printer
// margins and a settled rendering.
constexpr int timeout = 20000;

// Picks the entry by its shown text and emits activated by hand, since setCurrentIndex alone emits
// currentIndexChanged but not activated, the signal Qt sends only for a user's choice. A missing
// entry fails the QVERIFY2, which returns from this helper only, so the calling test goes on and
// fails on a later check.
void choose(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// Focusing and selecting everything first makes insert replace the whole text, as typing over a
// selection would, instead of appending to the old value.
void type(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    field->insert(text);
}

// The widget's rectangle in `ancestor`'s coordinates.
QRect placed(const QWidget* widget, const QWidget* ancestor) {
    // mapTo needs `ancestor` to be an ancestor of `widget`; the size is kept and only the origin
    // moves.
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

} // namespace

class TestPrintPreviewOptions : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Started once in initTestCase and kept for the whole run; CUPS_SERVER points every later
    // print lookup at it.
    std::unique_ptr<CupsTestServer::OwnServer> m_server;
    // Made anew in init and dropped in cleanup, so each test function, and each data row, gets a
    // fresh instance.
    std::unique_ptr<TestSupport::IsolatedSettings> m_settings;

    // One file per page size, named after it (612 by 792 gives "page-612x792.pdf"), written on
    // first use and reused while the temporary directory lives.
    QString pageFile(double widthPt, double heightPt) {
        const QString path = m_dir.filePath(QStringLiteral("page-%1x%2.pdf").arg(widthPt).arg(heightPt));
        if (!QFileInfo::exists(path))
            PdfFixture::writeFile(path,
                                  PdfFixture::makePdf({PdfFixture::PageRecipe::sized(widthPt, heightPt)}));
        return path;
    }

    // Shows the screen for document "doc-7" and waits for the page size and then the printer list.
    // A timeout only warns, so a screen still loading is returned and the caller's own checks are
    // what fail.
    std::unique_ptr<PrintPreviewPage> open(const QString& file, QSize size = QSize(1000, 700)) {
        auto page = std::make_unique<PrintPreviewPage>(file, QStringLiteral("doc-7"));
        page->resize(size);
        page->show();
        if (!QTest::qWaitForWindowExposed(page.get()))
            qWarning("the screen was never shown");
        if (!QTest::qWaitFor([&] { return !page->state()->_isLoading; }, timeout))
            qWarning("the page size never arrived");
        if (!QTest::qWaitFor([&] { return !page->state()->_isLoadingPrinters; }, timeout))
            qWarning("the printer list never arrived");
        return page;
    }

    // True when the picture is the one seen last time (kept in `last`).
    static bool settledPicture(const QImage& now, QImage& last) {
        // The first call, with `last` still null, is never settled, and `last` is always replaced.
        // So inside a QTRY loop this turns true only once two grabs in a row are equal.
        const bool same = !last.isNull() && now == last;
        last = now;
        return same;
    }
    // The fixture's page is a grid of one-inch cells, each of its own colour: a
    // rendered page shows many colours, a page not rendered yet one.
    static bool showsCells(const QImage& picture) {
        // Samples about a 16 by 16 grid, stepping one sixteenth of each side and at least one
        // pixel. A 320-pixel-high picture is read every 20 rows. Eight distinct colours among the
        // samples count as rendered cells.
        QSet<QRgb> colours;
        for (int y = 0; y < picture.height(); y += qMax(1, picture.height() / 16))
            for (int x = 0; x < picture.width(); x += qMax(1, picture.width() / 16))
                colours.insert(picture.pixel(x, y));
        return colours.size() >= 8;
    }

    // No printer: the margins are the 5 mm minimum, whatever the server reports.
    static void withoutPrinters() {
        // The empty source stays in force until cleanup puts back the default with setSource({}).
        PrinterUtils::setSource([] { return PrinterList{}; });
    }

private Q_SLOTS:
    // The server must be running before its address can be exported to CUPS_SERVER. A failed
    // QVERIFY2 here stops every test function from running.
    void initTestCase() {
        TestSupport::initApplication();
        AppTheme::apply(*qApp);
        m_server = std::make_unique<CupsTestServer::OwnServer>();
        QVERIFY2(m_server->started(), "a print server of its own did not start");
        qputenv("CUPS_SERVER", m_server->server().toUtf8());
    }
    void init() { m_settings = std::make_unique<TestSupport::IsolatedSettings>(); }
    // Restoring the printer source first keeps a printer list swapped in by one test out of the
    // next.
    void cleanup() {
        PrinterUtils::setSource({});
        m_settings.reset();
    }

    // Only the first row matches the calibration saved in the test: LaserJet_4250 with A4. The
    // saved factors 0.985 and 1.012 are shown as 98.5 % and 101.2 %. A change of either printer or
    // paper alone must hide the label.
    void calibrationFollowsPrinterAndPaper_data() {
        QTest::addColumn<QString>("printer");
        QTest::addColumn<QString>("paper");
        QTest::addColumn<QString>("label"); // empty: nothing shown
        QTest::newRow("calibrated printer and paper") << "LaserJet_4250"
                                                      << "A4"
                                                      << "Calibrated: across 98.5 %, along 101.2 %";
        QTest::newRow("same printer, other paper") << "LaserJet_4250"
                                                   << "Letter" << QString();
        QTest::newRow("other printer, same paper") << "Filtered_Laser"
                                                   << "A4" << QString();
    }
    void calibrationFollowsPrinterAndPaper() {
        QFETCH(QString, printer);
        QFETCH(QString, paper);
        QFETCH(QString, label);
        // Saved before the screen opens, so the controls can find it once this printer and paper
        // are chosen.
        CalibrationStore::save(Printers::identity(QStringLiteral("LaserJet_4250")), QStringLiteral("A4"),
                               {0.985, 1.012});
        // 612 by 792 points is 8.5 by 11 inches, and the controls start on Letter.
        auto page = open(pageFile(612, 792));
        CalibrationControls* controls = page->calibrationControls();
        QVERIFY(controls);
        QVERIFY(controls->isVisible());
        // Right under the printer drop-down.
        const QRect printerBox = placed(page->printerBox(), page.get());
        const QRect calibration = placed(controls, page.get());
        // The controls must start below the printer drop-down, with a gap of under 24 pixels.
        QVERIFY(calibration.top() >= printerBox.bottom());
        QVERIFY(calibration.top() - printerBox.bottom() < 24);
        // Fed once the printers are known.
        QVERIFY(page->state()->_selectedPrinter);
        QCOMPARE(controls->printer(), page->state()->_selectedPrinter->name);
        QCOMPARE(controls->paperSize(), QStringLiteral("Letter"));

        // The printer is chosen before the paper, and each choice goes through activated as a
        // user's would.
        choose(page->printerBox(), printer);
        choose(page->paperBox(), paper);
        QTRY_VERIFY_WITH_TIMEOUT(!controls->isLoading(), timeout); // asked off the window's thread
        QCOMPARE(controls->printer(), printer);
        QCOMPARE(controls->paperSize(), paper);
        QVERIFY(controls->calibrateButton()->isEnabled());
        // The status label is visible exactly when the row expects text.
        QCOMPARE(controls->statusLabel()->isVisible(), !label.isEmpty());
        if (!label.isEmpty())
            QCOMPARE(controls->statusLabel()->text(), label);
    }

    void calibrationMessagesReachTheMessageBar() {
        auto page = open(pageFile(612, 792));
        // The signal is emitted directly rather than by running a calibration, so only its path to
        // the screen's message bar is tested.
        emit page->calibrationControls()->message(QStringLiteral("Calibration saved."), 2000);
        MessageBar* bar = MessageBar::current(page.get());
        QVERIFY(bar);
        QCOMPARE(bar->text(), QStringLiteral("Calibration saved."));
    }

    // Sizes are in points, 72 to the inch: 2384 by 3370 is about 33.11 by 46.81 in, and 2592 by
    // 1728 is 36 by 24 in. 360 by 504 is 5 by 7 in, inside an 8.5 by 11 in Letter sheet.
    void tilesLiftThePaperBound_data() {
        QTest::addColumn<double>("pageWidth"); // points
        QTest::addColumn<double>("pageHeight");
        QTest::addColumn<QString>("paper");
        QTest::addColumn<QString>("caption");
        QTest::newRow("A0 page on A4") << 2384.0 << 3370.0 << "A4"
                                       << "25 sheets (5 \u00d7 5)";
        QTest::newRow("36 x 24 in on Letter") << 2592.0 << 1728.0 << "Letter"
                                              << "15 sheets (5 \u00d7 3)";
        QTest::newRow("5 x 7 in page fits one sheet") << 360.0 << 504.0 << "Letter"
                                                      << "1 sheet (1 \u00d7 1)";
    }
    void tilesLiftThePaperBound() {
        QFETCH(double, pageWidth);
        QFETCH(double, pageHeight);
        QFETCH(QString, paper);
        QFETCH(QString, caption);
        // With no printer the margins are the minimum, so the layout worked out below with default
        // margins and settings is the one the screen should draw.
        withoutPrinters();
        auto page = open(pageFile(pageWidth, pageHeight));
        choose(page->paperBox(), paper);
        const std::optional<PaperSize> sheet = findPaperSize(paper);
        QVERIFY(sheet);
        // Points to inches: 2384 / 72 gives about 33.11.
        const double pageW = pageWidth / 72, pageH = pageHeight / 72;
        // Off: the area is bounded by the paper, and no grid is drawn.
        QVERIFY(page->state()->_selectionWidth <= std::min(pageW, sheet->width));
        QVERIFY(page->state()->_selectionHeight <= std::min(pageH, sheet->height));
        QVERIFY(!page->tileOverlay()->showsTiling());
        // The panel does not exist before the switch is first turned on. After it is turned off
        // again, it is still there but hidden.
        QVERIFY(!page->tileOptions());

        page->tileSwitch()->click();
        QVERIFY(page->state()->_tileMode);
        // The whole page, not clamped to the paper.
        QCOMPARE(page->state()->_selectionWidth, pageW);
        QCOMPARE(page->state()->_selectionHeight, pageH);
        QCOMPARE(page->widthField()->text(), PrintArea::twoDecimals(pageW));
        QCOMPARE(page->heightField()->text(), PrintArea::twoDecimals(pageH));
        QVERIFY(page->tileOptions() && page->tileOptions()->isVisible());
        // Printer margins arrive asynchronously, and the grid is checked only once they are in.
        QTRY_VERIFY_WITH_TIMEOUT(page->state()->_printerMargins.has_value(), timeout);
        QVERIFY(page->tileOverlay()->showsTiling());
        QVERIFY(page->tileOverlay()->isVisible());
        // previewBoxGeometry is in the page's coordinates. Subtracting the offset of the overlay's
        // parent gives where the overlay must sit so it covers the preview box exactly.
        QCOMPARE(page->tileOverlay()->geometry(),
                 page->previewBoxGeometry().translated(
                     -page->tileOverlay()->parentWidget()->mapTo(page.get(), QPoint(0, 0))));
        // Sheet sizes go back to points for the layout. The caption is checked both against this
        // layout's count and against the row's fixed text, which pins down the computation and the
        // wording.
        const Tiling::TileLayout layout = Tiling::TileLayout::compute(
            pageWidth, pageHeight, sheet->width * 72, sheet->height * 72, Tiling::PaperMargins{}, {});
        QCOMPARE(page->tileOverlay()->caption(),
                 TileGridOverlay::sheetCountText(layout.columns(), layout.rows()));
        QCOMPARE(page->tileOverlay()->caption(), caption);
        QCOMPARE(page->tileProblem(), QString());

        // Typed and dragged sizes go up to the page, not the paper.
        type(page->widthField(), QStringLiteral("200"));
        QCOMPARE(page->state()->_selectionWidth, pageW);
        type(page->widthField(), QStringLiteral("4"));
        QCOMPARE(page->state()->_selectionWidth, std::min(4.0, pageW));
        // The drag starts near the handle's corner and moves four preview-box widths to the right,
        // far past the page edge.
        QWidget* handle = page->selectionHandle();
        const QPoint start(9, 9);
        const QPoint end = start + QPoint(4 * page->previewBoxSize().width(), 0);
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        // Built by hand so the move carries the held left button, as a real drag would.
        QMouseEvent move(QEvent::MouseMove, QPointF(end), handle->mapToGlobal(QPointF(end)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, end);
        // A dragged width is clamped to the page as well.
        QCOMPARE(page->state()->_selectionWidth, pageW);

        // Off again: the paper bound is back and the grid is gone.
        page->tileSwitch()->click();
        QVERIFY(!page->state()->_tileMode);
        QCOMPARE(page->state()->_selectionWidth, std::min(pageW, sheet->width));
        QCOMPARE(page->state()->_selectionHeight, std::min(pageH, sheet->height));
        QCOMPARE(page->widthField()->text(), PrintArea::twoDecimals(page->state()->_selectionWidth));
        QVERIFY(!page->tileOverlay()->showsTiling());
        QVERIFY(!page->tileOptions()->isVisible());
        type(page->widthField(), QStringLiteral("200"));
        QCOMPARE(page->state()->_selectionWidth, std::min(pageW, sheet->width));
    }

    // Switched on before the page size has arrived: the area still becomes the whole page.
    void tilesSwitchedOnBeforeThePageSizeArrives() {
        // The page info is dropped and the loading flag set by hand to recreate a switch pressed
        // while the page size is unknown. Then the info is loaded again.
        withoutPrinters();
        auto page = open(pageFile(2384, 3370));
        // As when the switch comes first: the size is not known yet, the switch goes on, then the size
        // arrives.
        page->state()->_pdfInfo.reset();
        page->state()->_isLoading = true;
        page->tileSwitch()->click();
        // 8.5 in is the width of Letter, the paper the screen starts on.
        QCOMPARE(page->state()->_selectionWidth, 8.5); // the paper stands in for the page meanwhile
        page->state()->_loadPdfInfoAndPreview();
        QTRY_VERIFY_WITH_TIMEOUT(!page->state()->_isLoading, timeout);
        // Once the size arrives, the area becomes the whole A0 page: 2384 / 72 is 33.111 in, shown
        // with two decimals as "33.11".
        QCOMPARE(page->state()->_selectionWidth, 2384.0 / 72);
        QCOMPARE(page->state()->_selectionHeight, 3370.0 / 72);
        QCOMPARE(page->widthField()->text(), QStringLiteral("33.11"));
    }

    void tileOptionsChangeTheGrid() {
        withoutPrinters();
        auto page = open(pageFile(2384, 3370));
        choose(page->paperBox(), QStringLiteral("A4"));
        page->tileSwitch()->click();
        QTRY_VERIFY_WITH_TIMEOUT(page->state()->_printerMargins.has_value(), timeout);
        const QString before = page->tileOverlay()->caption();
        // A 60 mm overlap needs more sheets than the default 10 mm.
        page->tileOptions()->overlapField()->setValue(60);
        // Checks that the field's 60 reached the settings, compared in Tiling's own millimetre
        // unit with room for rounding.
        QVERIFY(page->state()->_tileSettings.overlap > Tiling::millimetres(59));
        QVERIFY(page->tileOverlay()->caption() != before);
        // The layout is recomputed from the screen's current settings, with default margins, so
        // the caption must match it exactly and not merely differ from before.
        const Tiling::TileLayout layout =
            Tiling::TileLayout::compute(2384, 3370, findPaperSize("A4")->width * 72,
                                        findPaperSize("A4")->height * 72, {}, page->state()->_tileSettings);
        QCOMPARE(page->tileOverlay()->caption(),
                 TileGridOverlay::sheetCountText(layout.columns(), layout.rows()));
    }

    void tileOptionsStayReachableAtTheMinimumSize() {
        withoutPrinters();
        // At the smallest window the options panel scrolls, so the test looks for the scroll area
        // whose content holds the tile options.
        auto page = open(pageFile(2384, 3370), WindowService::minimumSize);
        page->tileSwitch()->click();
        // Lets the layout settle after the panel appears, before any sizes are read.
        QApplication::processEvents();
        QScrollArea* scroll = nullptr;
        for (QScrollArea* area : page->findChildren<QScrollArea*>())
            if (area->widget() && area->widget()->isAncestorOf(page->tileOptions()))
                scroll = area;
        QVERIFY(scroll);
        QWidget* panel = scroll->widget();
        // Nothing cut off at the sides; what is below the view is reached by scrolling.
        QString widest;
        int widestWidth = 0;
        // The visible control with the widest minimum size is named in the failure message, to
        // show what forces the panel wider than its view.
        for (QWidget* control : panel->findChildren<QWidget*>())
            if (control->isVisibleTo(page.get()) && control->minimumSizeHint().width() > widestWidth) {
                widestWidth = control->minimumSizeHint().width();
                widest =
                    QString::fromLatin1(control->metaObject()->className()) + ' ' + control->objectName();
            }
        QVERIFY2(panel->width() <= scroll->viewport()->width(),
                 qPrintable(QStringLiteral("panel %1 px in a view of %2 px; widest: %3 (%4 px)")
                                .arg(panel->width())
                                .arg(scroll->viewport()->width())
                                .arg(widest)
                                .arg(widestWidth)));
        // Each visible tile-options control must lie within the panel's width and be no narrower
        // than its minimum size hint.
        for (QWidget* control : page->tileOptions()->findChildren<QWidget*>()) {
            if (!control->isVisibleTo(page.get()))
                continue;
            const QRect rect = placed(control, panel);
            QVERIFY2(rect.left() >= 0 && rect.right() < panel->width(),
                     qPrintable(control->metaObject()->className()));
            QVERIFY(control->width() >= control->minimumSizeHint().width());
        }
        // Scrolls Print into view, then requires it to lie wholly inside the viewport.
        scroll->ensureWidgetVisible(page->printButton());
        QApplication::processEvents();
        const QRect print = placed(page->printButton(), scroll->viewport());
        QVERIFY(scroll->viewport()->rect().contains(print));
    }

    void gridIsDrawnOverThePage() {
        // With TAVREL_SCREENSHOT_DIR set, the screen with tiles on is kept there.
        withoutPrinters();
        PdfFixture::PageRecipe plan = PdfFixture::PageRecipe::sized(2384, 3370);
        // A layered page, made with the fixture's layers option set.
        plan.layers = true;
        const QString file = m_dir.filePath(QStringLiteral("plan.pdf"));
        PdfFixture::writeFile(file, PdfFixture::makePdf({plan}));
        auto page = open(file, WindowService::defaultSize);
        choose(page->paperBox(), QStringLiteral("A4"));
        const QRect box = page->previewBoxGeometry();
        // The page is rendered once its coloured cells show, and stays as it is.
        QImage plain;
        // Waits until two grabs in a row match and show the coloured cells, so the picture without
        // tiles is fully rendered before the switch.
        QTRY_VERIFY_WITH_TIMEOUT(settledPicture(page->grab(box).toImage(), plain) && showsCells(plain),
                                 timeout);
        page->tileSwitch()->click();
        QTRY_VERIFY_WITH_TIMEOUT(page->state()->_printerMargins.has_value(), timeout);
        QTRY_VERIFY(page->tileOverlay()->isVisible() && page->tileOverlay()->showsTiling());
        QImage tiled;
        // The tiled picture is likewise taken only once two grabs in a row agree.
        QTRY_VERIFY_WITH_TIMEOUT(settledPicture(page->grab(box).toImage(), tiled), timeout);
        // Four seams down and four across (5 x 5 sheets) change the picture
        // along whole lines of the page.
        int changedColumns = 0;
        for (int x = 0; x < plain.width(); ++x) {
            int changed = 0;
            for (int y = 0; y < plain.height(); ++y)
                changed += plain.pixel(x, y) != tiled.pixel(x, y);
            // A column counts as a seam when more than three quarters of its pixels changed. In a
            // 400-pixel-high box, that means over 300 pixels, with integer division.
            changedColumns += changed > plain.height() * 3 / 4;
        }
        // Only columns are counted, so this checks the four vertical seams of a 5 by 5 layout. The
        // horizontal seams are not measured.
        QVERIFY2(changedColumns >= 4, qPrintable(QString::number(changedColumns)));
        const QString folder = qEnvironmentVariable("TAVREL_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            QVERIFY(page->grab().save(folder + QStringLiteral("/print-single-tiles.png")));
    }
};

// QTEST_MAIN makes the application and runs the private slots in order. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestPrintPreviewOptions)
#include "tst_print_preview_options.moc"
