/*
 * Feeds damaged and random bytes to the PDF engine. It checks that every operation either works or
 * fails with a PdfError, that some failures name the problem, and that a file cut before its
 * cross-reference table still opens. outlineDocument supplies a valid two-page document with
 * nested and named outline entries, which rows truncate or corrupt. documentWithoutPages supplies
 * a valid file whose page tree is empty.
 */
#include "pdf/crop_and_place.h"
#include "pdf/page_size.h"
#include "pdf/pdf_error.h"
#include "pdf_fixture.h"
#include "pdf_fixture_fuzz.h"
#include "test_environment.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

using namespace PdfFixture;

namespace {

QByteArray outlineDocument() {
    return makePdf({PageRecipe::sized(612, 792), PageRecipe::sized(792, 612, 90)},
                   {{QStringLiteral("A"),
                     Destination::Explicit,
                     0,
                     {{QStringLiteral("B"), Destination::NamedInTree, 1, {}}}},
                    {QStringLiteral("C"), Destination::NamedWrapped, 1, {}}});
}

QByteArray documentWithoutPages() {
    // An empty QPDF written to memory: a valid structure with no pages.
    QPDF pdf;
    pdf.emptyPDF();
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                      static_cast<qsizetype>(buffer->getSize()));
}

} // namespace

class TestPdfMalformedInput : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestSupport::initApplication(); }

    // Every operation either works or fails with a PdfError that has a message;
    // the sanitizers turn anything else into a failure of this test.
    void neverCrashes_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = outlineDocument();
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("header only") << QByteArray("%PDF-1.7\n");
        QTest::newRow("no pages") << documentWithoutPages();
        // Each cut keeps that percent of the bytes by integer arithmetic; 30% of 1000 bytes keeps
        // 300.
        for (int percent : {5, 30, 60, 90, 99})
            QTest::addRow("truncated to %d%%", percent) << good.left(good.size() * percent / 100);
        // A fixed seed makes the random rows identical on every run, so a failing row can be
        // repeated.
        QRandomGenerator random(20261215);
        for (int i = 0; i < 4; ++i) {
            // The sizes double from 2048 up to 16384 bytes, all multiples of four, so fillRange
            // fills every byte with whole 32-bit words.
            QByteArray noise(2048 << i, Qt::Uninitialized);
            random.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
            QTest::addRow("random bytes %d", i) << noise;
            QTest::addRow("pdf header then random bytes %d", i) << QByteArray("%PDF-1.4\n") + noise;
        }
        QByteArray flipped = good;
        // Every 97th byte, starting with the first, is XORed with 0x5a, so the %PDF header itself
        // is damaged.
        for (qsizetype i = 0; i < flipped.size(); i += 97)
            flipped[i] = static_cast<char>(flipped[i] ^ 0x5a);
        QTest::newRow("bytes flipped throughout") << flipped;
    }
    void neverCrashes() {
        QFETCH(QByteArray, bytes);
        exercisePdfEngine(bytes);
    }

    void fuzzFindingsStayFixed() {
        const QDir regressions(TestSupport::testSourceDir() + QStringLiteral("/fuzz/regressions"));
        // The folder must exist so that an absent path cannot pass with no files checked.
        QVERIFY2(regressions.exists(), qPrintable(regressions.path()));
        for (const QFileInfo& file : regressions.entryInfoList(QDir::Files)) {
            QFile input(file.filePath());
            QVERIFY(input.open(QIODevice::ReadOnly));
            exercisePdfEngine(input.readAll());
        }
    }

    void failuresSayWhatIsWrong_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("messagePart");
        QTest::newRow("random bytes") << QByteArray(1000, 'x') << "not a readable PDF";
        QTest::newRow("no pages") << documentWithoutPages() << "has no pages";
        // The first 120 bytes of a valid file; the message need only mention PDF.
        QTest::newRow("truncated") << outlineDocument().left(120) << "PDF";
    }
    void failuresSayWhatIsWrong() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, messagePart);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("input.pdf"));
        QVERIFY(writeFile(path, bytes));
        try {
            PdfEngine::getPdfInfo(path);
            // Reached only if getPdfInfo returns without throwing.
            QFAIL("no failure");
        } catch (const PdfError& e) {
            QVERIFY2(e.message().contains(messagePart), qPrintable(e.message()));
        }
    }

    void aTruncatedButRecoverableFileStillReadsItsPages() {
        // QPDF rebuilds a damaged cross-reference table: losing only the
        // trailer must not lose the document.
        const QByteArray good = outlineDocument();
        // Cutting at the last xref drops the table and trailer but keeps the objects, which QPDF
        // must rebuild into two pages.
        const qsizetype xref = good.lastIndexOf("xref");
        QVERIFY(xref > 0);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("input.pdf"));
        QVERIFY(writeFile(path, good.left(xref)));
        QCOMPARE(PdfEngine::pageCount(path), 2);
    }
};

QTEST_GUILESS_MAIN(TestPdfMalformedInput)
#include "tst_pdf_malformed_input.moc"
