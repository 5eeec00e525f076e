/*
 * Tests the viewer's find bar with PDFs built on the spot. One test checks that the match
 * rectangles the bar reports cover the rendered ink of the word on rotated pages and on pages with
 * an offset crop box. The other checks that a search starting from a given page selects matches in
 * page order and wraps past the end. writeTurned edits a one-word text PDF with qpdf and writes it
 * to disk. The bar gets that page's frame from MatchGeometry, and its matchSelected signal carries
 * the page number and the match rectangles. The united rectangle is then tested against a Qt PDF
 * render at one pixel per point.
 */
#include "pdf/opened_pdf.h"
#include "test_environment.h"
#include "text_pdf_fixture.h"
#include "viewer/match_geometry.h"
#include "viewer/viewer_find_bar.h"
#include "viewer/viewer_source.h"

#include <QFile>
#include <QLineEdit>
#include <QPdfDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

// Find on pages as they are shown: the mark must cover the word's ink on
// rotated pages and on pages whose crop box is away from the origin.
class TestViewerFind : public QObject {
    Q_OBJECT

    QTemporaryDir m_files;

    // A page with one word near its top-left (unrotated), turned and cropped as asked.
    QString writeTurned(int rotate, bool offsetCrop) {
        // One word on a 400 × 300 page. This page is edited with qpdf in memory, and the result is
        // written to a file.
        const QByteArray plain = TextPdfFixture::makePdf({{QStringLiteral("needle")}}, QSizeF(400, 300));
        QPDF pdf;
        pdf.processMemoryFile("plain", plain.constData(), size_t(plain.size()));
        QPDFPageObjectHelper page = QPDFPageDocumentHelper(pdf).getAllPages().front();
        QPDFObjectHandle dict = page.getObjectHandle();
        // Rotation 0 leaves /Rotate unset, so those rows test the page exactly as generated.
        if (rotate)
            dict.replaceKey("/Rotate", QPDFObjectHandle::newInteger(rotate));
        if (offsetCrop)
            dict.replaceKey("/CropBox",
                            QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(30, 40, 380, 290)));
        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        writer.write();
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        // The name carries the rotation and the crop flag, so each row writes its own file.
        const QString path = m_files.filePath(QStringLiteral("turned-%1-%2.pdf").arg(rotate).arg(offsetCrop));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char*>(buffer->getBuffer()), qint64(buffer->getSize())) < 0)
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private Q_SLOTS:
    void initTestCase() { TestSupport::initApplication(); }

    void marksTheWordOnTurnedPages_data() {
        QTest::addColumn<int>("rotate");
        QTest::addColumn<bool>("offsetCrop");
        for (const int rotate : {0, 90, 180, 270})
            QTest::addRow("rotate %d", rotate) << rotate << false;
        QTest::newRow("rotate 0, crop box off the origin") << 0 << true;
        QTest::newRow("rotate 90, crop box off the origin") << 90 << true;
        QTest::newRow("rotate 270, crop box off the origin") << 270 << true;
    }
    void marksTheWordOnTurnedPages() {
        QFETCH(int, rotate);
        QFETCH(bool, offsetCrop);
        const QString path = writeTurned(rotate, offsetCrop);
        OpenedPdf pdf = OpenedPdf::readFile(path);
        QPDFPageObjectHelper page = pdf.page(0);

        ViewerFindBar bar;
        // The bar needs the page's frame, taken from the qpdf page object, to turn match positions
        // into shown-page coordinates.
        bar.setPageFrames({MatchGeometry::frameOf(page)});
        bar.setSource(ViewerSource::file(path), 1);
        QSignalSpy selected(&bar, &ViewerFindBar::matchSelected);
        bar.field()->setText(QStringLiteral("needle"));
        QTRY_COMPARE_WITH_TIMEOUT(selected.size(), 1, 10000);
        QCOMPARE(selected.first().at(0).toInt(), 1);
        const QList<QRectF> marks = selected.first().at(1).value<QList<QRectF>>();
        QVERIFY(!marks.isEmpty());
        QRectF mark;
        // A word can come back as several rectangles, so they are joined into one for the checks.
        for (const QRectF& r : marks)
            mark = mark.united(r);

        // The page as shown (Qt PDF renders /Rotate and the crop box right), one pixel per point.
        QPdfDocument doc;
        QCOMPARE(doc.load(path), QPdfDocument::Error::None);
        const QSizeF shown = doc.pagePointSize(0);
        // A 90 or 270 turn makes the page portrait. The crop box, at 350 × 250, is landscape like
        // the page.
        QCOMPARE(shown.width() > shown.height(), rotate % 180 == 0);
        // Rendered at its point size, so one pixel is one point, the same units the mark uses.
        const QImage image = doc.render(0, shown.toSize());
        int ink = 0, inside = 0;
        const QRectF around = mark.adjusted(-2, -2, 2, 2);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                // Ink means opaque dark pixels; the transparent background doesn't count.
                if (qAlpha(pixel) > 128 && qGray(pixel) < 128) {
                    ++ink;
                    // Tests each pixel's centre against the mark grown by 2 px, to allow for
                    // anti-aliased edges.
                    inside += around.contains(QPointF(x + 0.5, y + 0.5));
                }
            }
        QVERIFY(ink > 20);
        // The mark covers the word and is about its size.
        QVERIFY2(inside >= ink * 95 / 100, qPrintable(QStringLiteral("%1 of %2 ink pixels inside %3,%4 %5x%6")
                                                          .arg(inside)
                                                          .arg(ink)
                                                          .arg(mark.x())
                                                          .arg(mark.y())
                                                          .arg(mark.width())
                                                          .arg(mark.height())));
        // A mark covering most of the page would also contain the ink, so it must stay under a
        // twentieth of the page's area: 6000 square points on an unrotated 400 × 300 page.
        QVERIFY(mark.width() * mark.height() < shown.width() * shown.height() / 20);
    }

    // Matches arrive in page order whatever page the search starts from, and the
    // current one is the first from the start page on.
    void indexesMatchesFromTheStartPageAndWraps() {
        const QByteArray bytes =
            TextPdfFixture::makeNumberedPdf(30, QStringLiteral("needle"), {2, 9, 9, 21, 30});
        const QString path = m_files.filePath(QStringLiteral("numbered.pdf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) > 0);
        file.close();
        ViewerFindBar bar;
        int startPage = 15;
        // The bar asks this callback for the page to start from; page 15 puts the first match
        // after it on page 21.
        bar.setCurrentPageSource([&startPage] { return startPage; });
        bar.setSource(ViewerSource::file(path), 30);
        QSignalSpy selected(&bar, &ViewerFindBar::matchSelected);
        QSignalSpy finished(&bar, &ViewerFindBar::searchFinished);
        // Typed in capitals while the document holds "needle", so matching must ignore case.
        bar.field()->setText(QStringLiteral("NEEDLE"));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        QTRY_COMPARE(selected.size(), 1);
        QCOMPARE(selected.last().at(0).toInt(), 21);
        const int total = bar.matchCount();
        QVERIFY(total >= 4);
        // currentMatch is zero-based, and the label counts from 1.
        QCOMPARE(bar.countText(), QStringLiteral("%1 of %2").arg(bar.currentMatch() + 1).arg(total));
        // Forward through page 30, then wrapping to page 2.
        QList<int> pages{21};
        for (int i = 1; i < total; ++i) {
            bar.next();
            QTRY_COMPARE(selected.size(), i + 1);
            pages.append(selected.last().at(0).toInt());
        }
        // From page 21 the matches run on to 30, then wrap to 2 and 9.
        QCOMPARE(pages.mid(0, 4), (QList<int>{21, 30, 2, 9}));
        // After the last match, one more next() comes back to the first match on page 21.
        bar.next();
        QTRY_COMPARE(selected.last().at(0).toInt(), 21);
    }
};

QTEST_MAIN(TestViewerFind)
#include "tst_viewer_find.moc"
