// The projector screen's state: the typed table rectangle and its messages,
// the calibration loaded when a screen is chosen and saved when calibrating
// ends, corner drags, drawing options, moves kept under the projection, and
// the measuring tool.
#include "display/projector_state.h"
#include "test_environment.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <QLineF>
#include <QPolygonF>
#include <QTransform>

#include <array>
#include <memory>

Q_DECLARE_METATYPE(LengthUnit)
Q_DECLARE_METATYPE(TableRectangle)

namespace {

ScreenIdentity projector() {
    return ScreenIdentity{QStringLiteral("HDMI-1"), QStringLiteral("BenQ"), QStringLiteral("TH671ST"),
                          QStringLiteral("PA1234"), QSize(1920, 1080)};
}

// 40 px per inch, mark 1 at the window's top-left: the 800 x 600 px window
// shows exactly the 20 x 15 in rectangle.
ProjectorCalibration plainMount() {
    return *ProjectorCalibration::fromCorners(
        TableRectangle{20, 15}, {QPointF(0, 0), QPointF(800, 0), QPointF(800, 600), QPointF(0, 600)});
}

// The marks of the 24 x 18 in rectangle where a projector hung in a known way
// shows them, a little off whole pixels: where the user has to drag the handles.
using Marks = std::array<QPointF, 4>;

Marks marksAt(Marks pixels) {
    for (QPointF& mark : pixels)
        mark += QPointF(0.37, -0.41);
    return pixels;
}

// The handles dragged from where they are onto the marks as a mouse drags
// them (whole pixels, in small steps); a corner that cannot get there yet
// (the quad would fold on the way) is tried again after the others.
bool dragOnto(ProjectorState& state, const Marks& marks) {
    for (int round = 0; round < 4; ++round) {
        bool all = true;
        for (int corner = 0; corner < 4; ++corner) {
            const QPointF target = marks[size_t(corner)].toPoint();
            const QPointF from = state.calibration().corners()[size_t(corner)];
            if (from == target)
                continue;
            for (int step = 1; step <= 20; ++step)
                state.dragCorner(corner, (from + (target - from) * step / 20.0).toPoint());
            all = all && state.calibration().corners()[size_t(corner)] == target;
        }
        if (all)
            return true;
    }
    return false;
}

// The farthest, in inches on the table, that an intersection of the 10 x 10 in
// grid is shown from where the real projector puts it.
double worstGridError(const ProjectorCalibration& calibration, const Marks& marks) {
    QTransform real;
    const QPolygonF table({QPointF(0, 0), QPointF(24, 0), QPointF(24, 18), QPointF(0, 18)});
    if (!QTransform::quadToQuad(table, QPolygonF({marks[0], marks[1], marks[2], marks[3]}), real))
        return 1e9;
    const QTransform back = real.inverted();
    double worst = 0;
    for (int x = 0; x <= 10; ++x)
        for (int y = 0; y <= 10; ++y) {
            const QPointF at(x, y);
            const QPointF landed = back.map(calibration.tableToProjector().map(at));
            worst = std::max(worst, QLineF(at, landed).length());
        }
    return worst;
}

} // namespace

Q_DECLARE_METATYPE(Marks)

class TestProjectorState : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSupport::IsolatedSettings> m_settings;

private slots:
    void initTestCase() { TestSupport::initApplication(); }
    void init() { m_settings = std::make_unique<TestSupport::IsolatedSettings>(); }
    void cleanup() { m_settings.reset(); }

    void typedRectangle_data() {
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        QTest::addColumn<LengthUnit>("unit");
        QTest::addColumn<QString>("message");
        QTest::addColumn<TableRectangle>("rectangle"); // the one in use afterwards
        const QString greater = QStringLiteral("Enter a width and height greater than 0.");
        const QString atMost = QStringLiteral("Enter a width and height of at most 200 in (508 cm).");
        const TableRectangle unchanged{24, 18, LengthUnit::Inches};
        QTest::newRow("inches") << "36"
                                << "24.5" << LengthUnit::Inches << QString()
                                << TableRectangle{36, 24.5, LengthUnit::Inches};
        QTest::newRow("centimetres") << "90"
                                     << "60" << LengthUnit::Centimetres << QString()
                                     << TableRectangle{90, 60, LengthUnit::Centimetres};
        QTest::newRow("decimal comma") << "60,5"
                                       << " 45 " << LengthUnit::Centimetres << QString()
                                       << TableRectangle{60.5, 45, LengthUnit::Centimetres};
        QTest::newRow("zero") << "0"
                              << "18" << LengthUnit::Inches << greater << unchanged;
        QTest::newRow("negative") << "24"
                                  << "-18" << LengthUnit::Inches << greater << unchanged;
        QTest::newRow("empty") << ""
                               << "18" << LengthUnit::Inches << greater << unchanged;
        QTest::newRow("words") << "24"
                               << "wide" << LengthUnit::Inches << greater << unchanged;
        QTest::newRow("units typed") << "24 in"
                                     << "18" << LengthUnit::Inches << greater << unchanged;
        QTest::newRow("not a number") << "nan"
                                      << "18" << LengthUnit::Inches << greater << unchanged;
        QTest::newRow("infinite") << "inf"
                                  << "18" << LengthUnit::Inches << greater << unchanged;
        QTest::newRow("200 in") << "200"
                                << "18" << LengthUnit::Inches << QString()
                                << TableRectangle{200, 18, LengthUnit::Inches};
        QTest::newRow("above 200 in") << "201"
                                      << "18" << LengthUnit::Inches << atMost << unchanged;
        QTest::newRow("508 cm") << "508"
                                << "18" << LengthUnit::Centimetres << QString()
                                << TableRectangle{508, 18, LengthUnit::Centimetres};
        QTest::newRow("a sliver") << "200"
                                  << "0.01" << LengthUnit::Inches << QString()
                                  << TableRectangle{200, 0.01, LengthUnit::Inches};
        QTest::newRow("above 508 cm") << "510"
                                      << "40" << LengthUnit::Centimetres << atMost << unchanged;
    }
    void typedRectangle() {
        QFETCH(QString, width);
        QFETCH(QString, height);
        QFETCH(LengthUnit, unit);
        QFETCH(QString, message);
        QFETCH(TableRectangle, rectangle);
        ProjectorState state;
        QSignalSpy changed(&state, &ProjectorState::changed);
        state.setWidthText(width);
        state.setHeightText(height);
        state.setUnit(unit);
        QVERIFY(changed.count() >= 1);
        QCOMPARE(state.widthText(), width);
        QCOMPARE(state.heightText(), height);
        QCOMPARE(state.rectangleMessage(), message);
        QCOMPARE(state.rectangle(), rectangle);
        // The starting grid has the rectangle's shape, in a window of
        // 1920 x 1080 until one is known; a sliver is drawn 108 px thick.
        const ProjectorCalibration::Corners& c = state.calibration().corners();
        QCOMPARE(state.calibration().rectangle(), rectangle);
        const double across = QLineF(c[0], c[1]).length();
        const double down = QLineF(c[1], c[2]).length();
        if (std::min(across, down) > 108 + 1e-9)
            QVERIFY(std::fabs(across / down - rectangle.widthInches() / rectangle.heightInches()) < 1e-9);
        else
            QCOMPARE(std::min(across, down), 108.0);
    }

    void calibrationFollowsTheScreen() {
        ProjectorState state;
        QSignalSpy changed(&state, &ProjectorState::changed);
        // A projector seen for the first time starts calibrating from the grid.
        state.chooseScreen(projector(), QSizeF(1920, 1080));
        QCOMPARE(changed.count(), 1);
        QVERIFY(state.isCalibrating());
        QVERIFY(!state.isStoredCalibration());
        QCOMPARE(state.calibration(), ProjectorCalibration::initial(QSizeF(1920, 1080), state.rectangle()));

        const QPointF target = state.calibration().corners()[1] + QPointF(25, -10);
        state.dragCorner(1, target);
        QCOMPARE(state.calibration().corners()[1], target);
        QCOMPARE(changed.count(), 2);
        // A drag that would fold the quad is not taken, and says nothing.
        state.dragCorner(1, state.calibration().corners()[3]);
        QCOMPARE(state.calibration().corners()[1], target);
        QCOMPARE(changed.count(), 2);
        QVERIFY(!ProjectorCalibrationStore::load(projector()));

        state.finishCalibrating();
        QVERIFY(!state.isCalibrating());
        QVERIFY(state.isStoredCalibration());
        QCOMPARE(ProjectorCalibrationStore::load(projector())->corners(), state.calibration().corners());
        // Outside calibrating, corners stay put.
        state.dragCorner(0, QPointF(5, 5));
        QCOMPARE(state.calibration().corners()[1], target);

        // Another state (the next start) finds it, rectangle and all.
        ProjectorState next;
        next.setUnit(LengthUnit::Centimetres);
        next.setWidthText(QStringLiteral("90"));
        next.chooseScreen(projector(), QSizeF(1920, 1080));
        QVERIFY(!next.isCalibrating());
        QCOMPARE(next.calibration(), state.calibration());
        QCOMPARE(next.unit(), LengthUnit::Inches);
        QCOMPARE(next.widthText(), QStringLiteral("24"));
        QCOMPARE(next.heightText(), QStringLiteral("18"));

        // Retyping the rectangle of a stored calibration keeps the corners and is kept.
        next.setWidthText(QStringLiteral("30"));
        QCOMPARE(next.calibration().corners(), state.calibration().corners());
        QCOMPARE(ProjectorCalibrationStore::load(projector())->rectangle().width, 30.0);

        // Reset: the starting grid again, calibrating, the stored one kept until done.
        next.resetCalibration();
        QVERIFY(next.isCalibrating());
        QCOMPARE(next.calibration(), ProjectorCalibration::initial(QSizeF(1920, 1080), next.rectangle()));
        QCOMPARE(ProjectorCalibrationStore::load(projector())->corners(), state.calibration().corners());
    }

    void cornersScaleWithTheWindow() {
        // Calibrated at 1920 x 1080; the projector's scaling then set to 200 %.
        const ProjectorCalibration placed = *ProjectorCalibration::fromCorners(
            TableRectangle{20, 15},
            {QPointF(100, 80), QPointF(1700, 60), QPointF(1650, 1020), QPointF(160, 990)},
            QSizeF(1920, 1080));
        ProjectorCalibrationStore::save(projector(), placed);
        ProjectorState state;
        state.chooseScreen(projector(), QSizeF(960, 540));
        QVERIFY(!state.isCalibrating());
        const QPointF farCorner = state.view().pageToProjector().map(QPointF(8.5, 11));
        const QPointF expected = placed.tableToProjector().map(QPointF(8.5, 11)) / 2;
        QVERIFY(QLineF(farCorner, expected).length() < 1e-9);
        QSignalSpy changed(&state, &ProjectorState::changed);
        state.setWindowSize(QSizeF(1920, 1080)); // back to 100 %
        QCOMPARE(changed.count(), 1);
        QCOMPARE(state.calibration().corners(), placed.corners());
        // Saved again, in the window it is in now.
        state.startCalibrating();
        state.finishCalibrating();
        QCOMPARE(ProjectorCalibrationStore::load(projector())->windowSize(), QSizeF(1920, 1080));
    }

    void damagedStoreStartsCalibrating() {
        ProjectorCalibrationStore::save(projector(), plainMount());
        QSettings().setValue(QLatin1String(ProjectorCalibrationStore::settingsGroup) + QLatin1Char('/') +
                                 projector().settingsKey() + QStringLiteral("/corner2_x"),
                             QStringLiteral("broken"));
        TestSupport::DiagnosticCapture console;
        ProjectorState state;
        state.chooseScreen(projector(), QSizeF(1920, 1080));
        QCOMPARE(console.lines().size(), 1);
        QVERIFY(state.isCalibrating());
        QCOMPARE(state.calibration(), ProjectorCalibration::initial(QSizeF(1920, 1080), state.rectangle()));
    }

    // From the starting grid, the user drags the four handles onto the marks
    // of projectors hung in known ways; a mirrored mount is flipped first.
    // Every intersection of a 10 x 10 in grid then lands within 1 mm, and the
    // mount is stored with the calibration.
    void mountsCalibratedByDragging_data() {
        QTest::addColumn<bool>("mirrored");
        QTest::addColumn<Marks>("marks");
        QTest::newRow("upright, keystoned")
            << false
            << marksAt({QPointF(300, 120), QPointF(1600, 80), QPointF(1700, 1000), QPointF(220, 960)});
        QTest::newRow("mirrored") << true
                                  << marksAt({QPointF(1700, 100), QPointF(740, 100), QPointF(740, 820),
                                              QPointF(1700, 820)});
        QTest::newRow("mirrored, keystoned")
            << true
            << marksAt({QPointF(1650, 60), QPointF(350, 120), QPointF(250, 1000), QPointF(1750, 960)});
        QTest::newRow("mirrored, turned a quarter")
            << true
            << marksAt({QPointF(500, 100), QPointF(500, 1060), QPointF(1220, 1060), QPointF(1220, 100)});
        QTest::newRow("mirrored, tilted")
            << true
            << marksAt({QPointF(1650, 250), QPointF(720, 60), QPointF(560, 820), QPointF(1500, 1020)});
    }

    void mountsCalibratedByDragging() {
        QFETCH(bool, mirrored);
        QFETCH(Marks, marks);
        ProjectorState state;
        state.chooseScreen(projector(), QSizeF(1920, 1080));
        QVERIFY(state.isCalibrating());
        QVERIFY(!state.isMirroredMount());
        QSignalSpy changed(&state, &ProjectorState::changed);
        state.setMirroredMount(mirrored);
        QCOMPARE(state.isMirroredMount(), mirrored);
        QCOMPARE(changed.count(), mirrored ? 1 : 0);
        QVERIFY(dragOnto(state, marks));
        QCOMPARE(state.isMirroredMount(), mirrored);
        const double worst = worstGridError(state.calibration(), marks);
        QVERIFY2(worst <= 1.0 / 25.4, qPrintable(QStringLiteral("%1 in off").arg(worst)));
        state.finishCalibrating();

        ProjectorState next;
        next.chooseScreen(projector(), QSizeF(1920, 1080));
        QVERIFY(!next.isCalibrating());
        QCOMPARE(next.isMirroredMount(), mirrored);
        QCOMPARE(next.calibration(), state.calibration());
    }

    // Without the flip the handles cannot reach a mirrored mount's marks.
    void mirroredMarksNeedTheFlip() {
        ProjectorState state;
        state.chooseScreen(projector(), QSizeF(1920, 1080));
        QVERIFY(!dragOnto(
            state, marksAt({QPointF(1700, 100), QPointF(740, 100), QPointF(740, 820), QPointF(1700, 820)})));
        QVERIFY(!state.isMirroredMount());
    }

    // The flip swaps the handles left for right and back, the grid staying on
    // the same four places; the starting grid (a new window size, a retyped
    // rectangle, Reset) keeps the mount; flipping a finished calibration starts
    // calibrating again.
    void mirroredMountFlipsTheHandles() {
        ProjectorState state;
        state.chooseScreen(projector(), QSizeF(1920, 1080));
        const ProjectorCalibration::Corners upright = state.calibration().corners();
        state.setMirroredMount(true);
        const ProjectorCalibration::Corners flipped = state.calibration().corners();
        QCOMPARE(flipped, (ProjectorCalibration::Corners{upright[1], upright[0], upright[3], upright[2]}));
        // Mark 1 (the table's top-left) is now shown right of mark 2.
        QVERIFY(state.calibration().tableToProjector().map(QPointF(0, 0)).x() >
                state.calibration().tableToProjector().map(QPointF(1, 0)).x());
        state.setWindowSize(QSizeF(1280, 720));
        QVERIFY(state.isMirroredMount());
        state.setWidthText(QStringLiteral("30"));
        QVERIFY(state.isMirroredMount());
        state.resetCalibration();
        QVERIFY(state.isMirroredMount());
        QCOMPARE(state.calibration(),
                 ProjectorCalibration::initial(QSizeF(1280, 720), state.rectangle()).mirroredMount());
        state.setMirroredMount(false);
        QCOMPARE(state.calibration(), ProjectorCalibration::initial(QSizeF(1280, 720), state.rectangle()));

        state.finishCalibrating();
        QVERIFY(!state.isCalibrating());
        state.setMirroredMount(true);
        QVERIFY(state.isCalibrating());
        QVERIFY(state.isMirroredMount());
        // The stored one stays as it was until Done.
        QVERIFY(!ProjectorCalibrationStore::load(projector())->isMirroredMount());
        state.finishCalibrating();
        QVERIFY(ProjectorCalibrationStore::load(projector())->isMirroredMount());
    }

    void drawingOptions() {
        ProjectorState state;
        QSignalSpy changed(&state, &ProjectorState::changed);
        state.rotateLeft();
        QCOMPARE(state.quarterTurns(), 3);
        state.rotateRight();
        state.rotateRight();
        QCOMPARE(state.quarterTurns(), 1);
        QCOMPARE(state.view().footprintSize(), QSizeF(11, 8.5));
        state.setMirrored(true);
        state.setInverted(true);
        state.setCheckGridShown(true);
        QVERIFY(state.isMirrored() && state.isInverted() && state.isCheckGridShown());
        QCOMPARE(state.view().options().mirrored, true);
        QCOMPARE(changed.count(), 6);
        state.setMirrored(true); // no change, no signal
        QCOMPARE(changed.count(), 6);
        state.setLineThickening(3);
        QCOMPARE(state.lineThickening(), 3);
        state.setLineThickening(99);
        QCOMPARE(state.lineThickening(), ProjectorState::maximumLineThickening);
        state.setLineThickening(-2);
        QCOMPARE(state.lineThickening(), 0);
    }

    void movesStayUnderTheProjection_data() {
        QTest::addColumn<int>("turns");
        QTest::addColumn<QList<QPointF>>("moves"); // each a moveBy, in inches
        QTest::addColumn<QPointF>("offset");
        // The 8.5 x 11 in page over the 20 x 15 in projection: an inch of it stays in.
        QTest::newRow("arrow steps") << 0 << QList<QPointF>{QPointF(1, 0), QPointF(1, 0), QPointF(0, -1)}
                                     << QPointF(2, -1);
        QTest::newRow("far right") << 0 << QList<QPointF>{QPointF(100, 0)} << QPointF(19, 0);
        QTest::newRow("far left and up") << 0 << QList<QPointF>{QPointF(-100, -100)} << QPointF(-7.5, -10);
        QTest::newRow("far down") << 0 << QList<QPointF>{QPointF(0, 100)} << QPointF(0, 14);
        QTest::newRow("turned, far left and up")
            << 1 << QList<QPointF>{QPointF(-100, -100)} << QPointF(-10, -7.5);
        QTest::newRow("not a number")
            << 0 << QList<QPointF>{QPointF(3, 0), QPointF(std::nan(""), 1)} << QPointF(3, 0);
    }
    void movesStayUnderTheProjection() {
        QFETCH(int, turns);
        QFETCH(QList<QPointF>, moves);
        QFETCH(QPointF, offset);
        ProjectorCalibrationStore::save(projector(), plainMount());
        ProjectorState state;
        state.chooseScreen(projector(), QSizeF(800, 600));
        for (int i = 0; i < turns; ++i)
            state.rotateRight();
        for (const QPointF& move : moves)
            state.moveBy(move);
        QCOMPARE(state.offset(), offset);
        QCOMPARE(state.view().footprint().topLeft(), offset);
    }

    // The arrow keys of the map and of the projector window: a step each way,
    // a tenth with Shift; other keys move nothing and say so.
    void arrowKeys() {
        ProjectorCalibrationStore::save(projector(), plainMount());
        ProjectorState state;
        state.chooseScreen(projector(), QSizeF(800, 600));
        QVERIFY(state.moveByArrowKey(Qt::Key_Right, false));
        QVERIFY(state.moveByArrowKey(Qt::Key_Right, false));
        QVERIFY(state.moveByArrowKey(Qt::Key_Left, true));
        QVERIFY(state.moveByArrowKey(Qt::Key_Down, false));
        QVERIFY(state.moveByArrowKey(Qt::Key_Up, true));
        QVERIFY(!state.moveByArrowKey(Qt::Key_Tab, false));
        QVERIFY(!state.moveByArrowKey(Qt::Key_PageDown, true));
        QVERIFY(std::fabs(state.offset().x() - 1.9) < 1e-12);
        QVERIFY(std::fabs(state.offset().y() - 0.9) < 1e-12);
    }

    void arrowStepsAndDragging() {
        ProjectorCalibrationStore::save(projector(), plainMount());
        ProjectorState state;
        state.chooseScreen(projector(), QSizeF(800, 600));
        QSignalSpy changed(&state, &ProjectorState::changed);
        state.moveByStep(1, 0, false);
        state.moveByStep(0, 1, true);
        state.moveByStep(0, 1, true);
        QVERIFY(std::fabs(state.offset().x() - 1) < 1e-12 && std::fabs(state.offset().y() - 0.2) < 1e-12);
        state.moveTo(QPointF(-3, 4));
        QCOMPARE(state.offset(), QPointF(-3, 4));
        QCOMPARE(changed.count(), 4);
        state.moveTo(QPointF(500, 4)); // dragged off the map: held at the edge
        QCOMPARE(state.offset(), QPointF(19, 4));
        state.moveTo(QPointF(600, 4)); // nothing moves, nothing is redrawn
        QCOMPARE(changed.count(), 5);
        // A turn that would carry the page off the projection brings it back.
        state.moveTo(QPointF(0, -10));
        state.rotateRight(); // the footprint is now 8.5 in high
        QCOMPARE(state.offset(), QPointF(0, -7.5));
        // A smaller page is kept in too.
        state.setPageSize(QSizeF(1, 1));
        QCOMPARE(state.offset(), QPointF(0, -0.5));
    }

    void measuring_data() {
        QTest::addColumn<QList<QPointF>>("clicks");
        QTest::addColumn<QString>("text");
        QTest::newRow("no click") << QList<QPointF>{} << QString();
        QTest::newRow("A only") << QList<QPointF>{QPointF(1, 1)} << QString();
        QTest::newRow("3-4-5") << QList<QPointF>{QPointF(0, 0), QPointF(3, 4)}
                               << QStringLiteral("5.00 in (12.70 cm)");
        QTest::newRow("example") << QList<QPointF>{QPointF(2, 2), QPointF(2, 14.35)}
                                 << QStringLiteral("12.35 in (31.37 cm)");
        QTest::newRow("one point twice")
            << QList<QPointF>{QPointF(5, 5), QPointF(5, 5)} << QStringLiteral("0.00 in (0.00 cm)");
        QTest::newRow("third click starts again")
            << QList<QPointF>{QPointF(0, 0), QPointF(3, 4), QPointF(7, 7)} << QString();
        QTest::newRow("fourth click measures from the third")
            << QList<QPointF>{QPointF(0, 0), QPointF(3, 4), QPointF(1, 1), QPointF(1, 2.5)}
            << QStringLiteral("1.50 in (3.81 cm)");
    }
    void measuring() {
        QFETCH(QList<QPointF>, clicks);
        QFETCH(QString, text);
        ProjectorState state;
        QSignalSpy changed(&state, &ProjectorState::changed);
        for (const QPointF& click : clicks)
            state.measureClick(click);
        QCOMPARE(changed.count(), clicks.size());
        QCOMPARE(state.measureText(), text);
        QCOMPARE(state.measuredInches().has_value(), !text.isEmpty());
        if (!clicks.isEmpty())
            QCOMPARE(clicks.size() % 2 == 1 ? *state.measureA() : *state.measureB(), clicks.last());
        state.clearMeasure();
        QVERIFY(state.measureText().isEmpty());
        QVERIFY(!state.measureA());
    }
};

QTEST_GUILESS_MAIN(TestProjectorState)
#include "tst_projector_state.moc"
