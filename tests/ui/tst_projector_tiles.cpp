#include "mark_pdf.h"
#include "pdf_fixture.h"
#include "test_environment.h"
#include "viewer/page_tile_renderer.h"
#include "viewer/viewer_source.h"

#include <QPdfDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A 400 x 300 pt page with a black square 100 pt a side at (150, 100):
// rendered at one pixel a point its edges are whole pixels.
constexpr int squareLeft = 150, squareTop = 100, squareSide = 100;
const QSize pageSize(400, 300);

bool isDark(QRgb pixel) {
    return qGray(pixel) < 128;
}

} // namespace

// The projector's finishing of tiles on the render thread: thickening and
// inversion, tile by tile, must give what finishing the whole page gives.
class TestProjectorTiles : public QObject {
    Q_OBJECT

    QTemporaryDir m_files;
    std::shared_ptr<const ViewerSource> m_source;

    // The tiles of `areas` as the renderer gives them, once all are rendered.
    static QList<QImage> rendered(PageTileRenderer& renderer, const QList<QRect>& areas) {
        QList<QImage> images;
        const bool done = QTest::qWaitFor(
            [&] {
                images.clear();
                renderer.beginPaint(1.0);
                for (const QRect& area : areas)
                    if (const QImage* image = renderer.tile({1, pageSize, area}))
                        images.append(*image);
                renderer.endPaint(1, 1);
                return images.size() == areas.size();
            },
            10000);
        return done ? images : QList<QImage>();
    }

private Q_SLOTS:
    void initTestCase() {
        TestSupport::initApplication();
        const QString path = m_files.filePath(QStringLiteral("square.pdf"));
        QVERIFY(PdfFixture::writeFile(path, PdfFixture::makeMarkPage(pageSize.width(), pageSize.height(),
                                                                     squareLeft, squareTop, squareSide)));
        m_source = ViewerSource::file(path);
    }

    // A square just beyond a tile's edge grows into the tile by the
    // thickening: the tile is finished with the page around it.
    void thickeningReachesAcrossTileEdges_data() {
        QTest::addColumn<int>("thickening");
        QTest::addColumn<int>("gap"); // white pixels between the tile's edge and the square
        // Whether the square grows into the tile on its left, and the one on its right.
        QTest::addColumn<bool>("intoLeftTile");
        QTest::addColumn<bool>("intoRightTile");
        QTest::newRow("6 px, touching") << 6 << 0 << true << true;
        QTest::newRow("6 px, 2 px away") << 6 << 2 << true << true;
        QTest::newRow("6 px, 3 px away") << 6 << 3 << false << false;
        // An odd thickening grows 2 px to the left and 1 px to the right.
        QTest::newRow("3 px, 1 px away") << 3 << 1 << true << false;
        QTest::newRow("3 px, 2 px away") << 3 << 2 << false << false;
        QTest::newRow("none, touching") << 0 << 0 << false << false;
    }

    void thickeningReachesAcrossTileEdges() {
        QFETCH(int, thickening);
        QFETCH(int, gap);
        QFETCH(bool, intoLeftTile);
        QFETCH(bool, intoRightTile);
        PageTileRenderer renderer([](const PageTileRenderer::TileKey&) { return true; });
        renderer.setSource(m_source);
        renderer.setStyle({false, thickening});
        // A tile ending left of the square, and one starting right of it.
        const int middle = squareTop + squareSide / 2;
        const QRect before(0, 0, squareLeft - gap, pageSize.height());
        const QRect after(squareLeft + squareSide + gap, 0,
                          pageSize.width() - (squareLeft + squareSide + gap), pageSize.height());
        const QList<QImage> tiles = rendered(renderer, {before, after});
        QCOMPARE(tiles.size(), 2);
        QCOMPARE(tiles.at(0).size(), before.size());
        QCOMPARE(tiles.at(1).size(), after.size());
        QCOMPARE(isDark(tiles.at(0).pixel(before.width() - 1, middle)), intoLeftTile);
        QCOMPARE(isDark(tiles.at(1).pixel(0, middle)), intoRightTile);
        // Far from the square the paper stays white.
        QVERIFY(!isDark(tiles.at(0).pixel(0, middle)));
        QVERIFY(!isDark(tiles.at(1).pixel(after.width() - 1, middle)));
    }

    // Tiles of any cut, finished one by one, put together give the page
    // finished whole: inverted exactly, thickened without seams.
    void tilesAgreeWithTheWholePage_data() {
        QTest::addColumn<bool>("inverted");
        QTest::addColumn<int>("thickening");
        QTest::newRow("inverted") << true << 0;
        QTest::newRow("thickened") << false << 4;
        QTest::newRow("thickened, inverted") << true << 5;
    }

    void tilesAgreeWithTheWholePage() {
        QFETCH(bool, inverted);
        QFETCH(int, thickening);
        std::unique_ptr<ViewerSource::Opened> opened = m_source->open();
        QVERIFY(opened->isReady());
        QImage whole = TileFinish::onWhite(opened->document()->render(0, pageSize));
        TileFinish::thicken(whole, thickening / 2, thickening - thickening / 2);
        if (inverted)
            TileFinish::invert(whole);

        PageTileRenderer renderer([](const PageTileRenderer::TileKey&) { return true; });
        renderer.setSource(m_source);
        renderer.setStyle({inverted, thickening});
        // Cuts through the square and along its edges.
        const QList<int> xs{0, 149, 151, 248, 400};
        const QList<int> ys{0, 101, 199, 300};
        QList<QRect> areas;
        for (int i = 0; i + 1 < xs.size(); ++i)
            for (int j = 0; j + 1 < ys.size(); ++j)
                areas.append(QRect(QPoint(xs.at(i), ys.at(j)), QPoint(xs.at(i + 1) - 1, ys.at(j + 1) - 1)));
        const QList<QImage> tiles = rendered(renderer, areas);
        QCOMPARE(tiles.size(), areas.size());
        int differing = 0;
        for (int k = 0; k < areas.size(); ++k)
            for (int y = 0; y < areas.at(k).height(); ++y)
                for (int x = 0; x < areas.at(k).width(); ++x)
                    if (tiles.at(k).pixel(x, y) != whole.pixel(areas.at(k).topLeft() + QPoint(x, y)))
                        ++differing;
        QCOMPARE(differing, 0);
        // And the finishing did something: the square's middle is light when inverted.
        const QRgb centre = whole.pixel(squareLeft + squareSide / 2, squareTop + squareSide / 2);
        QCOMPARE(isDark(centre), !inverted);
    }

    // Another style lets go of the tiles of the old one.
    void anotherStyleDropsTheTiles() {
        PageTileRenderer renderer([](const PageTileRenderer::TileKey&) { return true; });
        renderer.setSource(m_source);
        const QRect area(QPoint(0, 0), pageSize);
        QCOMPARE(rendered(renderer, {area}).size(), 1);
        QVERIFY(renderer.imageBytes() > 0);
        renderer.setStyle({true, 0});
        QVERIFY(!renderer.contains({1, pageSize, area}));
        QCOMPARE(renderer.imageBytes(), 0);
        const QList<QImage> again = rendered(renderer, {area});
        QCOMPARE(again.size(), 1);
        QVERIFY(!isDark(again.at(0).pixel(squareLeft + 10, squareTop + 10)));
        QVERIFY(isDark(again.at(0).pixel(10, 10)));
    }
};

QTEST_MAIN(TestProjectorTiles)
#include "tst_projector_tiles.moc"
