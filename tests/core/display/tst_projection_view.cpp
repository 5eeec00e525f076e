// How the page lies on the table and what the projector window covers: the
// footprint of every quarter turn with and without mirroring, the part of the
// page to render, the window's outline on the page, the check grid and the
// local resolution, over plain and keystoned mounts.
#include "display/projection_view.h"

#include <QTest>

#include <cmath>

Q_DECLARE_METATYPE(ProjectionOptions)

namespace {

// A mount of 40 px per inch with mark 1 at (x, y) of the window.
ProjectorCalibration plainMount(double x = 0, double y = 0, const TableRectangle& rectangle = {20, 15}) {
    const double w = rectangle.widthInches() * 40;
    const double h = rectangle.heightInches() * 40;
    return *ProjectorCalibration::fromCorners(
        rectangle, {QPointF(x, y), QPointF(x + w, y), QPointF(x + w, y + h), QPointF(x, y + h)});
}

// Tilted: the far edge of the rectangle is shown wider than the near one.
ProjectorCalibration keystonedMount() {
    return *ProjectorCalibration::fromCorners(
        TableRectangle{20, 15},
        {QPointF(60, 40), QPointF(1860, 10), QPointF(1500, 1000), QPointF(350, 1060)});
}

bool near(QPointF a, QPointF b, double tolerance = 1e-9) {
    return std::hypot(a.x() - b.x(), a.y() - b.y()) <= tolerance;
}

bool nearRect(const QRectF& a, const QRectF& b) {
    return near(a.topLeft(), b.topLeft(), 1e-9) && near(a.bottomRight(), b.bottomRight(), 1e-9);
}

QString text(QPointF p) {
    return QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y());
}

QString text(const QRectF& r) {
    return QStringLiteral("%1 x %2 at %3").arg(r.width()).arg(r.height()).arg(text(r.topLeft()));
}

} // namespace

class TestProjectionView : public QObject {
    Q_OBJECT

private slots:
    void footprints_data() {
        QTest::addColumn<int>("turns");
        QTest::addColumn<bool>("mirrored");
        QTest::addColumn<QSizeF>("footprint");
        // Where the page's top-left, top-right and bottom-left corners land.
        QTest::addColumn<QPointF>("topLeft");
        QTest::addColumn<QPointF>("topRight");
        QTest::addColumn<QPointF>("bottomLeft");
        const QSizeF portrait(8.5, 11);
        const QSizeF landscape(11, 8.5);
        QTest::newRow("upright") << 0 << false << portrait << QPointF(0, 0) << QPointF(8.5, 0)
                                 << QPointF(0, 11);
        QTest::newRow("right") << 1 << false << landscape << QPointF(11, 0) << QPointF(11, 8.5)
                               << QPointF(0, 0);
        QTest::newRow("upside down") << 2 << false << portrait << QPointF(8.5, 11) << QPointF(0, 11)
                                     << QPointF(8.5, 0);
        QTest::newRow("left") << 3 << false << landscape << QPointF(0, 8.5) << QPointF(0, 0)
                              << QPointF(11, 8.5);
        QTest::newRow("left as -1") << -1 << false << landscape << QPointF(0, 8.5) << QPointF(0, 0)
                                    << QPointF(11, 8.5);
        QTest::newRow("five turns") << 5 << false << landscape << QPointF(11, 0) << QPointF(11, 8.5)
                                    << QPointF(0, 0);
        QTest::newRow("mirrored") << 0 << true << portrait << QPointF(8.5, 0) << QPointF(0, 0)
                                  << QPointF(8.5, 11);
        QTest::newRow("mirrored, right")
            << 1 << true << landscape << QPointF(11, 8.5) << QPointF(11, 0) << QPointF(0, 8.5);
        QTest::newRow("mirrored, upside down")
            << 2 << true << portrait << QPointF(0, 11) << QPointF(8.5, 11) << QPointF(0, 0);
        QTest::newRow("mirrored, left")
            << 3 << true << landscape << QPointF(0, 0) << QPointF(0, 8.5) << QPointF(11, 0);
    }
    void footprints() {
        QFETCH(int, turns);
        QFETCH(bool, mirrored);
        QFETCH(QSizeF, footprint);
        QFETCH(QPointF, topLeft);
        QFETCH(QPointF, topRight);
        QFETCH(QPointF, bottomLeft);
        for (const QPointF offset : {QPointF(0, 0), QPointF(2.5, -3)}) {
            const ProjectionView view(QSizeF(8.5, 11), ProjectionOptions{turns, mirrored, offset},
                                      plainMount());
            QCOMPARE(view.footprintSize(), footprint);
            QCOMPARE(view.footprint(), QRectF(offset, footprint));
            const QTransform t = view.pageToTable();
            QVERIFY2(near(t.map(QPointF(0, 0)), topLeft + offset), qPrintable(text(t.map(QPointF(0, 0)))));
            QVERIFY2(near(t.map(QPointF(8.5, 0)), topRight + offset),
                     qPrintable(text(t.map(QPointF(8.5, 0)))));
            QVERIFY2(near(t.map(QPointF(0, 11)), bottomLeft + offset),
                     qPrintable(text(t.map(QPointF(0, 11)))));
            QVERIFY(nearRect(t.mapRect(QRectF(0, 0, 8.5, 11)), view.footprint()));
            // Turned and mirrored, an inch stays an inch.
            QCOMPARE(std::fabs(t.determinant()), 1.0);
            QCOMPARE(t.determinant() < 0, mirrored);
            QVERIFY(near(view.tableToPage().map(t.map(QPointF(3, 7))), QPointF(3, 7)));
        }
    }

    void pageAreaShown_data() {
        QTest::addColumn<ProjectionOptions>("options");
        QTest::addColumn<QSizeF>("window");
        QTest::addColumn<QRectF>("expected");
        // The mount shows the table's [0, 20] x [0, 15] in 800 x 600 px.
        const QSizeF window(800, 600);
        QTest::newRow("whole page") << ProjectionOptions{} << window << QRectF(0, 0, 8.5, 11);
        QTest::newRow("moved right and down")
            << ProjectionOptions{0, false, QPointF(15, 10)} << window << QRectF(0, 0, 5, 5);
        QTest::newRow("moved left and up")
            << ProjectionOptions{0, false, QPointF(-2, -3)} << window << QRectF(2, 3, 6.5, 8);
        QTest::newRow("off the window") << ProjectionOptions{0, false, QPointF(30, 0)} << window << QRectF();
        // A 10 x 10 in window over a page turned right: table (x, y) is page (y, 11 - x).
        QTest::newRow("turned, smaller window")
            << ProjectionOptions{1, false, QPointF()} << QSizeF(400, 400) << QRectF(0, 1, 8.5, 10);
        QTest::newRow("mirrored, smaller window")
            << ProjectionOptions{0, true, QPointF()} << QSizeF(200, 400) << QRectF(3.5, 0, 5, 10);
        QTest::newRow("no window") << ProjectionOptions{} << QSizeF() << QRectF();
    }
    void pageAreaShown() {
        QFETCH(ProjectionOptions, options);
        QFETCH(QSizeF, window);
        QFETCH(QRectF, expected);
        const ProjectionView view(QSizeF(8.5, 11), options, plainMount());
        const QRectF shown = view.pageAreaShown(window);
        QVERIFY2(expected.isNull() ? shown.isEmpty() : nearRect(shown, expected), qPrintable(text(shown)));
    }

    void windowOutlineOnThePage() {
        const ProjectionView view(QSizeF(33.1, 46.8), ProjectionOptions{1, false, QPointF(-4, 2)},
                                  keystonedMount());
        const QSizeF window(1920, 1080);
        const QPolygonF outline = view.windowOnPage(window);
        QCOMPARE(outline.size(), 4);
        // Each corner of the outline is where the window's corner falls on the page.
        const QPointF corners[4] = {QPointF(0, 0), QPointF(1920, 0), QPointF(1920, 1080), QPointF(0, 1080)};
        for (int i = 0; i < 4; ++i)
            QVERIFY2(near(view.pageToProjector().map(outline[i]), corners[i], 1e-6),
                     qPrintable(text(outline[i])));
        // The area shown is the outline's bounds within the page.
        const QRectF expected = outline.boundingRect().intersected(QRectF(0, 0, 33.1, 46.8));
        QVERIFY2(nearRect(view.pageAreaShown(window), expected),
                 qPrintable(text(view.pageAreaShown(window))));
    }

    void windowBeyondTheHorizon() {
        // So steep a tilt that the window's top rows look past the table's
        // horizon: those rows show no point of it and are left out.
        const ProjectorCalibration steep = *ProjectorCalibration::fromCorners(
            TableRectangle{20, 15},
            {QPointF(900, 500), QPointF(1020, 500), QPointF(1500, 1000), QPointF(420, 1000)});
        const ProjectionView view(QSizeF(33.1, 46.8), ProjectionOptions{}, steep);
        const QSizeF window(1920, 1080);
        const QPolygonF outline = view.windowOnTable(window);
        QVERIFY(outline.size() >= 3);
        for (const QPointF& p : outline)
            QVERIFY2(std::isfinite(p.x()) && std::isfinite(p.y()), qPrintable(text(p)));
        const QRectF shown = view.pageAreaShown(window);
        QVERIFY2(std::isfinite(shown.width()) && std::isfinite(shown.height()), qPrintable(text(shown)));
        // The rectangle itself (its marks are in the window) is within what is shown.
        QVERIFY2(shown.contains(QRectF(0, 0, 20, 15)), qPrintable(text(shown)));
        QVERIFY(!view.checkGridLines(window).isEmpty());
    }

    void checkGrid_data() {
        QTest::addColumn<bool>("keystoned");
        QTest::newRow("plain") << false;
        QTest::newRow("keystoned") << true;
    }
    void checkGrid() {
        QFETCH(bool, keystoned);
        const ProjectorCalibration mount = keystoned ? keystonedMount() : plainMount(100, 50);
        const ProjectionView view(QSizeF(8.5, 11), ProjectionOptions{1, true, QPointF(3, 1)}, mount);
        const QSizeF window(1920, 1080);
        const QRectF windowRect(QPointF(0, 0), window);
        const QList<QLineF> lines = view.checkGridLines(window);
        const QTransform toTable = mount.projectorToTable();
        int vertical = 0;
        int horizontal = 0;
        for (const QLineF& line : lines) {
            // Each line runs across the window, edge to edge...
            for (const QPointF end : {line.p1(), line.p2()}) {
                const bool onEdge = std::fabs(end.x()) < 1e-6 || std::fabs(end.y()) < 1e-6 ||
                                    std::fabs(end.x() - window.width()) < 1e-6 ||
                                    std::fabs(end.y() - window.height()) < 1e-6;
                QVERIFY2(onEdge && windowRect.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(end),
                         qPrintable(text(end)));
            }
            // ...on a whole inch of the table, from mark 1, not of the page.
            const QPointF a = toTable.map(line.p1());
            const QPointF b = toTable.map(line.p2());
            const QPointF middle = toTable.map(line.center());
            if (std::fabs(a.x() - b.x()) < 1e-6) {
                ++vertical;
                QVERIFY2(std::fabs(a.x() - std::round(a.x())) < 1e-6, qPrintable(text(a)));
                QVERIFY(std::fabs(middle.x() - a.x()) < 1e-6);
            } else {
                ++horizontal;
                QVERIFY2(std::fabs(a.y() - b.y()) < 1e-6, qPrintable(text(a) + text(b)));
                QVERIFY2(std::fabs(a.y() - std::round(a.y())) < 1e-6, qPrintable(text(a)));
                QVERIFY(std::fabs(middle.y() - a.y()) < 1e-6);
            }
        }
        // Every whole inch whose line crosses the window is there: count the
        // whole inches between the window's extremes on the table.
        const QRectF bounds = view.windowOnTable(window).boundingRect();
        QCOMPARE(vertical, int(std::floor(bounds.right()) - std::ceil(bounds.left()) + 1));
        QCOMPARE(horizontal, int(std::floor(bounds.bottom()) - std::ceil(bounds.top()) + 1));
        if (!keystoned) { // 1920 / 40 px: x from -2.5 to 45.5, y from -1.25 to 25.75 in
            QCOMPARE(vertical, 48);
            QCOMPARE(horizontal, 27);
        }
    }

    void resolutionAtAPoint_data() {
        QTest::addColumn<bool>("keystoned");
        QTest::addColumn<QPointF>("page");
        QTest::newRow("plain") << false << QPointF(4, 5);
        QTest::newRow("keystoned, near mark 1") << true << QPointF(0.5, 0.5);
        QTest::newRow("keystoned, far corner") << true << QPointF(8, 10.5);
    }
    void resolutionAtAPoint() {
        QFETCH(bool, keystoned);
        QFETCH(QPointF, page);
        const ProjectionView view(QSizeF(8.5, 11), ProjectionOptions{3, true, QPointF(1, 2)},
                                  keystoned ? keystonedMount() : plainMount());
        // The largest stretch over every direction, measured on the mapping itself.
        const QTransform t = view.pageToProjector();
        const double step = 1e-5;
        double largest = 0;
        for (int degrees = 0; degrees < 180; ++degrees) {
            const double angle = degrees * M_PI / 180;
            const QPointF towards = page + QPointF(std::cos(angle), std::sin(angle)) * step;
            largest = std::max(largest, QLineF(t.map(page), t.map(towards)).length() / step);
        }
        const double computed = view.projectorPixelsPerInchAt(page);
        QVERIFY2(std::fabs(computed - largest) <= largest * 1e-3,
                 qPrintable(QStringLiteral("%1 against %2").arg(computed).arg(largest)));
        if (!keystoned)
            QVERIFY(std::fabs(computed - 40) < 1e-9);
    }
};

QTEST_GUILESS_MAIN(TestProjectionView)
#include "tst_projection_view.moc"
