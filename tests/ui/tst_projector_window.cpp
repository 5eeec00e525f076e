#include "display/projector_calibration.h"
#include "display/projector_state.h"
#include "pdf_fixture.h"
#include "projector/projector_window.h"
#include "projector_grid_pdf.h"
#include "screen_harness.h"
#include "test_environment.h"
#include "viewer/viewer_source.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>
#include <optional>

Q_DECLARE_METATYPE(TableRectangle)

namespace {

constexpr double millimetre = 1.0 / 25.4; // in inches
const QSize windowSize(900, 700);

// Table inches to projector pixels for a projector hung in a known way. The
// page (12 in square) lies on the table at the origin, and so does the
// calibration rectangle: its marks are the page's corners.
QTransform distortionTo(const QPolygonF& projected) {
    QTransform transform;
    const QPolygonF table(QRectF(0, 0, ProjectorGridPdf::pageSide, ProjectorGridPdf::pageSide));
    QPolygonF closedTable = table;
    closedTable.removeLast(); // QPolygonF(QRectF) closes the outline with a fifth point
    const bool ok = QTransform::quadToQuad(closedTable, projected, transform);
    Q_ASSERT(ok);
    return transform;
}

// A plain projector: `pixelsPerInch`, the page's top-left at `at`.
QTransform square(double pixelsPerInch, QPointF at = {150, 50}) {
    return QTransform::fromTranslate(at.x(), at.y()).scale(pixelsPerInch, pixelsPerInch);
}

const TableRectangle pageRectangle{ProjectorGridPdf::pageSide, ProjectorGridPdf::pageSide,
                                   LengthUnit::Inches};

ProjectorCalibration::Corners cornersOf(const QTransform& distortion) {
    const double s = ProjectorGridPdf::pageSide;
    return {distortion.map(QPointF(0, 0)), distortion.map(QPointF(s, 0)), distortion.map(QPointF(s, s)),
            distortion.map(QPointF(0, s))};
}

// Darkness (0 white .. 255 black) of the grabbed image at a projector point
// (logical pixels; the image has the window's device pixels), bilinear.
double darknessAt(const QImage& image, QPointF at) {
    at *= image.devicePixelRatio();
    const double x = at.x() - 0.5, y = at.y() - 0.5;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    auto dark = [&](int px, int py) {
        if (px < 0 || py < 0 || px >= image.width() || py >= image.height())
            return 0.0;
        return 255.0 - qGray(image.pixel(px, py));
    };
    return (dark(x0, y0) * (1 - fx) + dark(x0 + 1, y0) * fx) * (1 - fy) +
           (dark(x0, y0 + 1) * (1 - fx) + dark(x0 + 1, y0 + 1) * fx) * fy;
}

// The picture on the table: the grabbed window mapped back through the known
// distortion, `perInch` samples an inch, as darkness.
struct TablePicture {
    int perInch = 0;
    int side = 0;
    QList<double> dark;
    double at(int x, int y) const { return dark.at(y * side + x); }
};

TablePicture onTable(const QImage& grabbed, const QTransform& distortion, int perInch) {
    TablePicture picture;
    picture.perInch = perInch;
    picture.side = int(ProjectorGridPdf::pageSide * perInch);
    picture.dark.resize(qsizetype(picture.side) * picture.side);
    for (int y = 0; y < picture.side; ++y)
        for (int x = 0; x < picture.side; ++x)
            picture.dark[y * picture.side + x] =
                darknessAt(grabbed, distortion.map(QPointF((x + 0.5) / perInch, (y + 0.5) / perInch)));
    return picture;
}

// The centre of the line across `from`..`to` (table inches, along the other
// axis) near `expected`, from the darkness profile of the samples.
double lineCentre(const TablePicture& picture, bool vertical, double expected, double from, double to) {
    double sum = 0, weight = 0;
    const int n = picture.perInch;
    for (int along = int(from * n); along < int(to * n); ++along)
        for (int across = int((expected - 0.3) * n); across < int((expected + 0.3) * n); ++across) {
            const double d = vertical ? picture.at(across, along) : picture.at(along, across);
            if (d < 64)
                continue; // paper: only the line's own pixels weigh
            sum += d * (across + 0.5) / n;
            weight += d;
        }
    return weight > 0 ? sum / weight : -1;
}

// The centre of line `line` near the crossing at `along` on the other axis:
// the mean of the measurements just before and just after the crossing, on
// the sides where the line runs on.
double centreAcross(const TablePicture& picture, bool vertical, int line, int along) {
    double sum = 0;
    int count = 0;
    if (along > 1) {
        sum += lineCentre(picture, vertical, line, along - 0.35, along - 0.1);
        ++count;
    }
    if (along < ProjectorGridPdf::gridSide + 1) {
        sum += lineCentre(picture, vertical, line, along + 0.1, along + 0.35);
        ++count;
    }
    return sum / count;
}

// How far, in table inches, the worst intersection of the page's 10 x 10 in
// grid lies from its place on the table, seen through the known distortion.
double worstCrossing(const QImage& image, const QTransform& distortion, QString& where) {
    const TablePicture table = onTable(image, distortion, 100);
    double worst = 0;
    for (int i = 1; i <= ProjectorGridPdf::gridSide + 1; ++i)
        for (int j = 1; j <= ProjectorGridPdf::gridSide + 1; ++j) {
            // Each line measured on the sides of the crossing where it
            // runs on (the outer lines end there), off the other line.
            const double x = centreAcross(table, true, i, j);
            const double y = centreAcross(table, false, j, i);
            const double off = std::hypot(x - i, y - j);
            if (off > worst) {
                worst = off;
                where = QStringLiteral("(%1, %2) found at (%3, %4)").arg(i).arg(j).arg(x).arg(y);
            }
        }
    return worst;
}

} // namespace

class TestProjectorWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_files;
    std::unique_ptr<TestSupport::IsolatedSettings> m_settings;
    std::unique_ptr<ProjectorState> m_state;
    std::unique_ptr<ProjectorWindow> m_window;
    QString m_grid;

    const ScreenIdentity m_screen{QStringLiteral("TEST-1"), QStringLiteral("Maker"), QStringLiteral("Beamer"),
                                  QStringLiteral("42"), windowSize};

    // The window on the grid page, calibrated as the known distortion gives.
    bool project(const QTransform& distortion, const QString& pdf = {}) {
        const std::optional<ProjectorCalibration> calibration =
            ProjectorCalibration::fromCorners(pageRectangle, cornersOf(distortion));
        if (!calibration)
            return false;
        ProjectorCalibrationStore::save(m_screen, *calibration);
        m_state = std::make_unique<ProjectorState>();
        m_state->setPageSize(QSizeF(ProjectorGridPdf::pageSide, ProjectorGridPdf::pageSide));
        m_state->chooseScreen(m_screen, QSizeF(windowSize));
        if (m_state->isCalibrating() || m_state->calibration() != *calibration)
            return false;
        m_window = std::make_unique<ProjectorWindow>(m_state.get());
        m_window->resize(windowSize);
        m_window->setSource(ViewerSource::file(pdf.isEmpty() ? m_grid : pdf), 1);
        m_window->show();
        return QTest::qWaitForWindowExposed(m_window.get());
    }

    // The window once every tile it needs is drawn.
    QImage grabbed() {
        return TestSupport::grabWithEveryTile(m_window.get()).convertToFormat(QImage::Format_RGB32);
    }

private Q_SLOTS:
    void initTestCase() {
        qputenv("HOME", m_home.path().toUtf8());
        TestSupport::initApplication();
        m_grid = m_files.filePath(QStringLiteral("grid.pdf"));
        QVERIFY(PdfFixture::writeFile(m_grid, ProjectorGridPdf::make()));
    }

    void init() { m_settings = std::make_unique<TestSupport::IsolatedSettings>(); }

    void cleanup() {
        m_window.reset();
        m_state.reset();
        m_settings.reset();
    }

    // Every intersection of the page's 10 x 10 inch grid lands within 1 mm of
    // its place on the table, however the projector hangs: the window is
    // grabbed, mapped back onto the table through the known distortion, and
    // the lines' centres are measured in the pixels.
    void gridLandsOnTheTable_data() {
        QTest::addColumn<QTransform>("distortion");
        QTest::newRow("square") << square(48);
        QTest::newRow("scale") << square(37, {200, 110});
        QTest::newRow("rotation") << QTransform::fromTranslate(-6, -6) * QTransform().rotate(12) *
                                         QTransform::fromScale(44, 44) * QTransform::fromTranslate(450, 350);
        QTest::newRow("keystone, top narrower") << distortionTo(
            QPolygonF({QPointF(260, 40), QPointF(640, 40), QPointF(760, 660), QPointF(140, 660)}));
        QTest::newRow("keystone, bottom narrower") << distortionTo(
            QPolygonF({QPointF(120, 30), QPointF(780, 30), QPointF(630, 670), QPointF(270, 670)}));
        QTest::newRow("keystone, left narrower") << distortionTo(
            QPolygonF({QPointF(170, 190), QPointF(760, 20), QPointF(760, 680), QPointF(170, 510)}));
        QTest::newRow("keystone, both ways") << distortionTo(
            QPolygonF({QPointF(230, 80), QPointF(700, 30), QPointF(800, 640), QPointF(120, 600)}));
        QTest::newRow("mirrored mount") << QTransform::fromTranslate(750, 50).scale(-48, 48);
        QTest::newRow("mirrored and keystoned") << distortionTo(
            QPolygonF({QPointF(700, 60), QPointF(220, 40), QPointF(150, 660), QPointF(770, 620)}));
    }

    void gridLandsOnTheTable() {
        QFETCH(QTransform, distortion);
        QVERIFY(project(distortion));
        const QImage image = grabbed();
        QVERIFY(!image.isNull());
        // Rendered at the projector's device pixels, not its logical ones.
        QCOMPARE(image.size(), windowSize * m_window->devicePixelRatioF());
        const double centre = m_state->view().projectorPixelsPerInchAt(QPointF(6, 6));
        QVERIFY2(m_window->renderPixelsPerInch() >= centre * m_window->devicePixelRatioF(),
                 qPrintable(QString::number(m_window->renderPixelsPerInch())));
        QString where;
        const double worst = worstCrossing(image, distortion, where);
        QVERIFY2(worst <= millimetre, qPrintable(QStringLiteral("%1 in off at %2").arg(worst).arg(where)));
    }

    // A mirrored mount calibrated as a user does it: the starting grid, the
    // handles swapped, each dragged with the mouse onto its mark (whole
    // pixels); then the 10 x 10 in grid lands within 1 mm on the table.
    void mirroredMountCalibratedWithTheMouse_data() {
        QTest::addColumn<QTransform>("distortion");
        QTest::newRow("mirrored mount") << QTransform::fromTranslate(750.3, 50.6).scale(-48, 48);
        QTest::newRow("mirrored and keystoned") << distortionTo(QPolygonF(
            {QPointF(700.4, 60.2), QPointF(220.7, 40.1), QPointF(150.2, 660.6), QPointF(770.5, 620.3)}));
    }

    void mirroredMountCalibratedWithTheMouse() {
        QFETCH(QTransform, distortion);
        m_state = std::make_unique<ProjectorState>();
        m_state->setPageSize(QSizeF(ProjectorGridPdf::pageSide, ProjectorGridPdf::pageSide));
        m_state->setWidthText(QString::number(ProjectorGridPdf::pageSide));
        m_state->setHeightText(QString::number(ProjectorGridPdf::pageSide));
        m_state->chooseScreen(m_screen, QSizeF(windowSize));
        QVERIFY(m_state->isCalibrating());
        m_window = std::make_unique<ProjectorWindow>(m_state.get());
        m_window->resize(windowSize);
        m_window->setSource(ViewerSource::file(m_grid), 1);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_state->setMirroredMount(true);

        const ProjectorCalibration::Corners marks = cornersOf(distortion);
        // A handle that would fold the quad on its way is dragged again after the others.
        bool placed = false;
        for (int round = 0; round < 4 && !placed; ++round) {
            placed = true;
            for (int corner = 0; corner < 4; ++corner) {
                const QPoint target = marks[size_t(corner)].toPoint();
                const QPoint from = m_state->calibration().corners()[size_t(corner)].toPoint();
                if (from == target)
                    continue;
                QTest::mousePress(m_window.get(), Qt::LeftButton, {}, from);
                for (int step = 1; step <= 10; ++step) {
                    const QPoint at = from + (target - from) * step / 10;
                    QMouseEvent move(QEvent::MouseMove, QPointF(at), m_window->mapToGlobal(QPointF(at)),
                                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
                    QCoreApplication::sendEvent(m_window.get(), &move);
                }
                QTest::mouseRelease(m_window.get(), Qt::LeftButton, {}, target);
                placed = placed && m_state->calibration().corners()[size_t(corner)] == QPointF(target);
            }
        }
        QVERIFY(placed);
        QVERIFY(m_state->isMirroredMount());
        m_state->finishCalibrating();

        const QImage image = grabbed();
        QVERIFY(!image.isNull());
        QString where;
        const double worst = worstCrossing(image, distortion, where);
        QVERIFY2(worst <= millimetre, qPrintable(QStringLiteral("%1 in off at %2").arg(worst).arg(where)));
    }

    // An A0 plan through calibrations at the extremes (a rectangle shown a
    // few pixels small, one spread over the window, a keystone so strong that
    // the window reaches the projection's horizon): the tiles one paint asks
    // for stay within the renderer's budget, and the page is still drawn from them.
    void extremeCalibrationsStayWithinTheBudget_data() {
        QTest::addColumn<TableRectangle>("rectangle");
        QTest::addColumn<QPolygonF>("quad");
        QTest::newRow("tiny") << TableRectangle{24, 18, LengthUnit::Inches}
                              << QPolygonF({QPointF(440, 340), QPointF(464, 340), QPointF(464, 358),
                                            QPointF(440, 358)});
        QTest::newRow("spread") << TableRectangle{1, 0.75, LengthUnit::Inches}
                                << QPolygonF({QPointF(20, 20), QPointF(880, 20), QPointF(880, 665),
                                              QPointF(20, 665)});
        QTest::newRow("keystone to the horizon")
            << TableRectangle{24, 18, LengthUnit::Inches}
            << QPolygonF({QPointF(100, 100), QPointF(800, 100), QPointF(460, 130), QPointF(440, 130)});
        QTest::newRow("keystone, the horizon beyond the window")
            << TableRectangle{24, 18, LengthUnit::Inches}
            << QPolygonF({QPointF(50, 650), QPointF(850, 650), QPointF(470, 20), QPointF(430, 20)});
    }

    void extremeCalibrationsStayWithinTheBudget() {
        QFETCH(TableRectangle, rectangle);
        QFETCH(QPolygonF, quad);
        const std::optional<ProjectorCalibration> calibration = ProjectorCalibration::fromCorners(
            rectangle, {quad.at(0), quad.at(1), quad.at(2), quad.at(3)}, QSizeF(windowSize));
        QVERIFY(calibration);
        ProjectorCalibrationStore::save(m_screen, *calibration);
        const QSizeF a0(33.11, 46.81);
        m_state = std::make_unique<ProjectorState>();
        m_state->setPageSize(a0);
        m_state->chooseScreen(m_screen, QSizeF(windowSize));
        QVERIFY(!m_state->isCalibrating());
        m_window = std::make_unique<ProjectorWindow>(m_state.get());
        m_window->resize(windowSize);
        const QString pdf = m_files.filePath(QStringLiteral("a0.pdf"));
        QVERIFY(PdfFixture::writeFile(
            pdf, PdfFixture::makePdf({PdfFixture::PageRecipe::sized(a0.width() * 72, a0.height() * 72)})));
        m_window->setSource(ViewerSource::file(pdf), 1);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->repaint();
        const double perInch = m_window->renderPixelsPerInch();
        QVERIFY(perInch > 0);
        const QSize pageDevice(int(std::ceil(a0.width() * perInch)), int(std::ceil(a0.height() * perInch)));
        const QRectF shown = m_state->view().pageAreaShown(QSizeF(windowSize));
        QVERIFY(!shown.isEmpty());
        const QRectF device(shown.left() * perInch, shown.top() * perInch, shown.width() * perInch,
                            shown.height() * perInch);
        qint64 bytes = 0;
        for (const PageTileRenderer::TileKey& key : PageTileRenderer::tilesIn(1, pageDevice, device))
            bytes += qint64(key.area.width()) * key.area.height() * 4;
        QVERIFY2(bytes <= PageTileRenderer::imageBudgetBytes,
                 qPrintable(QStringLiteral("%1 MB at %2 px/in").arg(bytes >> 20).arg(perInch)));
        QVERIFY(QTest::qWaitFor([&] { return m_window->isComplete(); }, 120000));
        // Drawn from tiles that are kept, within the budget.
        QVERIFY(m_window->tiles().imageBytes() > 0);
        QVERIFY(m_window->tiles().imageBytes() <= PageTileRenderer::imageBudgetBytes);
    }

    // Light lines on black: the paper dark, the lines bright.
    void invertedShowsLightLinesOnBlack() {
        const QTransform distortion = square(48);
        QVERIFY(project(distortion));
        const QImage plain = grabbed();
        m_state->setInverted(true);
        const QImage inverted = grabbed();
        QVERIFY(!plain.isNull() && !inverted.isNull());
        const QPointF cell = distortion.map(QPointF(5.5, 5.5));
        const QPointF line = distortion.map(QPointF(5.0, 5.5));
        QVERIFY(qGray(plain.pixel(cell.toPoint())) > 230);
        QVERIFY(qGray(inverted.pixel(cell.toPoint())) < 25);
        QVERIFY(darknessAt(plain, line) > 128);
        QVERIFY(darknessAt(inverted, line) < 128);
    }

    // A line grows by the thickening, in projector pixels, and stays centred.
    void thickeningGrowsTheLines_data() {
        QTest::addColumn<int>("pixels");
        QTest::addColumn<bool>("inverted");
        QTest::newRow("2 px") << 2 << false;
        QTest::newRow("3 px") << 3 << false;
        QTest::newRow("6 px, inverted") << 6 << true;
    }

    void thickeningGrowsTheLines() {
        QFETCH(int, pixels);
        QFETCH(bool, inverted);
        // A scale the renderer uses as it is, so device and projector pixels agree.
        const double perInch = std::pow(2.0, 45.0 / 8.0);
        const QTransform distortion = square(perInch);
        QVERIFY(project(distortion));
        m_state->setInverted(inverted);
        auto lineWidths = [&](const QImage& image) {
            // Across each vertical line at mid-height of a row of cells.
            QList<double> widths;
            const int row = distortion.map(QPointF(0, 5.5)).toPoint().y();
            for (int i = 2; i <= 10; ++i) {
                const int centre = qRound(distortion.map(QPointF(i, 0)).x());
                double width = 0;
                for (int x = centre - 12; x <= centre + 12; ++x) {
                    const int grey = qGray(image.pixel(x, row));
                    width += (inverted ? grey : 255 - grey) / 255.0;
                }
                widths.append(width);
            }
            return widths;
        };
        const QList<double> before = lineWidths(grabbed());
        m_state->setLineThickening(pixels);
        const QImage thick = grabbed();
        QVERIFY(!thick.isNull());
        const QList<double> after = lineWidths(thick);
        for (int k = 0; k < before.size(); ++k)
            QVERIFY2(std::abs(after.at(k) - before.at(k) - pixels) <= 0.75,
                     qPrintable(QStringLiteral("line %1: %2 px, then %3 px")
                                    .arg(k + 2)
                                    .arg(before.at(k))
                                    .arg(after.at(k))));
        // Grown into the cells on both sides: the middle of a cell stays paper.
        const QPointF cell = distortion.map(QPointF(5.5, 5.5));
        const int paper = qGray(thick.pixel(cell.toPoint()));
        QVERIFY(inverted ? paper < 25 : paper > 230);
    }

    // The markers of the page's top-left corner land where the turn and the
    // mirror put them, and nowhere else.
    void turnsAndMirrorMoveTheMarkers_data() {
        QTest::addColumn<int>("turnsRight");
        QTest::addColumn<bool>("mirrored");
        QTest::addColumn<QPointF>("large");
        QTest::addColumn<QPointF>("small");
        QTest::newRow("upright") << 0 << false << QPointF(0.5, 0.5) << QPointF(1.5, 0.5);
        QTest::newRow("a quarter right") << 1 << false << QPointF(11.5, 0.5) << QPointF(11.5, 1.5);
        QTest::newRow("half") << 2 << false << QPointF(11.5, 11.5) << QPointF(10.5, 11.5);
        QTest::newRow("a quarter left") << 3 << false << QPointF(0.5, 11.5) << QPointF(0.5, 10.5);
        QTest::newRow("mirrored") << 0 << true << QPointF(11.5, 0.5) << QPointF(10.5, 0.5);
        QTest::newRow("mirrored, a quarter right") << 1 << true << QPointF(11.5, 11.5) << QPointF(11.5, 10.5);
        QTest::newRow("mirrored, a quarter left") << 3 << true << QPointF(0.5, 0.5) << QPointF(0.5, 1.5);
    }

    void turnsAndMirrorMoveTheMarkers() {
        QFETCH(int, turnsRight);
        QFETCH(bool, mirrored);
        QFETCH(QPointF, large);
        QFETCH(QPointF, small);
        const QTransform distortion = square(48);
        QVERIFY(project(distortion));
        for (int i = 0; i < turnsRight; ++i)
            m_state->rotateRight();
        m_state->setMirrored(mirrored);
        const QImage image = grabbed();
        QVERIFY(!image.isNull());
        // Every place a marker can take, dark only where this one is.
        const QList<QPointF> places{{0.5, 0.5},  {11.5, 0.5},  {11.5, 11.5}, {0.5, 11.5},
                                    {1.5, 0.5},  {11.5, 1.5},  {10.5, 11.5}, {0.5, 10.5},
                                    {10.5, 0.5}, {11.5, 10.5}, {1.5, 11.5},  {0.5, 1.5}};
        for (const QPointF& place : places) {
            const bool dark = darknessAt(image, distortion.map(place)) > 128;
            QVERIFY2(dark == (place == large || place == small),
                     qPrintable(QStringLiteral("(%1, %2) %3")
                                    .arg(place.x())
                                    .arg(place.y())
                                    .arg(dark ? "dark" : "white")));
        }
    }

    // The check grid draws the table's inches over whatever is projected.
    void checkGridShowsTableInches() {
        const QTransform distortion = square(48, {150, 50});
        QVERIFY(project(distortion));
        m_state->setInverted(true); // a black page: the grid's lines stand out
        const QImage without = grabbed();
        m_state->setCheckGridShown(true);
        const QImage with = grabbed();
        QVERIFY(!without.isNull() && !with.isNull());
        // On the table's half-inch marks there is no line either way; on the
        // whole inches of the table (off the page's own lines too: beyond it) there is.
        const QPointF half = distortion.map(QPointF(3.5, 3.5));
        QCOMPARE(qGray(with.pixel(half.toPoint())) < 40, true);
        for (const double x : {-2.0, 13.0, 14.0}) {
            const QPointF at = distortion.map(QPointF(x, 6.5));
            QVERIFY2(qGray(without.pixel(at.toPoint())) < 40, qPrintable(QString::number(x)));
            QVERIFY2(qGray(with.pixel(at.toPoint())) > 60, qPrintable(QString::number(x)));
        }
    }

    // The corners are placed from the keyboard (Tab or 1-4 picks one, the
    // arrows move it a pixel, Shift ten) and with the mouse; Escape closes.
    void cornersMoveFromKeyboardAndMouse() {
        m_state = std::make_unique<ProjectorState>();
        m_state->chooseScreen(m_screen, QSizeF(windowSize));
        QVERIFY(m_state->isCalibrating()); // nothing stored: calibration first
        m_window = std::make_unique<ProjectorWindow>(m_state.get());
        m_window->resize(windowSize);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        const ProjectorCalibration::Corners start = m_state->calibration().corners();

        QTest::keyClick(m_window.get(), Qt::Key_2);
        QCOMPARE(m_window->selectedCorner(), 1);
        QTest::keyClick(m_window.get(), Qt::Key_Right);
        QTest::keyClick(m_window.get(), Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(m_state->calibration().corners()[1], start[1] + QPointF(1, 10));
        QTest::keyClick(m_window.get(), Qt::Key_Tab);
        QCOMPARE(m_window->selectedCorner(), 2);
        QTest::keyClick(m_window.get(), Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(m_state->calibration().corners()[2], start[2] + QPointF(-10, 0));
        QCOMPARE(m_state->calibration().corners()[0], start[0]);
        QCOMPARE(m_state->calibration().corners()[3], start[3]);

        // Dragging corner 4 from where it is shown.
        const QPoint from = m_state->calibration().corners()[3].toPoint() + QPoint(3, -2);
        const QPoint to = from + QPoint(-30, 25);
        QTest::mousePress(m_window.get(), Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), m_window->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_window.get(), &move);
        QTest::mouseRelease(m_window.get(), Qt::LeftButton, {}, to);
        QCOMPARE(m_window->selectedCorner(), 3);
        QCOMPARE(m_state->calibration().corners()[3], QPointF(to));
        // Far from every corner a press moves nothing.
        const ProjectorCalibration before = m_state->calibration();
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {},
                          QPoint(windowSize.width() / 2, windowSize.height() / 2));
        QVERIFY(m_state->calibration() == before);

        // Out of calibration the arrows move the pattern instead, and no corner.
        m_state->finishCalibrating();
        const ProjectorCalibration placed = m_state->calibration();
        const QPointF offset = m_state->offset();
        QTest::keyClick(m_window.get(), Qt::Key_Right);
        QTest::keyClick(m_window.get(), Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(m_state->offset(), offset + QPointF(1, 0.1));
        QVERIFY(m_state->calibration() == placed);

        QSignalSpy closed(m_window.get(), &ProjectorWindow::closed);
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QCOMPARE(closed.count(), 1);
        QVERIFY(!m_window->isVisible());
    }
};

QTEST_MAIN(TestProjectorWindow)
#include "tst_projector_window.moc"
