/*
 * Tests PageLayout::compute, which places pages given in points one under another at a pixel
 * scale, centred across the wider of the viewport and the widest page plus margins, with 6 px
 * margins and 3 px between pages. The tests then check the queries on the result: each page's
 * rectangle and the document size, which pages meet an area, which page is current at a scroll
 * position, and where to scroll to show a page or a spot on it. Pages are numbered from 1.
 */
#include "viewer/page_layout.h"

#include <QTest>

namespace {
const QMargins margins(6, 6, 6, 6);
constexpr int spacing = 3;

// Lays out count equal pages of the given size in points in a viewport of the given width.
PageLayout pages(int count, QSizeF size, int viewportWidth = 800, qreal pixelsPerPoint = 1.0) {
    return PageLayout::compute(QList<QSizeF>(count, size), pixelsPerPoint, viewportWidth, margins, spacing);
}
} // namespace

class TestPageLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void geometry() {
        // A portrait and a landscape page at 1.5 px per point in a narrow viewport.
        const PageLayout layout =
            PageLayout::compute({QSizeF(612, 792), QSizeF(792, 612)}, 1.5, 500, margins, spacing);
        QCOMPARE(layout.pageCount(), 2);
        // Widest page 1188 + margins 12 = 1200 > viewport: centred in 1200.
        QCOMPARE(layout.pageRect(1), QRect(141, 6, 918, 1188));
        // Page 2 is 1188 x 918 px at 1.5 and starts 3 px below page 1's 1188 px; being the widest
        // page, it sits at the left margin.
        QCOMPARE(layout.pageRect(2), QRect(6, 6 + 1188 + 3, 1188, 918));
        // The height ends with a 3 px gap after the last page as well as the 6 px bottom margin: 6
        // + 1188 + 3 + 918 + 3 + 6 = 2124.
        QCOMPARE(layout.documentSize(), QSize(1200, 6 + 1188 + 3 + 918 + 3 + 6));
        QVERIFY(layout.pageRect(0).isEmpty());
        QVERIFY(layout.pageRect(3).isEmpty());
        // A wide viewport centres the pages in the viewport.
        QCOMPARE(pages(1, QSizeF(612, 792), 1000).pageRect(1).left(), (1000 - 612) / 2);
    }

    void pagesIn_data() {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QList<int>>("expected");
        // Three pages of 500 x 1000 px at x 150..649, y 6..1005, 1009..2008, 2012..3011.
        QTest::newRow("top of the document") << QRect(0, 0, 800, 600) << QList<int>{1};
        QTest::newRow("across a gap") << QRect(0, 900, 800, 200) << QList<int>{1, 2};
        // Rows 1006 to 1008 are the gap between pages 1 and 2, so no page is met.
        QTest::newRow("the gap alone") << QRect(0, 1006, 800, 3) << QList<int>{};
        QTest::newRow("all of it") << QRect(0, 0, 800, 4000) << QList<int>{1, 2, 3};
        QTest::newRow("beside the pages") << QRect(0, 0, 150, 4000) << QList<int>{};
        QTest::newRow("below the last page") << QRect(0, 3012, 800, 100) << QList<int>{};
        // Right and bottom edges are inclusive: (649, 3011) is the last pixel of page 3.
        QTest::newRow("one pixel of the last page") << QRect(649, 3011, 1, 1) << QList<int>{3};
        QTest::newRow("empty area") << QRect(0, 500, 0, 0) << QList<int>{};
    }
    void pagesIn() {
        QFETCH(QRect, area);
        QFETCH(QList<int>, expected);
        QCOMPARE(pages(3, QSizeF(500, 1000)).pagesIn(area), expected);
    }

    // The halving agrees with asking every page, wherever the view stands.
    void pagesInAgreesWithEveryPage() {
        const PageLayout layout = pages(40, QSizeF(300, 100));
        // Areas 250 px tall, stepped 7 px from above the document to below it, each checked
        // against a test of every page's rectangle.
        for (int y = -50; y < layout.documentSize().height() + 50; y += 7) {
            const QRect area(0, y, 800, 250);
            QList<int> expected;
            for (int page = 1; page <= layout.pageCount(); ++page)
                if (layout.pageRect(page).intersects(area))
                    expected << page;
            QCOMPARE(layout.pagesIn(area), expected);
        }
    }

    void currentPage_data() {
        QTest::addColumn<int>("scrollY");
        QTest::addColumn<int>("expected");
        // Three pages of 1000 px at 6, 1009, 2012; document 3021; viewport 600; range 0..2421.
        QTest::newRow("top") << 0 << 1;
        // In these rows the probe lies 240 px below the scroll position: 765 + 240 = 1005 is the
        // last row of page 1.
        QTest::newRow("probe still in page 1") << 1005 - 240 << 1;
        // 1007 is in the gap after page 1, which still counts as page 1.
        QTest::newRow("probe in the gap belongs to page 1") << 1007 - 240 << 1;
        QTest::newRow("probe reaches page 2") << 1009 - 240 << 2;
        QTest::newRow("page 2 at the top") << 1009 << 2;
        // 2421 = 3021 - 600 is the greatest scroll position, and at it the last page is current.
        QTest::newRow("end of the range: last page") << 2421 << 3;
        QTest::newRow("beyond the range counts as the end") << 5000 << 3;
        QTest::newRow("negative counts as the top") << -50 << 1;
    }
    void currentPage() {
        QFETCH(int, scrollY);
        QFETCH(int, expected);
        const PageLayout layout = pages(3, QSizeF(500, 1000));
        QCOMPARE(layout.currentPageAt(scrollY, 600), std::optional<int>(expected));
    }

    // Scrolling from top to bottom a pixel at a time passes every page in
    // order, the last included, even when several pages fit in the view.
    void everyPageBecomesCurrent_data() {
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<int>("pageHeight");
        QTest::addColumn<int>("viewportHeight");
        QTest::newRow("tall pages") << 5 << 1000 << 600;
        QTest::newRow("short pages, many in view") << 40 << 100 << 700;
        QTest::newRow("barely scrolls") << 3 << 300 << 900;
    }
    void everyPageBecomesCurrent() {
        QFETCH(int, pageCount);
        QFETCH(int, pageHeight);
        QFETCH(int, viewportHeight);
        const PageLayout layout = pages(pageCount, QSizeF(400, pageHeight));
        const int maxScroll = layout.documentSize().height() - viewportHeight;
        QVERIFY(maxScroll > 0);
        QList<int> seen;
        for (int y = 0; y <= maxScroll; ++y) {
            const std::optional<int> page = layout.currentPageAt(y, viewportHeight);
            QVERIFY(page.has_value());
            // Only changes are recorded, so seen equal to 1..pageCount means each page was current
            // in order, none skipped or revisited.
            if (seen.isEmpty() || seen.last() != *page)
                seen << *page;
        }
        QList<int> all;
        for (int i = 1; i <= pageCount; ++i)
            all << i;
        QCOMPARE(seen, all);
    }

    void documentThatFitsHasNoScrolledPage() {
        const PageLayout layout = pages(2, QSizeF(300, 200));
        // Two 200 px pages make a 418 px document, shorter than the 2000 px view, so no page is
        // current; a layout with no pages gives none either.
        QCOMPARE(layout.currentPageAt(0, 2000), std::nullopt);
        QCOMPARE(PageLayout().currentPageAt(0, 100), std::nullopt);
    }

    void scrollForPage() {
        const PageLayout layout = pages(3, QSizeF(500, 1000));
        // A page's scroll target is its top less 3 px, 6 - 3 for page 1; a page past the last
        // gives 0.
        QCOMPARE(layout.scrollYForPage(1), 3);
        QCOMPARE(layout.scrollYForPage(2), 1009 - 3);
        QCOMPARE(layout.scrollYForPage(3), 2012 - 3);
        QCOMPARE(layout.scrollYForPage(4), 0);
        // A match 600 px down page 2 lands a third of the way down a 600 px view.
        QCOMPARE(layout.scrollYToReveal(2, 600, 600), 1009 + 600 - 200);
    }
};

QTEST_GUILESS_MAIN(TestPageLayout)
#include "tst_page_layout.moc"
