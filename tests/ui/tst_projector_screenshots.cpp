// Both screens while projecting, under Xvfb with two X screens
// (tst_projector_screenshots_xcb, tools/screenshots): the viewer on a layered
// pattern with the projector's controls on the first screen, the projector
// window on the second, once calibrating and once projecting; and the viewer
// at actual size with "Check screen size…". Each step checks what its
// picture shows: the window on the screen it belongs on, the screen showing
// what the window draws, the corners, the inversion. With
// TAVREL_SCREENSHOT_DIR set, the pictures are kept there.
#include "components/base_button.h"
#include "components/secondary_button.h"
#include "display/projection_view.h"
#include "display/projector_state.h"
#include "projector/projector_panel.h"
#include "projector/projector_window.h"
#include "screen_harness.h"
#include "tavrel_velquist.h"
#include "test_environment.h"
#include "viewer/pdf_preview_page.h"
#include "viewer/screen_size_check_dialog.h"
#include "viewer/viewer_pdf_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// The fraction of pixels in `area` whose colour differs between the two
// pictures by more than a little (antialiasing, a cursor).
double differing(const QImage& a, const QImage& b, const QRect& area) {
    const QRect inside = area & a.rect() & b.rect();
    if (inside.isEmpty())
        return 1.0;
    qint64 count = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            count += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q)) > 48;
        }
    return double(count) / (qint64(inside.width()) * inside.height());
}

// The fraction of pixels in `area` darker than mid-grey.
double darkShare(const QImage& image, const QRect& area) {
    const QRect inside = area & image.rect();
    if (inside.isEmpty())
        return 0.0;
    qint64 dark = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    return double(dark) / (qint64(inside.width()) * inside.height());
}

// Whether the amber of a corner handle shows within `reach` pixels of `at`.
bool handleNear(const QImage& image, QPointF at, int reach) {
    const QPoint centre = at.toPoint();
    for (int y = centre.y() - reach; y <= centre.y() + reach; ++y)
        for (int x = centre.x() - reach; x <= centre.x() + reach; ++x) {
            if (!image.rect().contains(x, y))
                continue;
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > 200 && qGreen(p) > 150 && qGreen(p) < 230 && qBlue(p) < 80)
                return true;
        }
    return false;
}

QImage wholeScreen(QScreen* screen) {
    return screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

void keep(const QImage& image, const QString& name) {
    const QString folder = qEnvironmentVariable("TAVREL_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        QVERIFY2(image.save(folder + QLatin1Char('/') + name), qPrintable(name));
}

void type(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
}

} // namespace

class TestProjectorScreenshots : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<TestSupport::IsolatedSettings> m_settings;
    std::unique_ptr<TavrelVelquist> m_root;

    static QList<QScreen*> twoScreens() {
        const QList<QScreen*> screens = QGuiApplication::screens();
        return screens.size() >= 2 ? screens : QList<QScreen*>();
    }

    // A pattern written by pdfTeX with layers (Size M on, Notes off).
    PdfPreviewPage* openPattern() {
        const QString path = qEnvironmentVariable("TAVREL_TEST_SOURCE_DIR") +
                             QStringLiteral("/fixtures/layers/ocgx2_pattern.pdf");
        if (!QFile::exists(path))
            return nullptr;
        m_root = std::make_unique<TavrelVelquist>();
        m_root->setGeometry(QGuiApplication::primaryScreen()->geometry());
        m_root->show();
        if (!QTest::qWaitForWindowExposed(m_root.get()))
            return nullptr;
        m_root->navigator()->pushNamed(QStringLiteral("/documentList"));
        m_root->navigator()->pushNamed(
            QStringLiteral("/pdf"),
            {{QStringLiteral("documentPath"), path}, {QStringLiteral("documentId"), QStringLiteral("5")}});
        auto* page = qobject_cast<PdfPreviewPage*>(m_root->navigator()->currentScreen());
        if (!page ||
            !QTest::qWaitFor(
                [page] { return page->state()->_isDocumentLoaded && !page->state()->_isLoading; }, 10000) ||
            !QTest::qWaitFor([page] { return page->pdfView()->renderedPages().contains(1); }, 10000))
            return nullptr;
        return page;
    }

    // How much of the window's place on the screen's picture differs from what the window draws.
    static double unlike(const QImage& shot, QScreen* screen, QWidget* window) {
        const QRect area = QRect(window->mapToGlobal(QPoint(0, 0)), window->size())
                               .translated(-screen->geometry().topLeft());
        const QImage drawn = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (!shot.rect().contains(area) || drawn.size() != area.size())
            return 1.0;
        return differing(shot.copy(area), drawn, drawn.rect());
    }

    // The whole screen once it shows what the window draws (the X server has it a little later).
    static QImage shownOn(QScreen* screen, QWidget* window) {
        QImage shot;
        (void)QTest::qWaitFor(
            [&] {
                shot = wholeScreen(screen);
                return unlike(shot, screen, window) < 0.01;
            },
            5000);
        return shot;
    }

private Q_SLOTS:
    void initTestCase() {
        qputenv("HOME", m_home.path().toUtf8());
        TestSupport::initApplication();
    }

    void init() {
        m_settings = std::make_unique<TestSupport::IsolatedSettings>();
        const int expected = qEnvironmentVariableIntValue("TAVREL_EXPECT_SCREENS");
        QVERIFY2(QGuiApplication::screens().size() >= expected, "the second screen is missing");
    }

    void cleanup() {
        m_root.reset();
        m_settings.reset();
    }

    // The viewer and the controls on the first screen, the projector window
    // full screen on the second: calibrating (the grid of the typed rectangle
    // with its four numbered corners placed as on a tilted projector), then
    // projecting (light lines on black, a little thicker, the check grid).
    void bothScreensWhileProjecting() {
        const QList<QScreen*> screens = twoScreens();
        if (screens.isEmpty())
            QSKIP("one screen here: the registration under Xvfb with two screens runs this");
        PdfPreviewPage* page = openPattern();
        QVERIFY(page);
        QCOMPARE(m_root->screen(), screens[0]);
        page->projectButton()->click();
        ProjectorPanel* panel = page->projectorPanel();
        QVERIFY(panel);
        ProjectorWindow* window = panel->projectorWindow();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->screen(), screens[1]);
        QTRY_VERIFY(window->isFullScreen());
        QTRY_COMPARE(window->geometry(), screens[1]->geometry());
        // The controls in the viewer's window, right of the page, on the first screen.
        const QRect first = screens[0]->geometry();
        QCOMPARE(panel->window(), m_root.get());
        QVERIFY(first.contains(QRect(panel->mapToGlobal(QPoint(0, 0)), panel->size())));
        QVERIFY(panel->mapTo(page, QPoint(0, 0)).x() >=
                page->pdfView()->mapTo(page, QPoint(0, 0)).x() + page->pdfView()->width());

        // A small rectangle (8 x 6 in of a cutting mat) and the corners placed
        // as a projector above the table's edge shows it: wider away from it.
        ProjectorState* state = panel->state();
        QVERIFY(state->isCalibrating());
        type(panel->widthField(), QStringLiteral("8"));
        type(panel->heightField(), QStringLiteral("6"));
        QCOMPARE(state->rectangle().widthInches(), 8.0);
        QCOMPARE(state->rectangle().heightInches(), 6.0);
        const QSizeF size = state->windowSize();
        QCOMPARE(size, QSizeF(screens[1]->geometry().size()));
        const QList<QPointF> corners{{size.width() * 0.12, size.height() * 0.10},
                                     {size.width() * 0.90, size.height() * 0.14},
                                     {size.width() * 0.82, size.height() * 0.88},
                                     {size.width() * 0.20, size.height() * 0.84}};
        for (int i = 0; i < 4; ++i)
            state->dragCorner(i, corners[i]);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(state->calibration().corners()[size_t(i)], corners[i]);
        QVERIFY(TestSupport::waitForEveryTile(window));

        // The second screen shows the projector window whole, and on it the four handles.
        const QImage calibrating = shownOn(screens[1], window);
        QCOMPARE(calibrating.size(), screens[1]->geometry().size());
        QVERIFY2(unlike(calibrating, screens[1], window) < 0.01,
                 "the second screen does not show the projector window");
        for (const QPointF& corner : corners)
            QVERIFY2(handleNear(calibrating, corner, 16),
                     "a corner's handle is not drawn where it was placed");
        // Not inverted yet: the page lies white under the grid.
        const QRect pageArea =
            state->view().pageToProjector().mapRect(QRectF(QPointF(), state->pageSize())).toRect();
        QVERIFY2(darkShare(calibrating, pageArea.adjusted(20, 20, -20, -20)) < 0.5, "the page is not shown");
        keep(calibrating, QStringLiteral("projector-calibration.png"));

        // Done, then the page as projected for cutting.
        panel->calibrateButton()->click();
        QVERIFY(!state->isCalibrating());
        panel->checkGridBox()->click();
        panel->invertBox()->click();
        panel->thickeningBox()->setValue(1);
        QVERIFY(state->isInverted() && state->isCheckGridShown());
        QCOMPARE(state->lineThickening(), 1);
        QVERIFY(TestSupport::waitForEveryTile(window));
        const QImage projecting = shownOn(screens[1], window);
        QVERIFY2(unlike(projecting, screens[1], window) < 0.01,
                 "the second screen does not show the projector window");
        QVERIFY2(differing(projecting, calibrating, projecting.rect()) > 0.05,
                 "the projection did not change");
        QVERIFY2(darkShare(projecting, pageArea.adjusted(20, 20, -20, -20)) > 0.7,
                 "the page is not drawn light on black");
        keep(projecting, QStringLiteral("projector-pattern.png"));

        // The first screen: the viewer with its layers and the controls over it.
        const QImage main = shownOn(screens[0], panel);
        QCOMPARE(main.size(), first.size());
        QVERIFY2(unlike(main, screens[0], panel) < 0.01, "the controls are not shown on the first screen");
        keep(main, QStringLiteral("projector-main-window.png"));
    }

    // The viewer at actual size on the first screen, "Check screen size…" open.
    void viewerAtActualSizeWithTheCheck() {
        const QList<QScreen*> screens = twoScreens();
        if (screens.isEmpty())
            QSKIP("one screen here: the registration under Xvfb with two screens runs this");
        PdfPreviewPage* page = openPattern();
        QVERIFY(page);
        QVERIFY(page->actualSizeButton()->isEnabled());
        page->actualSizeButton()->click();
        QVERIFY(page->state()->isActualSize());
        QVERIFY(page->actualSizeButton()->isChecked());
        QTRY_COMPARE(page->pdfView()->zoomFactor(), page->state()->_zoomLevel);
        QTRY_VERIFY(page->pdfView()->renderedPages().contains(1));
        ScreenSizeCheckDialog* dialog = page->openScreenSizeCheck();
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCOMPARE(dialog->screen(), screens[0]);
        const QImage main = shownOn(screens[0], dialog);
        QVERIFY2(unlike(main, screens[0], dialog) < 0.01, "the check is not shown on the first screen");
        keep(main, QStringLiteral("viewer-actual-size.png"));
        dialog->cancelButton()->click();
        QVERIFY(page->state()->isActualSize());
    }
};

QTEST_MAIN(TestProjectorScreenshots)
#include "tst_projector_screenshots.moc"
