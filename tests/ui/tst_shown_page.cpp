#include "pdf/opened_pdf.h"
#include "pdf/pdf_error.h"
#include "pdf_fixture.h"
#include "test_environment.h"
#include "viewer/shown_page.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPdfDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <optional>

namespace {

// Page `index` as Qt PDF draws it, 200 pixels wide, grey on white.
QImage drawn(QPdfDocument& document, int index) {
    const QSizeF points = document.pagePointSize(index);
    if (points.isEmpty())
        return {};
    const QSize size(200, qRound(200 * points.height() / points.width()));
    QImage image = document.render(index, size).convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    QImage white(image.size(), QImage::Format_ARGB32);
    white.fill(Qt::white);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int a = qAlpha(p);
            const int g = (qGray(p) * a + 255 * (255 - a)) / 255;
            white.setPixel(x, y, qRgb(g, g, g));
        }
    return white;
}

// The share of pixels that differ clearly (0 when the same, 1 when all differ).
double differingShare(const QImage& a, const QImage& b) {
    if (a.isNull() || a.size() != b.size())
        return 1.0;
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 64)
                ++differing;
    return double(differing) / (a.width() * a.height());
}

} // namespace

class TestShownPage : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

private Q_SLOTS:
    void initTestCase() {
        TestSupport::initApplication();
        // The documents folder lives under HOME.
        qputenv("HOME", m_home.path().toUtf8());
        QStandardPaths::setTestModeEnabled(true);
    }

    // Qt PDF (the viewer) and QPDF (the engine) take a damaged page tree apart
    // each in its own way. Whatever page the viewer shows as N, the file made for
    // Current Page on N draws the same, or it is refused with a message.
    void theCurrentPageIsThePageShown_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("everyPageFound");
        // Both readers agree on these page counts, yet not on the order for the loop.
        QTest::newRow("missing kid") << PdfFixture::makeDamagedPageTree(PdfFixture::TreeDamage::MissingKid)
                                     << true;
        QTest::newRow("repeated kid")
            << PdfFixture::makeDamagedPageTree(PdfFixture::TreeDamage::RepeatedKid) << true;
        // Through the loop the viewer shows another page than QPDF lists at the
        // same number, and QPDF refuses some pages of it.
        QTest::newRow("cyclic kid") << PdfFixture::makeDamagedPageTree(PdfFixture::TreeDamage::CyclicKid)
                                    << false;
        const QDir regressions(TestSupport::testSourceDir() + QStringLiteral("/fuzz/regressions"));
        for (const QFileInfo& info : regressions.entryInfoList(QDir::Files)) {
            QFile file(info.filePath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QTest::newRow(qPrintable(info.fileName())) << file.readAll() << false;
        }
    }
    void theCurrentPageIsThePageShown() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, everyPageFound);
        const QString shownFile = m_home.filePath(QStringLiteral("shown.pdf"));
        QVERIFY(PdfFixture::writeFile(shownFile, bytes));
        QPdfDocument viewer;
        if (viewer.load(shownFile) != QPdfDocument::Error::None || viewer.pageCount() == 0)
            QSKIP("the viewer shows no page of this file");
        std::optional<OpenedPdf> source;
        try {
            source.emplace(OpenedPdf::readFile(shownFile));
        } catch (const PdfError&) {
            QSKIP("the engine cannot open this file: the viewer offers no Current Page");
        }
        int printed = 0;
        for (int n = 0; n < viewer.pageCount(); ++n) {
            const QImage shown = drawn(viewer, n);
            if (shown.isNull())
                continue; // a page the viewer cannot draw either
            QString path;
            try {
                path = ShownPage::writePageFile(*source, shownFile, n);
            } catch (const ShownPage::NotFound& e) {
                QVERIFY(e.message().startsWith(QStringLiteral("Page %1 cannot be printed").arg(n + 1)));
                QVERIFY2(!everyPageFound, qPrintable(e.message()));
                continue;
            } catch (const PdfError& e) {
                QVERIFY2(!everyPageFound, qPrintable(e.message()));
                continue;
            }
            QPdfDocument copy;
            QCOMPARE(copy.load(path), QPdfDocument::Error::None);
            QCOMPARE(copy.pageCount(), 1);
            const double share = differingShare(shown, drawn(copy, 0));
            QVERIFY2(share < 0.003,
                     qPrintable(QStringLiteral("page %1: %2 of the pixels differ").arg(n + 1).arg(share)));
            ++printed;
        }
        if (everyPageFound)
            QVERIFY(printed > 0);
    }
};

QTEST_MAIN(TestShownPage)
#include "tst_shown_page.moc"
