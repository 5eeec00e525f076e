// Both print screens from the keyboard and for a screen reader, offscreen:
// from the focus the navigator gives a screen, Tab reaches every control once,
// in reading order (left to right, top to bottom), and every
// control that shows only an icon has an accessible name.
#include "components/app_text_field.h"
#include "components/app_theme.h"
#include "components/calibration_controls.h"
#include "components/calibration_dialog.h" // calibration_controls.h returns it through a QPointer
#include "components/primary_button.h"
#include "components/tile_options_panel.h"
#include "pdf_fixture.h"
#include "printing/print_preview_multiple_page.h"
#include "printing/print_preview_page.h"
#include "printing/printers.h"
#include "test_environment.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPdfView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr int timeout = 20000;

// The widgets Tab visits from the screen's own focus, once round.
QList<QWidget*> tabChain(QWidget* screen) {
    screen->setFocus(Qt::OtherFocusReason); // as the navigator does
    QList<QWidget*> chain;
    for (int i = 0; i < 100; ++i) {
        QWidget* from = QApplication::focusWidget();
        if (!from)
            break;
        QTest::keyClick(from, Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (!now || now == screen || chain.contains(now))
            break;
        chain.append(now);
    }
    return chain;
}

QString describe(const QList<QWidget*>& widgets) {
    QStringList names;
    for (const QWidget* widget : widgets) {
        QString name = QString::fromLatin1(widget->metaObject()->className());
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            name += QLatin1Char(' ') + button->text();
        names << name;
    }
    return names.join(QStringLiteral(", "));
}

// The focus target of a control (a labelled field's line edit).
QWidget* target(QWidget* control) {
    return control->focusProxy() ? control->focusProxy() : control;
}

// Every control reachable, in this order, and nothing else in the chain.
void checkChain(QWidget* screen, const QList<QWidget*>& controls) {
    QList<QWidget*> expected;
    for (QWidget* control : controls)
        if (control->isVisibleTo(screen) && control->isEnabled() && !expected.contains(target(control)))
            expected.append(target(control)); // a spin box's edit stands for its box
    const QList<QWidget*> chain = tabChain(screen);
    QVERIFY2(chain == expected, qPrintable(QStringLiteral("Tab visits: ") + describe(chain) +
                                           QStringLiteral("\nexpected: ") + describe(expected)));
}

QString accessibleName(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

// Buttons that show only an icon: each has a name a screen reader can say.
void checkIconButtonsNamed(QWidget* screen) {
    int iconOnly = 0;
    for (QAbstractButton* button : screen->findChildren<QAbstractButton*>()) {
        if (!button->text().isEmpty() || button->icon().isNull())
            continue;
        ++iconOnly;
        QVERIFY2(!accessibleName(button).isEmpty(),
                 qPrintable(QStringLiteral("unnamed icon button: ") + button->objectName() +
                            QStringLiteral(" ") + button->toolTip()));
    }
    QVERIFY(iconOnly > 0); // the close button at least
}

} // namespace

class TestPrintScreensKeyboard : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_pdf;
    std::unique_ptr<TestSupport::IsolatedSettings> m_settings;

private Q_SLOTS:
    void initTestCase() {
        TestSupport::initApplication();
        AppTheme::apply(*qApp);
        m_pdf = m_dir.filePath(QStringLiteral("three.pdf"));
        QVERIFY(PdfFixture::writeFile(m_pdf, PdfFixture::makePdf({PdfFixture::PageRecipe::sized(612, 792),
                                                                  PdfFixture::PageRecipe::sized(612, 792),
                                                                  PdfFixture::PageRecipe::sized(612, 792)})));
    }
    void init() {
        m_settings = std::make_unique<TestSupport::IsolatedSettings>();
        PrinterUtils::setSource([] { return PrinterList{Printer{QStringLiteral("Office_Laser")}}; });
    }
    void cleanup() {
        PrinterUtils::setSource({});
        m_settings.reset();
    }

    void singlePage_data() {
        QTest::addColumn<bool>("tiled");
        QTest::newRow("one sheet") << false;
        QTest::newRow("several sheets") << true;
    }
    void singlePage() {
        QFETCH(bool, tiled);
        // In a window of its own, as the navigator holds it.
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* screen = new PrintPreviewPage(m_pdf, QStringLiteral("doc-7"));
        layout->addWidget(screen);
        PrintPreviewPage& page = *screen;
        window.resize(1000, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_VERIFY_WITH_TIMEOUT(!page.state()->_isLoading && !page.state()->_isLoadingPrinters, timeout);
        QVERIFY(page.printButton()->isEnabled());
        if (tiled)
            page.tileSwitch()->setChecked(true);
        QList<QWidget*> controls{page.closeButton(),
                                 page.paperBox(),
                                 page.orientationBox(),
                                 page.qualityBox(),
                                 page.copiesField(),
                                 page.printerBox(),
                                 page.calibrationControls()->calibrateButton(),
                                 page.calibrationControls()->resetButton(),
                                 page.widthField(),
                                 page.heightField(),
                                 page.tileSwitch()};
        if (tiled) {
            QVERIFY(page.tileOptions());
            // The panel's own controls, in its order.
            for (QWidget* control : page.tileOptions()->findChildren<QWidget*>())
                if (control->focusPolicy() & Qt::TabFocus)
                    controls.append(control);
        }
        controls.append(page.printButton());
        checkChain(&page, controls);
        checkIconButtonsNamed(&page);
        QCOMPARE(accessibleName(page.closeButton()), QStringLiteral("Close"));
    }

    void pageRange() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* screen = new PrintPreviewMultiplePage(m_pdf, QStringLiteral("doc-7"), 1);
        layout->addWidget(screen);
        PrintPreviewMultiplePage& page = *screen;
        window.resize(1000, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_VERIFY_WITH_TIMEOUT(!page._isLoadingPrinters(), timeout);
        QTRY_COMPARE_WITH_TIMEOUT(page.previewState(), QStringLiteral("showing"), timeout);
        QVERIFY(page.printButton()->isEnabled());
        // The preview on the left scrolls through the pages from the keyboard.
        checkChain(&page, {page.findChild<QPdfView*>(), page.closeButton(), page.paperDropdown(),
                           page.printerDropdown(), page.calibrationControls()->calibrateButton(),
                           page.calibrationControls()->resetButton(), page.fromField(), page.toField(),
                           page.printButton()});
        checkIconButtonsNamed(&page);
        QCOMPARE(accessibleName(page.closeButton()), QStringLiteral("Close"));
    }
};

QTEST_MAIN(TestPrintScreensKeyboard)
#include "tst_print_screens_keyboard.moc"
