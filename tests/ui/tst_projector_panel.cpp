#include "components/app_dropdown.h"
#include "components/base_button.h"
#include "components/screen_identity_of.h"
#include "components/secondary_button.h"
#include "display/projector_calibration.h"
#include "display/projector_state.h"
#include "flow_end.h"
#include "layer_fixture.h"
#include "navigation/open_print_preview.h"
#include "pdf_fixture.h"
#include "projector/projector_map.h"
#include "projector/projector_panel.h"
#include "projector/projector_window.h"
#include "projector_grid_pdf.h"
#include "screen_harness.h"
#include "tavrel_velquist.h"
#include "test_environment.h"
#include "viewer/layer_panel.h"
#include "viewer/pdf_preview_page.h"
#include "viewer/viewer_controller.h"
#include "viewer/viewer_pdf_view.h"
#include "viewer/viewer_threads.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

class TestProjectorPanel : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_files;
    std::unique_ptr<TestSupport::IsolatedSettings> m_settings;
    std::unique_ptr<TavrelVelquist> m_root;

    PdfPreviewPage* open(const QByteArray& bytes) {
        const QString path = m_files.filePath(QStringLiteral("pattern.pdf"));
        if (!PdfFixture::writeFile(path, bytes))
            return nullptr;
        TestSupport::ShownViewer shown = TestSupport::showViewer(path, QStringLiteral("9"));
        m_root = std::move(shown.root);
        return shown.page;
    }

    // The viewer's "Project…" pressed: the controls and the projector window.
    ProjectorPanel* project(PdfPreviewPage* page) {
        if (!page || !page->projectButton()->isClickable())
            return nullptr;
        page->projectButton()->click();
        ProjectorPanel* panel = page->projectorPanel();
        if (!panel || !QTest::qWaitForWindowExposed(panel) ||
            !QTest::qWaitForWindowExposed(panel->projectorWindow()))
            return nullptr;
        return panel;
    }

    static QImage projected(ProjectorPanel* panel) {
        return TestSupport::grabWithEveryTile(panel->projectorWindow());
    }

    // Whether a layer's square shows in the projector window.
    static bool squareProjected(ProjectorPanel* panel, const QImage& image, const QString& layer) {
        const QTransform toWindow = panel->state()->view().pageToProjector();
        for (const LayerFixture::Region& region : LayerFixture::regions()) {
            if (region.layer != layer || region.annotation)
                continue;
            const QRgb pixel = image.pixel(toWindow.map(QPointF(region.centre) / 72.0).toPoint());
            return qAbs(qRed(pixel) - region.red) < 60 && qAbs(qGreen(pixel) - region.green) < 60 &&
                   qAbs(qBlue(pixel) - region.blue) < 60;
        }
        return false;
    }

    ProjectorPanel* openGrid() { return project(open(ProjectorGridPdf::make())); }

private Q_SLOTS:
    void initTestCase() {
        qputenv("HOME", m_home.path().toUtf8());
        TestSupport::initApplication();
    }

    void init() {
        m_settings = std::make_unique<TestSupport::IsolatedSettings>();
        openPrintPreview = nullptr;
        openPrintPreviewMultiple = nullptr;
    }

    void cleanup() {
        m_root.reset();
        m_settings.reset();
    }

    // "Project…" opens the projector window full screen, on the document and
    // the page the viewer shows; the page follows the viewer.
    void projectOpensTheViewersPage() {
        PdfPreviewPage* page = open(PdfFixture::makePdf(
            {PdfFixture::PageRecipe::sized(612, 792), PdfFixture::PageRecipe::sized(842, 595)}));
        ProjectorPanel* panel = project(page);
        QVERIFY(panel);
        ProjectorWindow* window = panel->projectorWindow();
        QVERIFY(window->isFullScreen());
        QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(window->screen(), ProjectorPanel::defaultScreen(m_root.get()));
        QCOMPARE(window->tiles().source(), page->pdfView()->source());
        QCOMPARE(window->page(), 1);
        QCOMPARE(panel->state()->pageSize(), QSizeF(8.5, 11));
        page->_viewerController->jumpToPage(2);
        QTRY_COMPARE(window->page(), 2);
        QCOMPARE(panel->state()->pageSize(), QSizeF(842 / 72.0, 595 / 72.0));
        // A size the viewer reads later (a long document's pages arrive in
        // steps) reaches the projection of the page shown.
        QList<QSizeF> later = page->pdfView()->pagePointSizes();
        later[1] = QSizeF(2384, 3370);
        page->pdfView()->setPagePointSizes(later);
        QCOMPARE(panel->state()->pageSize(), QSizeF(2384 / 72.0, 3370 / 72.0));
        // A second press shows the same controls.
        page->projectButton()->click();
        QCOMPARE(page->projectorPanel(), panel);
        // Escape on the projector closes both.
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!page->projectorPanel());
    }

    // The layers chosen in the viewer are the layers projected.
    void theViewersLayerChoiceIsProjected() {
        PdfPreviewPage* page = open(LayerFixture::makeLayeredPdf());
        ProjectorPanel* panel = project(page);
        QVERIFY(panel);
        panel->state()->finishCalibrating();
        QImage image = projected(panel);
        QVERIFY(!image.isNull());
        QVERIFY(squareProjected(panel, image, QStringLiteral("Size S")));
        QVERIFY(!squareProjected(panel, image, QStringLiteral("Size M")));

        QSignalSpy shown(page, &PdfPreviewPage::layerChoiceShown);
        page->layerPanel()->buttonFor(QStringLiteral("Size M"))->click();
        QVERIFY(QTest::qWaitFor([&] { return shown.count() > 0; }, 10000));
        QCOMPARE(panel->projectorWindow()->tiles().source(), page->pdfView()->source());
        image = projected(panel);
        QVERIFY(!image.isNull());
        QVERIFY(squareProjected(panel, image, QStringLiteral("Size M")));
        QVERIFY(!squareProjected(panel, image, QStringLiteral("Size S")));
    }

    // A rectangle that cannot be shows the state's message under the fields,
    // and the calibration keeps the last good one.
    void badRectangleShowsTheMessage_data() {
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("message");
        QTest::newRow("zero") << "0"
                              << "Enter a width and height greater than 0.";
        QTest::newRow("negative") << "-3"
                                  << "Enter a width and height greater than 0.";
        QTest::newRow("not a number") << "abc"
                                      << "Enter a width and height greater than 0.";
        QTest::newRow("empty") << ""
                               << "Enter a width and height greater than 0.";
        QTest::newRow("too large") << "250"
                                   << "Enter a width and height of at most";
    }

    void badRectangleShowsTheMessage() {
        QFETCH(QString, width);
        QFETCH(QString, message);
        ProjectorPanel* panel = openGrid();
        QVERIFY(panel);
        QLineEdit* field = panel->widthField();
        field->setFocus();
        field->selectAll();
        // All but the last keystroke, then the last one: the rectangle stays
        // the one typed before it.
        QTest::keyClicks(field, width.left(width.size() - 1));
        const TableRectangle before = panel->state()->rectangle();
        if (width.isEmpty()) {
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Delete);
        } else {
            QTest::keyClicks(field, width.right(1));
        }
        QCOMPARE(field->text(), width);
        QVERIFY(panel->rectangleMessage()->isVisible());
        QVERIFY2(panel->rectangleMessage()->text().startsWith(message),
                 qPrintable(panel->rectangleMessage()->text()));
        QCOMPARE(panel->state()->rectangle(), before);
        // A good size again clears it.
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("30"));
        QVERIFY(!panel->rectangleMessage()->isVisible());
        QCOMPARE(panel->state()->rectangle().widthInches(), 30.0);
        panel->unitDropdown()->setCurrentIndex(1);
        QCOMPARE(panel->state()->unit(), LengthUnit::Centimetres);
        QCOMPARE(panel->state()->rectangle().widthInches(), 30 / 2.54);
    }

    // Calibrate, then Done: the calibration is stored for the projector's screen.
    void calibrateAndDoneStoreTheCalibration() {
        ProjectorPanel* panel = openGrid();
        QVERIFY(panel);
        ProjectorState* state = panel->state();
        QVERIFY(state->isCalibrating()); // a projector never calibrated starts there
        QCOMPARE(panel->calibrateButton()->label(), QStringLiteral("Done"));
        ProjectorWindow* window = panel->projectorWindow();
        window->activateWindow();
        QTest::keyClick(window, Qt::Key_3);
        QTest::keyClick(window, Qt::Key_Up, Qt::ShiftModifier);
        const ProjectorCalibration placed = state->calibration();
        panel->calibrateButton()->click();
        QVERIFY(!state->isCalibrating());
        QCOMPARE(panel->calibrateButton()->label(), QStringLiteral("Calibrate"));
        const std::optional<ProjectorCalibration> stored =
            ProjectorCalibrationStore::load(screenIdentityOf(window->screen()));
        QVERIFY(stored);
        QVERIFY(*stored == placed);
        panel->calibrateButton()->click();
        QVERIFY(state->isCalibrating());
    }

    // The drawing options drive the state, and the state's changes show in them.
    void optionsDriveTheState() {
        ProjectorPanel* panel = openGrid();
        QVERIFY(panel);
        ProjectorState* state = panel->state();
        panel->invertBox()->click();
        QVERIFY(state->isInverted());
        panel->checkGridBox()->click();
        QVERIFY(state->isCheckGridShown());
        panel->mirrorBox()->click();
        QVERIFY(state->isMirrored());
        panel->thickeningBox()->setValue(3);
        QCOMPARE(state->lineThickening(), 3);
        panel->rotateRightButton()->click();
        QCOMPARE(state->quarterTurns(), 1);
        panel->rotateLeftButton()->click();
        panel->rotateLeftButton()->click();
        QCOMPARE(state->quarterTurns(), 3);
        // The projector window draws from the same state: its tiles follow.
        QCOMPARE(panel->projectorWindow()->tiles().style(), (TileStyle{true, 3}));
        state->setInverted(false);
        QVERIFY(!panel->invertBox()->isChecked());
        state->setLineThickening(5);
        QCOMPARE(panel->thickeningBox()->value(), 5);
    }

    // "Mirrored mount" from the keyboard swaps the handles in the projector
    // window, and is stored with the calibration when Done; the box follows
    // the calibration of the screen chosen.
    void mirroredMountFromTheKeyboard() {
        ProjectorPanel* panel = openGrid();
        QVERIFY(panel);
        ProjectorState* state = panel->state();
        panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(panel));
        QCheckBox* box = panel->mirroredMountBox();
        QCOMPARE(box->accessibleName(), QStringLiteral("Mirrored mount"));
        QVERIFY(!box->isChecked());
        const ProjectorCalibration::Corners upright = state->calibration().corners();
        box->setFocus(Qt::TabFocusReason);
        QTest::keyClick(box, Qt::Key_Space);
        QVERIFY(state->isMirroredMount());
        QCOMPARE(state->calibration().corners()[0], upright[1]);
        QCOMPARE(state->calibration().corners()[1], upright[0]);
        panel->calibrateButton()->click();
        const ScreenIdentity screen = screenIdentityOf(panel->projectorWindow()->screen());
        QVERIFY(ProjectorCalibrationStore::load(screen)->isMirroredMount());
        state->setMirroredMount(false);
        QVERIFY(!box->isChecked());
        QVERIFY(state->isCalibrating());
        QTest::keyClick(box, Qt::Key_Space);
        QVERIFY(box->isChecked());
        QVERIFY(state->isMirroredMount());
    }

    // The arrow keys on the map move the pattern, an inch or a tenth with Shift;
    // dragging moves it with the mouse.
    void mapMovesThePattern() {
        ProjectorPanel* panel = openGrid();
        QVERIFY(panel);
        ProjectorState* state = panel->state();
        state->finishCalibrating();
        ProjectorMap* map = panel->map();
        map->setFocus();
        const QPointF start = state->offset();
        QTest::keyClick(map, Qt::Key_Right);
        QCOMPARE(state->offset(), start + QPointF(1, 0));
        QTest::keyClick(map, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(map, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(state->offset().x(), start.x() + 1);
        QCOMPARE(state->offset().y(), start.y() + 0.2);
        QTest::keyClick(map, Qt::Key_Left);
        QTest::keyClick(map, Qt::Key_Up, Qt::ShiftModifier);
        QCOMPARE(state->offset().x(), start.x());
        QCOMPARE(state->offset().y(), start.y() + 0.1);

        const std::optional<QTransform> toMap = map->tableToMap();
        QVERIFY(toMap);
        const double perInch = toMap->m11();
        const QPointF before = state->offset();
        const QPoint from = map->rect().center();
        const QPoint to = from + QPoint(-20, 12);
        QTest::mousePress(map, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), map->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(map, &move);
        QTest::mouseRelease(map, Qt::LeftButton, {}, to);
        QCOMPARE(state->offset().x(), before.x() - 20 / perInch);
        QCOMPARE(state->offset().y(), before.y() + 12 / perInch);
    }

    // Measure, two clicks on the map: the distance between them on the table.
    void measuringShowsTheDistance() {
        ProjectorPanel* panel = openGrid();
        QVERIFY(panel);
        ProjectorState* state = panel->state();
        state->finishCalibrating();
        ProjectorMap* map = panel->map();
        panel->measureButton()->click();
        QVERIFY(map->isMeasuring());
        QCOMPARE(panel->measureButton()->label(), QStringLiteral("Stop measuring"));
        const std::optional<QTransform> toMap = map->tableToMap();
        QVERIFY(toMap);
        // Two points of the page, 3 in and 4 in apart on the table: 5 in.
        const QTransform pageToMap = state->view().pageToTable() * *toMap;
        const QPointF a = pageToMap.map(QPointF(2, 2));
        const QPointF b = a + QPointF(3, 4) * toMap->m11();
        QTest::mouseClick(map, Qt::LeftButton, {}, a.toPoint());
        QVERIFY(state->measureText().isEmpty());
        QTest::mouseClick(map, Qt::LeftButton, {}, b.toPoint());
        QVERIFY(state->measuredInches());
        QVERIFY2(std::abs(*state->measuredInches() - 5.0) < 2.0 / toMap->m11(),
                 qPrintable(QString::number(*state->measuredInches())));
        QCOMPARE(panel->measureLabel()->text(), state->measureText());
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d\\d in \\(\\d+\\.\\d\\d cm\\)$"))
                    .match(panel->measureLabel()->text())
                    .hasMatch());
        // Measuring off: the tool clears, and a click drags again.
        panel->measureButton()->click();
        QVERIFY(!map->isMeasuring());
        QVERIFY(!state->measuredInches());
    }

    // The projector's screen unplugged while projecting: the window leaves
    // it (no black full-screen window left on the user's own screen), the
    // list drops it and says why; choosing a screen projects again, and a
    // screen plugged in is listed. Qt's own signals are sent as a platform
    // does (the offscreen platform cannot unplug); run with two screens
    // (tst_projector_panel_two_screens).
    void projectorScreenUnplugged() {
        if (QGuiApplication::screens().size() < 2)
            QSKIP("one screen here: the registration with two screens runs this");
        PdfPreviewPage* page = open(ProjectorGridPdf::make());
        QVERIFY(page);
        ProjectorPanel* panel = project(page);
        QVERIFY(panel);
        ProjectorWindow* window = panel->projectorWindow();
        QScreen* projector = window->screen();
        QScreen* own = m_root->screen();
        QVERIFY(projector != own);
        const int listed = panel->screenDropdown()->count();
        QVERIFY(panel->screenMessage()->isHidden());

        Q_EMIT qApp->screenRemoved(projector);
        QVERIFY(!window->isVisible());
        QVERIFY(panel->isVisible()); // the controls stay, and so does the viewer
        QVERIFY(page->projectorPanel() == panel);
        QCOMPARE(panel->screenDropdown()->count(), listed - 1);
        QCOMPARE(panel->screenDropdown()->findText(ProjectorPanel::screenLabel(projector)), -1);
        QCOMPARE(panel->screenDropdown()->currentIndex(), -1);
        QVERIFY(!panel->screenMessage()->isHidden());
        QCOMPARE(
            panel->screenMessage()->text(),
            QStringLiteral("The projector's screen was disconnected. Choose a screen to project again."));
        // Projecting again does not put it back on some screen before a choice.
        panel->project();
        QVERIFY(!window->isVisible());

        panel->screenDropdown()->setCurrentIndex(
            panel->screenDropdown()->findText(ProjectorPanel::screenLabel(own)));
        QTRY_VERIFY(window->isVisible());
        QCOMPARE(window->screen(), own);
        QTRY_COMPARE(window->geometry(), own->geometry());
        QCOMPARE(panel->state()->screen(), screenIdentityOf(own));
        QVERIFY(panel->screenMessage()->isHidden());

        Q_EMIT qApp->screenAdded(projector);
        QCOMPARE(panel->screenDropdown()->count(), listed);
        QCOMPARE(panel->screenDropdown()->currentText(), ProjectorPanel::screenLabel(own));
        QVERIFY(window->isVisible());
        // Another screen going leaves the projector where it is.
        Q_EMIT qApp->screenRemoved(projector);
        QVERIFY(window->isVisible());
        QCOMPARE(panel->screenDropdown()->currentText(), ProjectorPanel::screenLabel(own));
        QVERIFY(panel->screenMessage()->isHidden());
    }

    // The viewer closed while the projector still renders its page (an A0
    // plan at a projector's resolution takes a while): the controls and the
    // projector window go with it, and the renders under way end on their own
    // (the sanitizers watch for a tile delivered to a window that is gone).
    void viewerClosedWhileProjecting() {
        PdfPreviewPage* page = open(PdfFixture::makePdf({PdfFixture::PageRecipe::sized(3370, 2384)}));
        ProjectorPanel* panel = project(page);
        QVERIFY(panel);
        panel->state()->finishCalibrating();
        QPointer<ProjectorWindow> window = panel->projectorWindow();
        QPointer<ProjectorPanel> controls = panel;
        QPointer<PdfPreviewPage> viewer = page;
        window->repaint(); // asks for the tiles
        QVERIFY(!window->isComplete());
        m_root->navigator()->pop();
        QTRY_VERIFY(!viewer);
        QVERIFY(!controls);
        QVERIFY(!window);
        // Whatever was rendering finishes with nobody to take it.
        QVERIFY(TestSupport::waitForPool(ViewerThreads::renderPool()));
    }

    // Every control is reached by Tab, in order, and has an accessible name.
    void everyControlByTab() {
        ProjectorPanel* panel = openGrid();
        QVERIFY(panel);
        panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(panel));
        panel->screenDropdown()->setFocus(Qt::TabFocusReason);
        const QList<QWidget*> expected{panel->screenDropdown(),
                                       panel->widthField(),
                                       panel->heightField(),
                                       panel->unitDropdown(),
                                       panel->calibrateButton(),
                                       panel->mirroredMountBox(),
                                       panel->checkGridBox(),
                                       panel->invertBox(),
                                       panel->thickeningBox(),
                                       panel->rotateLeftButton(),
                                       panel->rotateRightButton(),
                                       panel->mirrorBox(),
                                       panel->map(),
                                       panel->measureButton(),
                                       panel->closeButton()};
        QList<QWidget*> reached{QApplication::focusWidget()};
        for (int i = 1; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            // A spin box's own line edit stands for it.
            if (now && now->parentWidget() == panel->thickeningBox())
                now = panel->thickeningBox();
            reached.append(now);
        }
        QCOMPARE(reached, expected);
        for (QWidget* widget : expected)
            QVERIFY2(!widget->accessibleName().isEmpty(), widget->metaObject()->className());
    }

    // With a second screen (the projector) the window opens full screen on
    // it, not on the main window's; choosing the other screen moves it there.
    // Run with two screens under Xvfb (tst_projector_two_screens_xcb).
    void opensFullScreenOnTheOtherScreen() {
        const int expected = qEnvironmentVariableIntValue("TAVREL_EXPECT_SCREENS");
        QVERIFY2(QGuiApplication::screens().size() >= expected, "the second screen is missing");
        if (QGuiApplication::screens().size() < 2)
            QSKIP("one screen here: the registration under Xvfb with two screens runs this");
        PdfPreviewPage* page = open(ProjectorGridPdf::make());
        QVERIFY(page);
        QScreen* own = m_root->screen();
        ProjectorPanel* panel = project(page);
        QVERIFY(panel);
        ProjectorWindow* window = panel->projectorWindow();
        QVERIFY(window->screen() != own);
        QTRY_VERIFY(window->isFullScreen());
        QTRY_COMPARE(window->geometry(), window->screen()->geometry());
        QCOMPARE(panel->screenDropdown()->count(), QGuiApplication::screens().size());
        QCOMPARE(panel->screenDropdown()->currentText(), ProjectorPanel::screenLabel(window->screen()));
        // The state knows the projector by the screen it is on.
        QCOMPARE(panel->state()->screen(), screenIdentityOf(window->screen()));
        QCOMPARE(panel->state()->windowSize(), QSizeF(window->screen()->geometry().size()));

        const int ownIndex = int(QGuiApplication::screens().indexOf(own));
        panel->screenDropdown()->setCurrentIndex(ownIndex);
        QTRY_COMPARE(window->screen(), own);
        QTRY_COMPARE(window->geometry(), own->geometry());
        QVERIFY(window->isFullScreen());
    }

    // "Stop projecting" closes the projector window with the controls.
    void stopClosesBoth() {
        PdfPreviewPage* page = open(ProjectorGridPdf::make());
        ProjectorPanel* panel = project(page);
        QVERIFY(panel);
        QPointer<ProjectorWindow> window = panel->projectorWindow();
        panel->closeButton()->click();
        QTRY_VERIFY(!window);
        QVERIFY(!page->projectorPanel());
    }
};

QTEST_MAIN(TestProjectorPanel)
#include "tst_projector_panel.moc"
