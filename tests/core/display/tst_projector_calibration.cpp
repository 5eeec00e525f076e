// The four-corner calibration: synthetic projector mounts (a known transform
// from table inches to projector pixels) are undone to within 1 mm over a
// 10 x 10 inch grid; quads no projector can show are refused; calibrations
// kept per screen in the settings, damaged entries ignored; screen keys.
#include "display/projection_view.h"
#include "display/projector_calibration.h"
#include "display/screen_identity.h"
#include "test_environment.h"
#include "utils/app_error.h"

#include <QLocale>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>

#include <cmath>
#include <memory>

Q_DECLARE_METATYPE(ProjectorCalibration::Corners)
Q_DECLARE_METATYPE(TableRectangle)
Q_DECLARE_METATYPE(ScreenIdentity)

namespace {

constexpr double oneMillimetre = 1.0 / 25.4;

ProjectorCalibration::Corners cornersOf(const QTransform& mount, const TableRectangle& rectangle) {
    const double w = rectangle.widthInches();
    const double h = rectangle.heightInches();
    return {mount.map(QPointF(0, 0)), mount.map(QPointF(w, 0)), mount.map(QPointF(w, h)),
            mount.map(QPointF(0, h))};
}

// A projective matrix written out: (x, y) -> ((a x + c y + e) / w, (b x + d y + f) / w), w = g x + h y + 1.
QTransform projective(double a, double b, double c, double d, double e, double f, double g, double h) {
    // QTransform takes m11, m12, m13, m21, m22, m23, m31, m32, m33 and maps x' = m11 x + m21 y +
    // m31 and w = m13 x + m23 y + m33, so g and h land in the third column and e, f in the
    // translation row. In the "keystone vertical" row, w is 1 at y = 0 and 1.216 at y = 18, so the
    // near edge is drawn smaller.
    return QTransform(a, b, g, c, d, h, e, f, 1);
}

// Every field but the name is fixed here, so two identities built by this helper differ only
// through the name.
ScreenIdentity screenNamed(const QString& name) {
    return ScreenIdentity{name, QStringLiteral("Epson"), QStringLiteral("EH-TW7000"),
                          QStringLiteral("X5JK0012"), QSize(1920, 1080)};
}

} // namespace

// init and cleanup wrap every test function and every data row, so each one runs against its own
// settings.
class TestProjectorCalibration : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSupport::IsolatedSettings> m_settings;

private slots:
    void initTestCase() { TestSupport::initApplication(); }
    // A fresh IsolatedSettings per row, so nothing saved in one row is seen by the next.
    // storeRoundTrip's first load and screenKeysNeverCollide's group counts rely on this.
    void init() { m_settings = std::make_unique<TestSupport::IsolatedSettings>(); }
    // Destroys the settings before the next init makes new ones.
    void cleanup() { m_settings.reset(); }

    // Every row is a mount from table inches to projector pixels: plain scales, rotations,
    // keystones (a nonzero g or h, so w varies over the table), and mirrors (a negative x scale).
    // metricMat is 60 x 45 cm, about 23.62 x 17.72 in, so the corners are not on whole inches.
    void mountsAreUndoneOverTheGrid_data() {
        QTest::addColumn<QTransform>("mount");
        QTest::addColumn<TableRectangle>("rectangle");
        const TableRectangle mat{24, 18, LengthUnit::Inches};
        const TableRectangle metricMat{60, 45, LengthUnit::Centimetres};
        // The six-argument QTransform is m11, m12, m21, m22, dx, dy: 38.5 px per inch, with mark 1
        // at (120, 40).
        QTest::newRow("scale") << QTransform(38.5, 0, 0, 38.5, 120, 40) << mat;
        QTest::newRow("anisotropic scale") << QTransform(41.0, 0, 0, 37.2, 90, 70) << mat;
        // Qt applies these to a point in reverse order: scale to 36 px per inch, then rotate 7
        // degrees, then shift mark 1 to (200, 60).
        QTest::newRow("rotation 7 degrees") << QTransform().translate(200, 60).rotate(7).scale(36, 36) << mat;
        // The table's x axis points almost straight up from (300, 900). At (24, 0), y is about 900
        // - 960 * 0.9986, or roughly -59, so a corner may lie off any screen and must still be
        // accepted.
        QTest::newRow("rotation -93 degrees")
            << QTransform().translate(300, 900).rotate(-93).scale(40, 40) << mat;
        // Tilted down: the far edge (y = 0) of the table is wider than the near one.
        QTest::newRow("keystone vertical") << projective(44, 0, 0, 40, 100, 50, 0, 0.012) << mat;
        // A negative h makes w shrink toward the near edge: 1 - 0.015 * 18 = 0.73, so the near
        // edge is drawn wider than the far one.
        QTest::newRow("keystone vertical, other way") << projective(36, 0, 0, 40, 200, 30, 0, -0.015) << mat;
        // Here w depends on x: 1.336 at x = 24, so the right edge is drawn shorter than the left.
        QTest::newRow("keystone horizontal") << projective(40, 0, 0, 40, 80, 120, 0.014, 0) << mat;
        QTest::newRow("keystone horizontal, other way")
            << projective(40, 0, 0, 40, 80, 120, -0.013, 0) << mat;
        // All eight entries are nonzero, on the metric mat. At its far corner, w = 1 + 0.009 *
        // 23.62 - 0.011 * 17.72, which is about 1.018.
        QTest::newRow("keystone both ways, turned")
            << projective(38, 6, -5, 39, 260, 80, 0.009, -0.011) << metricMat;
        // Projected through a mirror, or from behind a screen: left and right swap.
        QTest::newRow("mirrored mount") << QTransform(-40, 0, 0, 40, 1800, 60) << mat;
        // Here a is negative, so left and right swap, and at the far corner w = 1 - 0.008 * 23.62
        // + 0.01 * 17.72, about 0.988.
        QTest::newRow("mirrored, keystoned and turned")
            << projective(-37, 4, 3, 40, 1700, 90, -0.008, 0.01) << metricMat;
    }
    // For each mount, fromCorners must accept both the exact corners and the rounded ones. Then an
    // 11 x 11 grid of page points, one inch apart, is checked both ways and the worst distance in
    // inches must stay within a millimetre.
    void mountsAreUndoneOverTheGrid() {
        QFETCH(QTransform, mount);
        QFETCH(TableRectangle, rectangle);
        // Exactly where the marks are shown, and as a mouse places them: on whole pixels.
        for (const bool wholePixels : {false, true}) {
            ProjectorCalibration::Corners corners = cornersOf(mount, rectangle);
            if (wholePixels)
                for (QPointF& corner : corners)
                    corner = QPointF(std::round(corner.x()), std::round(corner.y()));
            const std::optional<ProjectorCalibration> calibration =
                ProjectorCalibration::fromCorners(rectangle, corners);
            QVERIFY(calibration);
            // The mount's inverse gives the true table position of any projector pixel, so it
            // serves as the reference for where the projector really puts a point.
            const QTransform tableFromProjector = mount.inverted();
            // The page at the rectangle's first mark, as it lies unmoved, and
            // turned, mirrored and moved.
            for (const ProjectionOptions& options :
                 {ProjectionOptions(), ProjectionOptions{3, true, QPointF(2, 1.5)}}) {
                // The grid's points from 0 to 10 in lie inside this 12 x 12 page.
                const ProjectionView view(QSizeF(12, 12), options, *calibration);
                double worst = 0;
                for (int row = 0; row <= 10; ++row) {
                    for (int column = 0; column <= 10; ++column) {
                        const QPointF page(column, row);
                        // Where the view says the page point belongs on the table.
                        const QPointF belongs = view.pageToTable().map(page);
                        // Where the real projector shows the pixel the view picked for that point.
                        // Its distance to belongs is the drawing error in inches.
                        const QPointF onTable = tableFromProjector.map(view.pageToProjector().map(page));
                        worst = std::max(worst, QLineF(onTable, belongs).length());
                        // And back from a projector pixel to the table.
                        const QPointF back = calibration->projectorToTable().map(mount.map(belongs));
                        worst = std::max(worst, QLineF(back, belongs).length());
                    }
                }
                QVERIFY2(worst <= oneMillimetre, qPrintable(QStringLiteral("off by %1 in%2")
                                                                .arg(worst)
                                                                .arg(wholePixels ? ", whole pixels" : "")));
            }
            // w > 0 on the rectangle (a painter clips w < 0 away as behind the
            // eye): quadToQuad between convex quads turning either way keeps it.
            const QTransform t = calibration->tableToProjector();
            for (const QPointF& p :
                 {QPointF(0, 0), QPointF(rectangle.widthInches(), rectangle.heightInches())})
                QVERIFY(t.m13() * p.x() + t.m23() * p.y() + t.m33() > 0);
        }
    }

    // The accepted rows must map each mark onto its corner. The refused rows cover points on a
    // line or nearly so, a self-crossing or bent-in quad, a repeated corner, non-finite corners,
    // bad rectangle sizes, and the 200 in / 508 cm limit.
    void degenerateQuadsAreRefused_data() {
        QTest::addColumn<TableRectangle>("rectangle");
        QTest::addColumn<ProjectorCalibration::Corners>("corners");
        QTest::addColumn<bool>("accepted");
        const TableRectangle mat{24, 18, LengthUnit::Inches};
        // An 800 x 600 px square with the mat's 4:3 shape.
        const ProjectorCalibration::Corners square = {QPointF(100, 100), QPointF(900, 100), QPointF(900, 700),
                                                      QPointF(100, 700)};
        QTest::newRow("square") << mat << square << true;
        // Swapping left and right reverses the quad's turning direction. This is accepted, as a
        // mirrored mount produces it.
        QTest::newRow("anticlockwise (mirrored)")
            << mat << ProjectorCalibration::Corners{square[1], square[0], square[3], square[2]} << true;
        QTest::newRow("three on a line")
            << mat
            << ProjectorCalibration::Corners{QPointF(100, 100), QPointF(500, 100), QPointF(900, 100),
                                             QPointF(100, 700)}
            << false;
        // The third corner is only 3 px off the line through the first two, continued over 1600
        // px, so it is refused as too near a line, not only exactly on one.
        QTest::newRow("nearly on a line")
            << mat
            << ProjectorCalibration::Corners{QPointF(100, 100), QPointF(900, 100), QPointF(1700, 103),
                                             QPointF(100, 700)}
            << false;
        // Edges 2 to 3 and 4 to 1 now cross each other.
        QTest::newRow("crossing itself (marks 3 and 4 swapped)")
            << mat << ProjectorCalibration::Corners{square[0], square[1], square[3], square[2]} << false;
        // Mark 3 is pulled inside, so the turn at it goes the other way from the turns at the
        // other corners.
        QTest::newRow("bent in") << mat
                                 << ProjectorCalibration::Corners{square[0], square[1], QPointF(300, 300),
                                                                  square[3]}
                                 << false;
        // Marks 1 and 2 at the same place leave an edge of length 0.
        QTest::newRow("two corners on one place")
            << mat << ProjectorCalibration::Corners{square[0], square[0], square[2], square[3]} << false;
        QTest::newRow("corner not a number")
            << mat
            << ProjectorCalibration::Corners{square[0], QPointF(std::nan(""), 100), square[2], square[3]}
            << false;
        // HUGE_VAL is positive infinity on IEEE doubles.
        QTest::newRow("corner at infinity")
            << mat << ProjectorCalibration::Corners{square[0], QPointF(HUGE_VAL, 100), square[2], square[3]}
            << false;
        // The rectangle is checked as well as the corners: zero, negative and NaN sizes are
        // refused even with a good quad.
        QTest::newRow("width 0") << TableRectangle{0, 18, LengthUnit::Inches} << square << false;
        QTest::newRow("height negative") << TableRectangle{24, -18, LengthUnit::Inches} << square << false;
        QTest::newRow("width not a number")
            << TableRectangle{std::nan(""), 18, LengthUnit::Inches} << square << false;
        // The limit is inclusive. 508 cm is 508 / 2.54 = 200 in exactly, so it passes, while 509
        // cm, about 200.39 in, fails like 200.5 in.
        QTest::newRow("200 in wide") << TableRectangle{200, 18, LengthUnit::Inches} << square << true;
        QTest::newRow("wider than 200 in")
            << TableRectangle{200.5, 18, LengthUnit::Inches} << square << false;
        QTest::newRow("508 cm wide") << TableRectangle{508, 45, LengthUnit::Centimetres} << square << true;
        QTest::newRow("wider than 508 cm")
            << TableRectangle{509, 45, LengthUnit::Centimetres} << square << false;
    }
    // fromCorners must give a value exactly when the row expects acceptance. When it does, each
    // mark must map to within 1e-6 px of its corner, including on the 200 in rectangle.
    void degenerateQuadsAreRefused() {
        QFETCH(TableRectangle, rectangle);
        QFETCH(ProjectorCalibration::Corners, corners);
        QFETCH(bool, accepted);
        const std::optional<ProjectorCalibration> calibration =
            ProjectorCalibration::fromCorners(rectangle, corners);
        QCOMPARE(calibration.has_value(), accepted);
        if (calibration) {
            // Each mark lands on its corner.
            const double w = rectangle.widthInches();
            const double h = rectangle.heightInches();
            // marks[i] pairs with corners[i], in the same order cornersOf uses.
            const QPointF marks[4] = {QPointF(0, 0), QPointF(w, 0), QPointF(w, h), QPointF(0, h)};
            for (int i = 0; i < 4; ++i) {
                const QPointF at = calibration->tableToProjector().map(marks[i]);
                QVERIFY2(QLineF(at, corners[i]).length() < 1e-6, qPrintable(QString::number(i)));
            }
        }
    }

    // initial() must centre a grid of the rectangle's shape inside the window. withCorner and
    // withRectangle return new calibrations, leave start unchanged, and hand back an equal
    // calibration for a drag or rectangle they refuse.
    void draggingACornerKeepsASoundQuad() {
        const TableRectangle mat{24, 18, LengthUnit::Inches};
        const ProjectorCalibration start = ProjectorCalibration::initial(QSizeF(1920, 1080), mat);
        // Centred, with the rectangle's shape.
        const ProjectorCalibration::Corners& c = start.corners();
        // The midpoint of diagonal 1 to 3 is the window centre: half of 1920 x 1080 is (960, 540).
        QCOMPARE((c[0] + c[2]) / 2, QPointF(960, 540));
        // Edge 1 to 2 over edge 2 to 3 equals 24 / 18 = 4 / 3 to within 1e-9.
        QVERIFY(std::fabs(QLineF(c[0], c[1]).length() / QLineF(c[1], c[2]).length() - 24.0 / 18.0) < 1e-9);
        QVERIFY(c[0].x() > 0 && c[0].y() > 0 && c[2].x() < 1920 && c[2].y() < 1080);

        // A sliver of a rectangle still gets a grid one can see and drag.
        const ProjectorCalibration sliver =
            ProjectorCalibration::initial(QSizeF(1920, 1080), TableRectangle{200, 0.01, LengthUnit::Inches});
        // At 200 x 0.01 in the true shape would be 20000 times as wide as tall, so the short edge
        // is held at 100 px or more.
        QVERIFY(QLineF(sliver.corners()[1], sliver.corners()[2]).length() >= 100);
        QVERIFY(QLineF(sliver.corners()[0], sliver.corners()[1]).length() <= 1920);
        // A default-built TableRectangle makes initial() throw instead of returning a grid.
        QVERIFY_THROWS_EXCEPTION(AppError,
                                 ProjectorCalibration::initial(QSizeF(1920, 1080), TableRectangle{}));

        const ProjectorCalibration moved = start.withCorner(2, c[2] + QPointF(30, 12));
        QCOMPARE(moved.corners()[2], c[2] + QPointF(30, 12));
        QCOMPARE(moved.corners()[0], c[0]);
        // Moving one corner must change the whole transform, not only the stored corner.
        QVERIFY(moved.tableToProjector() != start.tableToProjector());
        // Onto the line from mark 2 to mark 4, or onto mark 2: refused.
        QCOMPARE(start.withCorner(2, (c[1] + c[3]) / 2).corners(), c);
        QCOMPARE(start.withCorner(3, c[1]).corners(), c);
        // Corner indices run from 0 to 3. Both 4 and -1 leave the corners as they were instead of
        // failing.
        QCOMPARE(start.withCorner(4, QPointF(0, 0)).corners(), c);
        QCOMPARE(start.withCorner(-1, QPointF(0, 0)).corners(), c);
        // Another rectangle on the same marks.
        const ProjectorCalibration metric =
            start.withRectangle(TableRectangle{60, 45, LengthUnit::Centimetres});
        QCOMPARE(metric.corners(), c);
        QVERIFY(QLineF(metric.tableToProjector().map(QPointF(60 / 2.54, 45 / 2.54)), c[2]).length() < 1e-6);
        // A rectangle of width 0 is refused and the old 24 x 18 in one is kept.
        QCOMPARE(start.withRectangle(TableRectangle{0, 45, LengthUnit::Centimetres}).rectangle(), mat);
    }

    // forWindow rescales the corners by the ratio of the new window to the one they were placed
    // in. Without a known window, it takes the new window as theirs.
    void cornersFollowTheWindowsScale() {
        const TableRectangle mat{24, 18, LengthUnit::Inches};
        const ProjectorCalibration::Corners corners = {QPointF(130, 90), QPointF(1790, 60),
                                                       QPointF(1700, 1020), QPointF(220, 1000)};
        const ProjectorCalibration placed =
            *ProjectorCalibration::fromCorners(mat, corners, QSizeF(1920, 1080));
        QCOMPARE(placed.windowSize(), QSizeF(1920, 1080));
        // The projector's scaling set to 150 %: the same device pixels, 1280 x 720 logical.
        const ProjectorCalibration scaled = placed.forWindow(QSizeF(1280, 720));
        QCOMPARE(scaled.windowSize(), QSizeF(1280, 720));
        for (const QPointF& mark :
             {QPointF(0, 0), QPointF(24, 0), QPointF(24, 18), QPointF(0, 18), QPointF(7, 11)}) {
            const QPointF expected = placed.tableToProjector().map(mark) / 1.5;
            QVERIFY2(QLineF(scaled.tableToProjector().map(mark), expected).length() < 1e-9,
                     qPrintable(QStringLiteral("%1, %2").arg(mark.x()).arg(mark.y())));
        }
        // Scaling back up restores the corners the calibration was made with.
        QCOMPARE(scaled.forWindow(QSizeF(1920, 1080)).corners(), corners);
        // Corners whose window is not known take the window as theirs.
        const ProjectorCalibration unknown = *ProjectorCalibration::fromCorners(mat, corners);
        QVERIFY(unknown.windowSize().isEmpty());
        QCOMPARE(unknown.forWindow(QSizeF(1280, 720)).corners(), corners);
        QCOMPARE(unknown.forWindow(QSizeF(1280, 720)).windowSize(), QSizeF(1280, 720));
        // A window not made yet changes nothing.
        QCOMPARE(placed.forWindow(QSizeF(0, 0)).corners(), corners);
        QCOMPARE(placed.forWindow(QSizeF(0, 0)).windowSize(), QSizeF(1920, 1080));
        // Dragging keeps the window.
        QCOMPARE(placed.withCorner(0, QPointF(140, 95)).windowSize(), QSizeF(1920, 1080));
    }

    void storeRoundTrip() {
        const ScreenIdentity projector = screenNamed(QStringLiteral("HDMI-1"));
        const ScreenIdentity other = screenNamed(QStringLiteral("HDMI-2"));
        // The settings start empty, so nothing is stored for this screen yet.
        QVERIFY(!ProjectorCalibrationStore::load(projector));
        // Numbers that a locale would write with a comma, and one that needs every digit.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // The guard restores the C locale on every way out, even when a check returns early.
        auto cLocale = qScopeGuard([] { QLocale::setDefault(QLocale::c()); }); // also when a check fails
        const TableRectangle rectangle{60.96, 45.72, LengthUnit::Centimetres};
        const ProjectorCalibration::Corners corners = {QPointF(101.25, 97.5), QPointF(1803.1, 88.0),
                                                       QPointF(1822.0, 1001.7), QPointF(0.1 + 0.2, 1010.0)};
        const std::optional<ProjectorCalibration> calibration =
            ProjectorCalibration::fromCorners(rectangle, corners);
        QVERIFY(calibration);
        // Captured before saving, so any message from save or load would show up in the check
        // below.
        TestSupport::DiagnosticCapture console;
        ProjectorCalibrationStore::save(projector, *calibration);
        // The C locale is back before loading, so the load cannot reuse the German format.
        QLocale::setDefault(QLocale::c());
        const std::optional<ProjectorCalibration> loaded = ProjectorCalibrationStore::load(projector);
        QVERIFY(loaded);
        QCOMPARE(loaded->rectangle(), rectangle);
        QCOMPARE(loaded->corners(), corners); // exactly: 0.1 + 0.2 is not 0.3
        QVERIFY(loaded->windowSize().isEmpty());
        QVERIFY(!ProjectorCalibrationStore::load(other));
        // With the window the corners were placed in.
        ProjectorCalibrationStore::save(other, calibration->forWindow(QSizeF(1707.5, 960)));
        QCOMPARE(ProjectorCalibrationStore::load(other)->windowSize(), QSizeF(1707.5, 960));
        QCOMPARE(ProjectorCalibrationStore::load(other)->corners(), corners);
        // Entries live under settingsGroup, then the screen's key. The width is kept in the
        // rectangle's own unit (cm here) and with a decimal point.
        const QString group = QLatin1String(ProjectorCalibrationStore::settingsGroup) + QLatin1Char('/') +
                              projector.settingsKey();
        QCOMPARE(QSettings().value(group + QStringLiteral("/width")).toString(), QStringLiteral("60.96"));
        QVERIFY(console.lines().isEmpty());

        // After remove, load finds nothing and prints nothing, unlike a damaged entry.
        ProjectorCalibrationStore::remove(projector);
        QVERIFY(!ProjectorCalibrationStore::load(projector));
        QVERIFY(console.lines().isEmpty());
    }

    // Each row spoils one entry of a good save. An invalid QVariant means the key is deleted
    // instead of set.
    void damagedEntriesLoadAsNothing_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("width not a number") << "width" << QVariant(QStringLiteral("wide"));
        // The store refuses a decimal comma, even though typed rectangle text accepts one.
        QTest::newRow("width with a comma") << "width" << QVariant(QStringLiteral("60,96"));
        QTest::newRow("width infinite") << "width" << QVariant(QStringLiteral("inf"));
        QTest::newRow("height 0") << "height" << QVariant(QStringLiteral("0"));
        QTest::newRow("unknown unit") << "unit" << QVariant(QStringLiteral("mm"));
        QTest::newRow("corner missing") << "corner3_y" << QVariant();
        QTest::newRow("corner not a number") << "corner1_x" << QVariant(QStringLiteral("nan"));
        QTest::newRow("window width in words") << "window_width" << QVariant(QStringLiteral("wide"));
        QTest::newRow("window height missing") << "window_height" << QVariant();
        // A window size stored as 0 is damage, while a calibration saved without any window loads
        // with an empty one.
        QTest::newRow("window of no size") << "window_width" << QVariant(QStringLiteral("0"));
        // Mark 3 moved past mark 4 by hand in the file: the quad crosses itself.
        QTest::newRow("quad crossing itself") << "corner3_x" << QVariant(QStringLiteral("-600"));
    }
    // A good save must load. After one key is spoiled, load must give nothing and print exactly
    // one line naming the screen.
    void damagedEntriesLoadAsNothing() {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        const ScreenIdentity projector = screenNamed(QStringLiteral("DP-3"));
        const std::optional<ProjectorCalibration> calibration = ProjectorCalibration::fromCorners(
            TableRectangle{24, 18, LengthUnit::Inches},
            {QPointF(100, 100), QPointF(900, 100), QPointF(900, 700), QPointF(100, 700)}, QSizeF(1920, 1080));
        QVERIFY(calibration);
        ProjectorCalibrationStore::save(projector, *calibration);
        QVERIFY(ProjectorCalibrationStore::load(projector));
        const QString group = QLatin1String(ProjectorCalibrationStore::settingsGroup) + QLatin1Char('/') +
                              projector.settingsKey();
        {
            // The block ends this QSettings before load reads the same group.
            QSettings settings;
            if (value.isValid())
                settings.setValue(group + QLatin1Char('/') + key, value);
            else
                settings.remove(group + QLatin1Char('/') + key);
        }
        // Captured only now, so the one expected line comes from the damaged load and not from the
        // good save and load above.
        TestSupport::DiagnosticCapture console;
        QVERIFY(!ProjectorCalibrationStore::load(projector));
        QCOMPARE(console.lines().size(), 1);
        QVERIFY2(console.lines().first().contains(QStringLiteral("DP-3")),
                 qPrintable(console.lines().first()));
    }

    // Pairs of identities whose keys must differ. They cover separators, escapes, case, control
    // characters, accents, a moved field boundary, resolution, and a slash in the serial.
    void screenKeysNeverCollide_data() {
        QTest::addColumn<ScreenIdentity>("first");
        QTest::addColumn<ScreenIdentity>("second");
        const ScreenIdentity base = screenNamed(QStringLiteral("HDMI-1"));
        // Copies base and changes only the name, so the pair differs in that field alone.
        auto named = [&](const QString& name) {
            ScreenIdentity s = base;
            s.name = name;
            return s;
        };
        QTest::newRow("slash and backslash") << named(QStringLiteral("A/B")) << named(QStringLiteral("A\\B"));
        QTest::newRow("slash and its escape")
            << named(QStringLiteral("A/B")) << named(QStringLiteral("A%2FB"));
        QTest::newRow("case only") << named(QStringLiteral("DELL U2720Q"))
                                   << named(QStringLiteral("Dell U2720Q"));
        QTest::newRow("newline and tab") << named(QStringLiteral("A\nB")) << named(QStringLiteral("A\tB"));
        // The literal is split because "\x01B" would be read as the single hex escape \x1B.
        QTest::newRow("dropped character") << named(QStringLiteral("A\x01"
                                                                   "B"))
                                           << named(QStringLiteral("AB"));
        // A key that dropped or folded accents would make these two collide.
        QTest::newRow("non-ASCII") << named(QStringLiteral("Écran")) << named(QStringLiteral("Ecran"));
        // "HDMI_1" + "Epson" against "HDMI" + "1_Epson": the separator inside a field.
        ScreenIdentity before = base;
        before.name = QStringLiteral("HDMI_1");
        ScreenIdentity after = base;
        after.name = QStringLiteral("HDMI");
        after.manufacturer = QStringLiteral("1_Epson");
        QTest::newRow("field boundary moved") << before << after;
        ScreenIdentity resized = base;
        resized.pixelSize = QSize(1280, 720);
        QTest::newRow("resolution") << base << resized;
        ScreenIdentity serial = base;
        serial.serialNumber = base.serialNumber + QLatin1Char('/');
        QTest::newRow("serial with a slash") << base << serial;
    }
    // Keys must be the same on every call, differ even when case is ignored, and use only
    // printable ASCII without either slash, which QSettings reads as a group separator. Saving to
    // both keys must then make exactly two separate groups.
    void screenKeysNeverCollide() {
        QFETCH(ScreenIdentity, first);
        QFETCH(ScreenIdentity, second);
        const QString a = first.settingsKey();
        const QString b = second.settingsKey();
        QCOMPARE(first.settingsKey(), a); // stable
        QVERIFY(a.compare(b, Qt::CaseInsensitive) != 0);
        for (const QString& key : {a, b}) {
            QVERIFY2(!key.contains(QLatin1Char('/')) && !key.contains(QLatin1Char('\\')), qPrintable(key));
            for (const QChar c : key)
                QVERIFY2(c.unicode() >= 0x20 && c.unicode() < 0x7f, qPrintable(key));
        }
        // Each keeps its own calibration.
        const TableRectangle mat{24, 18, LengthUnit::Inches};
        // Grids for two window sizes have different corners, so each load shows which save it
        // found.
        const ProjectorCalibration one = ProjectorCalibration::initial(QSizeF(1920, 1080), mat);
        const ProjectorCalibration two = ProjectorCalibration::initial(QSizeF(1280, 720), mat);
        ProjectorCalibrationStore::save(first, one);
        ProjectorCalibrationStore::save(second, two);
        QCOMPARE(ProjectorCalibrationStore::load(first)->corners(), one.corners());
        QCOMPARE(ProjectorCalibrationStore::load(second)->corners(), two.corners());
        // The only top-level group is the store's. Inside it are exactly two screen groups, so
        // neither key was split into subgroups.
        QCOMPARE(QSettings().childGroups().size(), 1);
        QSettings settings;
        settings.beginGroup(QLatin1String(ProjectorCalibrationStore::settingsGroup));
        QCOMPARE(settings.childGroups().size(), 2);
    }
};

// Builds a main that runs the tests with a QCoreApplication, so no GUI application is created.
QTEST_GUILESS_MAIN(TestProjectorCalibration)
#include "tst_projector_calibration.moc"
