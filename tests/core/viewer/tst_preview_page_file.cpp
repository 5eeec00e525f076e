/*
 * Tests PreviewPageFile::write, which copies one page of an OpenedPdf into a fixed file under the
 * documents folder in HOME and returns its path. The first test checks that the copy holds a
 * single page with the source page's media box and /Rotate. The second checks that an out-of-range
 * index throws PdfError and leaves the earlier file's bytes unchanged.
 */
#include "pdf/opened_pdf.h"
#include "pdf/pdf_error.h"
#include "pdf_fixture.h"
#include "test_environment.h"
#include "viewer/preview_page_file.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <qpdf/QPDFPageObjectHelper.hh>

#include <optional>

class TestPreviewPageFile : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

private Q_SLOTS:
    void initTestCase() {
        TestSupport::initApplication();
        // The documents folder lives under HOME.
        qputenv("HOME", m_home.path().toUtf8());
        QStandardPaths::setTestModeEnabled(true);
    }

    void copiesOnePageAtItsSizeAndRotation_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<int>("rotate");
        // The source has a portrait page, the same size turned 90, and an 842x595 landscape page
        // turned 180.
        QTest::newRow("first, portrait") << 0 << 612.0 << 792.0 << 0;
        QTest::newRow("second, turned 90") << 1 << 612.0 << 792.0 << 90;
        QTest::newRow("third, landscape turned 180") << 2 << 842.0 << 595.0 << 180;
    }
    void copiesOnePageAtItsSizeAndRotation() {
        QFETCH(int, index);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(int, rotate);
        OpenedPdf source =
            OpenedPdf::fromBytes(PdfFixture::makePdf({PdfFixture::PageRecipe::sized(612, 792),
                                                      PdfFixture::PageRecipe::sized(612, 792, 90),
                                                      PdfFixture::PageRecipe::sized(842, 595, 180)}),
                                 QStringLiteral("source"));
        const QString path = PreviewPageFile::write(source, index);
        // The path is fixed under the temporary HOME, so each write replaces the same file.
        QCOMPARE(path, m_home.filePath(QStringLiteral("Documents/tavrel_docs/preview_page_temp.pdf")));
        OpenedPdf copy = OpenedPdf::readFile(path);
        QCOMPARE(copy.pageCount(), 1);
        QPDFPageObjectHelper page = copy.page(0);
        const QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
        QCOMPARE(box.urx - box.llx, width);
        QCOMPARE(box.ury - box.lly, height);
        // Reads /Rotate without inheritance; a missing value counts as 0.
        QPDFObjectHandle turned = page.getAttribute("/Rotate", false);
        QCOMPARE(turned.isInteger() ? int(turned.getIntValue()) : 0, rotate);
    }

    void pageOutsideTheDocumentFailsAndKeepsTheOldFile_data() {
        QTest::addColumn<int>("index");
        // -1 is the index for viewer page 0, and 1 is one past the end of a one-page document.
        QTest::newRow("page 0 of the viewer") << -1;
        QTest::newRow("past the end") << 1;
    }
    void pageOutsideTheDocumentFailsAndKeepsTheOldFile() {
        QFETCH(int, index);
        OpenedPdf source = OpenedPdf::fromBytes(
            PdfFixture::makePdf({PdfFixture::PageRecipe::sized(300, 400)}), QStringLiteral("one"));
        // A valid write first, so there is a file whose bytes the failing write must leave alone.
        const QString path = PreviewPageFile::write(source, 0);
        QFile before(path);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray bytes = before.readAll();
        before.close();
        QVERIFY_THROWS_EXCEPTION(PdfError, PreviewPageFile::write(source, index));
        QFile after(path);
        QVERIFY(after.open(QIODevice::ReadOnly));
        // The old file is byte-for-byte the same after the failure.
        QCOMPARE(after.readAll(), bytes);
    }
};

QTEST_GUILESS_MAIN(TestPreviewPageFile)
#include "tst_preview_page_file.moc"
