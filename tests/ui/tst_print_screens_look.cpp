#include "components/app_dropdown.h"
#include "components/app_logo.h"
#include "components/app_theme.h"
#include "components/primary_button.h"
#include "navigation/window_service.h"
#include "pdf_fixture.h"
#include "printing/print_preview_multiple_page.h"
#include "printing/print_preview_page.h"
#include "test_environment.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmapCache>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

// How the two print screens sit in the window: the page and its rulers fully
// inside it, every option reachable without scrolling, one drop-down look.
class TestPrintScreensLook : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QString m_pdf;

    // The screen as the window's only content, at the given size, laid out.
    template <typename Screen> static void showIn(Screen* screen, QSize size) {
        screen->resize(size);
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen));
        QApplication::processEvents();
    }

    // The logo a screen shows in its header: the one label with a pixmap.
    static QPixmap shownLogo(QWidget* screen) {
        QPixmap found;
        for (QLabel* label : screen->findChildren<QLabel*>())
            if (!label->pixmap().isNull()) {
                if (!found.isNull())
                    return {}; // more than one picture: not the screen this expects
                found = label->pixmap();
            }
        return found;
    }

    static QScrollArea* optionsScroll(QWidget* screen) {
        // The options panel is the screen's only scrolling area besides the preview.
        for (QScrollArea* area : screen->findChildren<QScrollArea*>())
            if (area->widget() && area->widget()->findChild<QComboBox*>())
                return area;
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase() {
        qputenv("HOME", m_home.path().toUtf8());
        TestSupport::initApplication();
        AppTheme::apply(*qApp);
        m_pdf = m_home.filePath("page.pdf");
        QFile file(m_pdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(PdfFixture::makePdf({PdfFixture::PageRecipe::sized(612, 792)}));
    }

    void singlePageFitsTheWindow_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("hint");
        QTest::newRow("default") << WindowService::defaultSize << false;
        QTest::newRow("minimum") << WindowService::minimumSize << false;
        // The landscape hint adds a line to the panel.
        QTest::newRow("minimum, with the hint") << WindowService::minimumSize << true;
    }
    void singlePageFitsTheWindow() {
        QFETCH(QSize, size);
        QFETCH(bool, hint);
        PrintPreviewPage page(m_pdf, "unknown");
        showIn(&page, size);
        QTRY_VERIFY_WITH_TIMEOUT(!page.state()->_isLoading, 10000);
        if (hint) {
            QTest::keyClick(page.heightField(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(page.heightField(), "6");
            QVERIFY(!page.orientationHint().isEmpty());
        }
        QApplication::processEvents();

        // The page, rulers at its edges included, keeps clear of every window edge.
        const QRect box = page.previewBoxGeometry();
        QVERIFY2(page.rect().marginsRemoved(QMargins(8, 8, 8, 8)).contains(box),
                 qPrintable(QStringLiteral("page at %1,%2 %3x%4 in %5x%6")
                                .arg(box.x())
                                .arg(box.y())
                                .arg(box.width())
                                .arg(box.height())
                                .arg(size.width())
                                .arg(size.height())));
        QVERIFY(box.width() > size.width() / 4);

        // Every option and Print are in view: nothing to scroll.
        QScrollArea* scroll = optionsScroll(&page);
        QVERIFY(scroll);
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
        QVERIFY(scroll->widget()->sizeHint().height() <= scroll->viewport()->height());
        const QRect print = page.printButton()->rect().translated(page.printButton()->mapTo(&page, QPoint()));
        QVERIFY(page.rect().contains(print));
    }

    void rangeOptionsFitTheWindow() {
        PrintPreviewMultiplePage page(m_pdf, "unknown", 1);
        showIn(&page, WindowService::minimumSize);
        QScrollArea* scroll = optionsScroll(&page);
        QVERIFY(scroll);
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
        const QRect print = page.printButton()->rect().translated(page.printButton()->mapTo(&page, QPoint()));
        QVERIFY(page.rect().contains(print));
    }

    void bothScreensShareOneDropdown() {
        PrintPreviewPage single(m_pdf, "unknown");
        PrintPreviewMultiplePage range(m_pdf, "unknown", 1);
        QList<QComboBox*> boxes = single.findChildren<QComboBox*>() + range.findChildren<QComboBox*>();
        QCOMPARE(boxes.size(), 6); // paper, orientation, quality, printer; paper, printer
        const QComboBox* first = boxes.first();
        for (QComboBox* box : boxes) {
            QVERIFY2(qobject_cast<AppDropdown*>(box), qPrintable(box->currentText()));
            QCOMPARE(box->styleSheet(), QString());
            QCOMPARE(box->font(), first->font());
            QCOMPARE(box->sizeHint().height(), first->sizeHint().height());
        }
    }

    // The logo as every screen drew it from the 2x picture: the cached copy
    // has the same pixels, at twice the shown size, also once the cache is gone.
    void logoKeepsItsPixels_data() {
        QTest::addColumn<QSize>("box"); // 0 wide: only the height is given
        QTest::newRow("print screens' header, 40 high") << QSize(0, 40);
        QTest::newRow("sign-in screen, within 328 x 188") << QSize(328, 188); // the width fills it
    }
    void logoKeepsItsPixels() {
        QFETCH(QSize, box);
        const QPixmap source(QStringLiteral(":/assets/images/tavrel-logo.png"));
        QVERIFY(!source.isNull());
        QImage expected =
            (box.width() == 0 ? source.scaledToHeight(box.height() * 2, Qt::SmoothTransformation)
                              : source.scaled(box * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation))
                .toImage();
        expected.setDevicePixelRatio(2.0);
        const auto logo = [&] {
            return box.width() == 0 ? AppLogo::ofHeight(box.height()) : AppLogo::fittedIn(box);
        };
        for (const bool cacheCleared : {false, true}) {
            if (cacheCleared)
                QPixmapCache::clear();
            const QPixmap pixmap = logo();
            QCOMPARE(pixmap.devicePixelRatio(), 2.0);
            const QSizeF shown = pixmap.deviceIndependentSize();
            if (box.width() == 0)
                QCOMPARE(shown.height(), qreal(box.height()));
            else
                QCOMPARE(shown.width(), qreal(box.width()));
            QCOMPARE(pixmap.toImage(), expected);
            // Scaled once: a later screen is given the same pixmap.
            QCOMPARE(logo().cacheKey(), pixmap.cacheKey());
        }
    }

    void bothScreensShowTheLogo() {
        const QImage expected = AppLogo::ofHeight(40).toImage();
        for (int opening = 0; opening < 2; ++opening) { // the second after the first has closed
            auto single = std::make_unique<PrintPreviewPage>(m_pdf, "unknown");
            auto range = std::make_unique<PrintPreviewMultiplePage>(m_pdf, "unknown", 1);
            for (QWidget* screen :
                 {static_cast<QWidget*>(single.get()), static_cast<QWidget*>(range.get())}) {
                showIn(screen, WindowService::defaultSize);
                const QPixmap logo = shownLogo(screen);
                QVERIFY2(!logo.isNull(), screen->metaObject()->className());
                QCOMPARE(logo.devicePixelRatio(), 2.0);
                QCOMPARE(logo.deviceIndependentSize().height(), 40.0);
                QCOMPARE(logo.toImage(), expected);
            }
            QPixmapCache::clear(); // dropped meanwhile: the next screens make it again
        }
    }

    void dropdownDrawsOnlyItsBox() {
        // Inside the border nothing but the text and the chevron: no lines of
        // the platform style's arrow box under the chevron.
        AppDropdown box({"Letter"});
        box.resize(268, AppDropdown::boxHeight);
        QImage image(box.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        box.render(&image);
        // The border is there at the bottom edge.
        QVERIFY(image.pixelColor(box.width() / 2, box.height() - 1).lightness() < 150);
        int strayPixels = 0;
        for (int y = box.height() - 6; y < box.height() - 2; ++y)
            for (int x = 4; x < box.width() - 4; ++x)
                if (image.pixelColor(x, y).lightness() < 200)
                    ++strayPixels;
        QCOMPARE(strayPixels, 0);
    }
};

QTEST_MAIN(TestPrintScreensLook)
#include "tst_print_screens_look.moc"
