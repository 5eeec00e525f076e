/*
 * Checks the shared overlay widgets against a shown 1000 by 700 window made fresh for each test.
 * AppDialog is checked for covering its window and holding the keyboard, MessageBar for sitting at
 * the window bottom, being replaced and timing out, AppTextField for its floating label, border
 * width and password masking, and AppBackground for its crop rectangle and painted picture.
 * Dialogs are opened over the window or one of its children. The tests mostly observe which
 * dialogs remain through AppDialog::openDialogs on the window, which lists them in opening order.
 * Widgets are made children of the window, so cleanup's reset deletes them with it.
 */
#include "components/app_background.h"
#include "components/app_dialog.h"
#include "components/app_text_field.h"
#include "components/message_bar.h"
#include "test_environment.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTest>

// The shared dialog, the message bar, the text field and the background.
class TestOverlays : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;

private Q_SLOTS:
    void initTestCase() { TestSupport::initApplication(); }
    // The test waits until the window is exposed, because the key and mouse events sent to its
    // window handle need a real window on screen.
    void init() {
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 700);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup() { m_window.reset(); }

    // One row where a click outside the card or Escape closes the dialog, and one where only a
    // button does.
    void dialogBarrier_data() {
        QTest::addColumn<bool>("dismissible");
        QTest::newRow("dismissible") << true;
        QTest::newRow("blocking") << false;
    }
    void dialogBarrier() {
        QFETCH(bool, dismissible);
        int beneath = 0;
        // A button in the top-left corner under the dialog's barrier; its click count must stay
        // zero whatever the dialog does.
        auto* under = new QPushButton("under", m_window.get());
        under->setGeometry(0, 0, 100, 40);
        under->show();
        connect(under, &QPushButton::clicked, [&beneath] { ++beneath; });
        int pressed = 0;
        AppDialog* dialog = AppDialog::open(m_window.get(), "Title", "Body",
                                            {{"Later", [&pressed] { ++pressed; }}}, dismissible);
        // The dialog fills the whole window and the point (10, 10) lies outside its card, so the
        // click below lands on the barrier and not on a button of the card.
        QCOMPARE(dialog->geometry(), m_window->rect());
        QVERIFY(!dialog->card()->geometry().contains(QPoint(10, 10)));
        // A click outside the card never reaches what is beneath.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(beneath, 0);
        // After the click a dismissible dialog is closed, count 0, while a blocking one stays,
        // count 1.
        QCOMPARE(AppDialog::openDialogs(m_window.get()).size(), dismissible ? 0 : 1);
        // Escape goes to the dialog while it is shown, else to the window, so one line serves both
        // rows; in the dismissible row the dialog is already closed and nothing changes.
        QTest::keyClick(dialog->isVisible() ? static_cast<QWidget*>(dialog) : m_window.get(), Qt::Key_Escape);
        QCOMPARE(AppDialog::openDialogs(m_window.get()).size(), dismissible ? 0 : 1);
        if (!dismissible) {
            // The blocking dialog leaves only by its button, which runs the callback once and
            // closes, as an action given without a third value does.
            QTest::mouseClick(dialog->button("Later"), Qt::LeftButton);
            QCOMPARE(pressed, 1);
            QCOMPARE(AppDialog::openDialogs(m_window.get()).size(), 0);
        }
    }

    // focusOrder gives the focused button's text after each of the first three presses; one button
    // keeps the focus, two alternate, starting from the first on Tab or the last on Shift+Tab.
    void dialogKeepsTheKeyboard_data() {
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<QStringList>("focusOrder"); // after each of the first presses
        QTest::newRow("one button") << QStringList{"OK"} << false << QStringList{"OK", "OK", "OK"};
        QTest::newRow("two buttons, Tab")
            << QStringList{"Later", "Download Now"} << false << QStringList{"Later", "Download Now", "Later"};
        QTest::newRow("two buttons, Shift+Tab") << QStringList{"Later", "Download Now"} << true
                                                << QStringList{"Download Now", "Later", "Download Now"};
    }
    void dialogKeepsTheKeyboard() {
        QFETCH(QStringList, buttons);
        QFETCH(bool, backwards);
        QFETCH(QStringList, focusOrder);
        // A line edit with counted Enter presses and a counted Ctrl+S shortcut, so every key the
        // dialog should swallow would leave a visible trace beneath.
        auto* field = new QLineEdit(m_window.get());
        field->setGeometry(20, 20, 200, 30);
        field->show();
        int submitted = 0;
        connect(field, &QLineEdit::returnPressed, [&submitted] { ++submitted; });
        int shortcuts = 0;
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), m_window.get());
        connect(shortcut, &QShortcut::activated, [&shortcuts] { ++shortcuts; });
        field->setFocus();
        QCOMPARE(m_window->focusWidget(), field);

        // Every action gets false as its third value, so pressing a button would leave the dialog
        // open.
        QList<AppDialog::Action> actions;
        for (const QString& label : buttons)
            actions.append({label, {}, false});
        // The dialog is opened over the field, which held the focus, so closing it should hand the
        // focus back there.
        AppDialog* dialog = AppDialog::open(field, "Title", "Body", actions, true);
        QWindow* window = m_window->windowHandle();
        const Qt::KeyboardModifiers modifiers = backwards ? Qt::ShiftModifier : Qt::NoModifier;
        // Ten presses run past the end of focusOrder to show focus never leaves the dialog however
        // often it wraps; the press number is the failure message.
        for (int press = 0; press < 10; ++press) {
            QTest::keyClick(window, backwards ? Qt::Key_Backtab : Qt::Key_Tab, modifiers);
            QWidget* focus = m_window->focusWidget();
            QVERIFY2(focus && dialog->isAncestorOf(focus), qPrintable(QString::number(press)));
            if (press < focusOrder.size())
                QCOMPARE(qobject_cast<QPushButton*>(focus)->text(), focusOrder.at(press));
        }

        // Nothing beneath hears a key: neither typed into, nor a shortcut, nor
        // Enter, also when sent to the field itself.
        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
        // keyClicks and the Return below are sent straight to the field, so the checks show that
        // keys addressed to a covered widget are discarded too.
        QTest::keyClicks(field, "typed");
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(shortcuts, 0);
        QCOMPARE(field->text(), QString());
        QCOMPARE(submitted, 0);
        // Focus given to the field beneath goes straight back into the dialog.
        field->setFocus();
        // Focus may land on the dialog itself or on one of its children; either keeps it away from
        // the field.
        QVERIFY(dialog->isAncestorOf(m_window->focusWidget()) || m_window->focusWidget() == dialog);

        // Closed, the keyboard belongs to the window again, and the focus to the field.
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(AppDialog::openDialogs(m_window.get()).isEmpty());
        QCOMPARE(m_window->focusWidget(), field);
        // The same keys now reach both the shortcut and the field, giving count 1 and "typed".
        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
        QTest::keyClicks(field, "typed");
        QCOMPARE(shortcuts, 1);
        QCOMPARE(field->text(), QStringLiteral("typed"));
    }

    // The second action's false keeps the dialog open while the first closes it; two Tabs reach
    // "Download Now" and a third wraps back to "Later".
    void enterPressesTheFocusedButton() {
        int later = 0;
        int download = 0;
        AppDialog::open(
            m_window.get(), "Update", "A new version",
            {{"Later", [&later] { ++later; }}, {"Download Now", [&download] { ++download; }, false}}, false);
        QWindow* window = m_window->windowHandle();
        QTest::keyClick(window, Qt::Key_Tab);
        QTest::keyClick(window, Qt::Key_Tab);
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(download, 1);
        // Download Now ran without closing, so one dialog is still open.
        QCOMPARE(AppDialog::openDialogs(m_window.get()).size(), 1);
        QTest::keyClick(window, Qt::Key_Tab);
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(later, 1);
        QVERIFY(AppDialog::openDialogs(m_window.get()).isEmpty());
    }

    // Two dialogs over one window stack in opening order, and only the upper one takes focus and
    // keys until it is closed.
    void onlyTheTopmostDialogHearsKeys() {
        int first = 0;
        AppDialog* lower =
            AppDialog::open(m_window.get(), "First", "Below", {{"One", [&first] { ++first; }}});
        AppDialog* upper = AppDialog::open(m_window.get(), "Second", "Above", {{"Two", {}}});
        QCOMPARE(AppDialog::openDialogs(m_window.get()), (QList<AppDialog*>{lower, upper}));
        QWindow* window = m_window->windowHandle();
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(m_window->focusWidget(), upper->button("Two"));
        QTest::keyClick(lower->button("One"), Qt::Key_Space); // a key sent to the lower one is lost
        QCOMPARE(first, 0);
        // With no dismissible argument given, Escape closes only the upper dialog and the lower
        // one starts taking keys.
        QTest::keyClick(window, Qt::Key_Escape);
        QCOMPARE(AppDialog::openDialogs(m_window.get()), QList<AppDialog*>{lower});
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(m_window->focusWidget(), lower->button("One"));
        QTest::keyClick(window, Qt::Key_Space);
        QCOMPARE(first, 1);
    }

    // Each row holds text that a rich-text label would show differently: tags, an image and an
    // entity.
    void dialogTextIsPlain_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("markup") << "<b>Bold</b> <i>title</i>";
        QTest::newRow("image") << "<img src=\"x.png\">";
        QTest::newRow("entity") << "Tom &amp; Jerry";
    }
    void dialogTextIsPlain() {
        QFETCH(QString, text);
        // The same text serves as title and body, so both of the card's two labels are checked in
        // the same way.
        AppDialog* dialog = AppDialog::open(m_window.get(), text, text, {{"OK", {}}});
        const QList<QLabel*> labels = dialog->card()->findChildren<QLabel*>();
        QCOMPARE(labels.size(), 2);
        for (QLabel* label : labels) {
            QCOMPARE(label->text(), text);
            QCOMPARE(label->textFormat(), Qt::PlainText);
            // Laid out as the characters themselves, not as what they would mark up.
            QLabel plain;
            plain.setTextFormat(Qt::PlainText);
            plain.setFont(label->font());
            plain.setWordWrap(label->wordWrap());
            plain.setText(text);
            // A wrapping label is compared by height at a fixed width of 120 and a non-wrapping
            // one by size hint, each against a plain-text label with the same font.
            if (label->wordWrap())
                QCOMPARE(label->heightForWidth(120), plain.heightForWidth(120));
            else
                QCOMPARE(label->sizeHint(), plain.sizeHint());
        }
    }

    void buttonThatKeepsTheDialogOpen() {
        int pressed = 0;
        AppDialog* dialog = AppDialog::open(m_window.get(), "Update", "A new version",
                                            {{"Download Now", [&pressed] { ++pressed; }, false}}, false);
        QTest::mouseClick(dialog->button("Download Now"), Qt::LeftButton);
        QTest::mouseClick(dialog->button("Download Now"), Qt::LeftButton);
        QCOMPARE(pressed, 2);
        QCOMPARE(AppDialog::openDialogs(m_window.get()).size(), 1);
    }

    // The bar is shown from a child widget but placed on the window, and MessageBar::current on
    // the window finds it.
    void messageBarShowsAtTheBottomForFourSeconds() {
        QWidget* child = new QWidget(m_window.get());
        MessageBar* bar = MessageBar::show(child, "Saved");
        QCOMPARE(MessageBar::current(m_window.get()), bar);
        QCOMPARE(bar->text(), QStringLiteral("Saved"));
        QCOMPARE(bar->geometry().bottom(), m_window->rect().bottom());
        QCOMPARE(bar->width(), m_window->width());
        // After a resize the bar must stay pinned to the new bottom edge.
        m_window->resize(1200, 800);
        QCOMPARE(bar->geometry().bottom(), m_window->rect().bottom());

        // A new message replaces the shown one.
        QPointer<MessageBar> first = bar;
        // With a 300 ms duration, the first bar is deleted on replacement and the second leaves on
        // its own well within the 2000 ms wait.
        MessageBar* second = MessageBar::show(child, "Second", 300);
        QTRY_VERIFY(first.isNull());
        QCOMPARE(MessageBar::current(m_window.get())->text(), QStringLiteral("Second"));
        QTRY_VERIFY_WITH_TIMEOUT(!MessageBar::current(m_window.get()), 2000);
        Q_UNUSED(second)
        QCOMPARE(MessageBar::defaultDurationMs, 4000);
    }

    // The label floats while the inner line edit has focus or the field holds text; the border is
    // 1.5 wide unfocused and 2.0 focused.
    void textFieldLabelFloats() {
        auto* field = new AppTextField("E-mail", m_window.get());
        auto* other = new QLineEdit(m_window.get());
        field->setGeometry(20, 100, 320, field->sizeHint().height());
        other->move(20, 300);
        field->show();
        other->show();
        // Focus starts on another widget, so the field begins empty and unfocused.
        other->setFocus();
        QVERIFY(!field->labelFloats());
        QCOMPARE(field->borderWidth(), 1.5);
        field->lineEdit()->setFocus();
        // Focus changes arrive through events, hence the waits instead of direct checks.
        QTRY_VERIFY(field->lineEdit()->hasFocus());
        QVERIFY(field->labelFloats());
        QCOMPARE(field->borderWidth(), 2.0);
        other->setFocus();
        QTRY_VERIFY(!field->labelFloats());
        // Text alone keeps the label floating even without focus.
        field->setText("a@b.co");
        QVERIFY(field->labelFloats());
        int submitted = 0;
        connect(field, &AppTextField::submitted, [&submitted] { ++submitted; });
        // Return in the inner line edit comes out as the field's submitted signal.
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
        QCOMPARE(submitted, 1);
    }

    // setPassword switches only how the same text is displayed: masked, it shows one identical
    // mask character per typed character, six here; unmasked, it shows the text itself.
    void passwordIsMaskedWithBullets() {
        auto* field = new AppTextField("Password", m_window.get());
        field->setPassword(true);
        field->setText("s3cret");
        QCOMPARE(field->lineEdit()->displayText(), QString(6, QChar(0x2022)));
        field->setPassword(false);
        QCOMPARE(field->lineEdit()->displayText(), QStringLiteral("s3cret"));
    }

    // The source is the largest centred part of the image with the area's proportions. For a 200
    // by 100 image in a 400 by 100 area the full width 200 keeps a height of 50, starting at y 25.
    // In a 100 by 100 area the full height 100 keeps a width of 100, starting at x 50.
    void backgroundCoversTheArea_data() {
        QTest::addColumn<QSizeF>("image");
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<QRectF>("source");
        QTest::newRow("wider area cuts top and bottom")
            << QSizeF(200, 100) << QSizeF(400, 100) << QRectF(0, 25, 200, 50);
        QTest::newRow("taller area cuts the sides")
            << QSizeF(200, 100) << QSizeF(100, 100) << QRectF(50, 0, 100, 100);
        QTest::newRow("same proportions") << QSizeF(200, 100) << QSizeF(1000, 500) << QRectF(0, 0, 200, 100);
    }
    void backgroundCoversTheArea() {
        QFETCH(QSizeF, image);
        QFETCH(QSizeF, area);
        QFETCH(QRectF, source);
        QCOMPARE(AppBackground::coverSourceRect(image, area), source);
    }

    // Renders the background at 400 by 300 and samples two corners and the centre, scaling each
    // point by the image's device pixel ratio for high-density screens.
    void backgroundIsDrawn() {
        AppBackground background(new QWidget);
        background.resize(400, 300);
        const QImage image = background.grab().toImage();
        // The picture is light but not plain white, everywhere.
        for (const QPoint p : {QPoint(2, 2), QPoint(200, 150), QPoint(397, 297)}) {
            const QColor c = image.pixelColor(p * image.devicePixelRatio());
            QVERIFY(c.lightness() > 200);
        }
        // Half the raw image size is the centre at any pixel ratio, and that pixel must differ
        // from pure white.
        QVERIFY(image.pixelColor(image.width() / 2, image.height() / 2) != QColor(Qt::white));
    }
};

QTEST_MAIN(TestOverlays)
#include "tst_overlays.moc"
