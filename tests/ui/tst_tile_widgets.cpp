// The tile options panel and the tile grid drawn over a page preview.
#include "components/tile_grid_overlay.h"
#include "components/tile_options_panel.h"
#include "test_environment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

using namespace Tiling;

class TestTileWidgets : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::initApplication(); }

    void panelStartsWithTheDefaults() {
        TileOptionsPanel panel;
        QCOMPARE(panel.settings(false), TileSettings{});
        QCOMPARE(panel.overlapField()->value(), 10.0);
    }

    void panelReportsEachChange() {
        TileOptionsPanel panel;
        QSignalSpy changed(&panel, &TileOptionsPanel::settingsChanged);
        panel.marksBox()->click();
        panel.labelsBox()->click();
        panel.skipEmptyBox()->click();
        panel.mapBox()->click();
        panel.overlapField()->setValue(12.5);
        QCOMPARE(changed.count(), 5);
        TileSettings expected;
        expected.marks = false;
        expected.labels = false;
        expected.skipEmpty = true;
        expected.map = true;
        expected.overlap = millimetres(12.5);
        QCOMPARE(panel.settings(false), expected);

        // "As chosen above" follows the screen's orientation.
        panel.orientationBox()->setCurrentIndex(1);
        QCOMPARE(changed.count(), 6);
        QCOMPARE(panel.settings(true).orientation, Orientation::Landscape);
        QCOMPARE(panel.settings(false).orientation, Orientation::Portrait);
        panel.orientationBox()->setCurrentIndex(0);
        QCOMPARE(panel.settings(true).orientation, Orientation::Automatic);

        panel.setSettings(TileSettings{});
        QCOMPARE(panel.settings(false), TileSettings{});
    }

    // A printer with 12.7 mm margins needs at least 15.7 mm of overlap.
    void panelKeepsThePrintersMinimum() {
        TileOptionsPanel panel;
        QSignalSpy changed(&panel, &TileOptionsPanel::settingsChanged);
        PaperMargins margins{18, 36, 18, 36, true};
        panel.setMinimumOverlap(minimumOverlap(margins));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(panel.overlapField()->value(), 15.7);
        QVERIFY(panel.settings(false).overlap >= minimumOverlap(margins));
        panel.overlapField()->setValue(5);
        QCOMPARE(panel.overlapField()->value(), 15.7);
        // Above the minimum already: unchanged, no signal.
        panel.overlapField()->setValue(20);
        changed.clear();
        panel.setMinimumOverlap(minimumOverlap(margins));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(panel.overlapField()->value(), 20.0);
    }

    void sheetCountText() {
        QCOMPARE(TileGridOverlay::sheetCountText(5, 5), QStringLiteral("25 sheets (5 \u00d7 5)"));
        QCOMPARE(TileGridOverlay::sheetCountText(1, 1), QStringLiteral("1 sheet (1 \u00d7 1)"));
    }

    // The grid lines fall where the sheets' parts begin, scaled to the preview.
    void gridOverThePreview() {
        const double pageWidth = millimetres(841), pageHeight = millimetres(1189);
        const TileLayout layout =
            TileLayout::compute(pageWidth, pageHeight, 8.27 * 72, 11.69 * 72, PaperMargins{}, TileSettings{});
        TileGridOverlay overlay;
        overlay.resize(420, 594);
        QVERIFY(!overlay.showsTiling());
        overlay.setTiling(layout, pageWidth, pageHeight);
        QCOMPARE(overlay.caption(), QStringLiteral("25 sheets (5 \u00d7 5)"));

        QImage image(overlay.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        overlay.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        if (qEnvironmentVariableIsSet("TAVREL_SAVE_PREVIEW"))
            image.save(qEnvironmentVariable("TAVREL_SAVE_PREVIEW"));
        const double scale = 420.0 / pageWidth;
        // The left edge of column 2's part, and of row 2's, carry the grid colour.
        auto drawnAround = [&](int x, int y) {
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    if (image.pixelColor(x + dx, y + dy) != QColor(Qt::white))
                        return true;
            return false;
        };
        const int x = qRound(layout.stepX() * scale);
        const int y = qRound(layout.stepY() * scale);
        // Points on the dashed lines (a dash may miss a single point: any of three).
        auto onVertical = [&](int atX) {
            return drawnAround(atX, 40) || drawnAround(atX, 44) || drawnAround(atX, 48);
        };
        QVERIFY(onVertical(x));
        QVERIFY(!onVertical(x / 2));
        QVERIFY(drawnAround(40, y) || drawnAround(44, y) || drawnAround(48, y));
        // Overlap strips are shaded, the middle of a sheet's own part is not.
        QVERIFY(image.pixelColor(x + qRound(layout.overlapX() * scale / 2), 20) != QColor(Qt::white));
        QCOMPARE(image.pixelColor(x / 3, 20), QColor(Qt::white));
        // The caption pill in the bottom-left corner.
        QCOMPARE(image.pixelColor(12, 594 - 12 - 4), QColor(29, 42, 97));

        overlay.clear();
        QVERIFY(!overlay.showsTiling());
        QImage cleared(overlay.size(), QImage::Format_ARGB32);
        cleared.fill(Qt::white);
        overlay.render(&cleared, QPoint(), QRegion(), QWidget::DrawChildren);
        QCOMPARE(cleared.pixelColor(12, 594 - 12 - 4), QColor(Qt::white));
    }
};

QTEST_MAIN(TestTileWidgets)
#include "tst_tile_widgets.moc"
