/*
 * Drives the application's root view through its navigator to check three things: named routes
 * build fresh screens, push, pop, replace and the core-code handle change the stack as expected,
 * and dialogs and message bars opened by a screen go away with it. Each test builds its own
 * TavrelVelquist, whose construction sets rootNavigationKey and whose destruction clears it.
 * Calling start() on it puts the start route "/" on the stack. Print hooks are installed once for
 * the whole run, and each test gets fresh isolated settings from init, dropped again in cleanup.
 */
#include "components/app_background.h"
#include "components/app_dialog.h"
#include "components/message_bar.h"
#include "placeholder_page.h"
#include "print_hooks.h"
#include "printing/print_preview_multiple_page.h"
#include "printing/print_preview_page.h"
#include "screen_harness.h"
#include "tavrel_velquist.h"
#include "test_environment.h"
#include "viewer/pdf_preview_page.h"

#include <QTest>

// Routes, the stack, the print hooks and the handle that core code uses.
class TestNavigation : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSupport::IsolatedSettings> m_settings;

private Q_SLOTS:
    // Runs once before any test: the application must exist before widgets are built, and the
    // hooks must be in place before later tests call openPrintPreview or openPrintPreviewMultiple.
    void initTestCase() {
        TestSupport::initApplication();
        installPrintHooks();
    }
    // A new settings object per test, so one test's saved values do not carry into the next;
    // cleanup releases it after the test's root view is already gone.
    void init() { m_settings = std::make_unique<TestSupport::IsolatedSettings>(); }
    void cleanup() { m_settings.reset(); }

    // Constructing the root alone registers it as the navigation handle; the route list is checked
    // only after start(), which pushes "/".
    void rootViewStartsOnTheStartScreen() {
        TavrelVelquist root;
        QCOMPARE(root.windowTitle(), QStringLiteral("Tavrel Velquist"));
        QCOMPARE(rootNavigationKey, static_cast<NavigationKey*>(&root));
        root.start();
        QCOMPARE(TestSupport::routesOf(root.navigator()), QStringList{"/"});
        // Every screen sits on the application background.
        QVERIFY(qobject_cast<AppBackground*>(root.navigator()->currentWidget()));
    }

    // The inner scope ends the root view's life, so the handle is checked both while the view
    // exists and right after its destructor has run.
    void handleIsClearedWithTheRootView() {
        {
            TavrelVelquist root;
            QVERIFY(rootNavigationKey);
        }
        QVERIFY(!rootNavigationKey);
    }

    // Walks the stack through replace, push with arguments, push of a repeated route, pop and a
    // push of an unknown route, checking the result after each step.
    void stackOperations() {
        TavrelVelquist root;
        Navigator* navigator = root.navigator();
        root.start();
        // Replacing the only screen leaves a stack of one, so "/" is gone.
        QVERIFY(navigator->pushReplacementNamed("/login"));
        QCOMPARE(TestSupport::routesOf(navigator), QStringList{"/login"});
        QVERIFY(navigator->pushNamed("/documentList"));
        // Arguments are a string map handed to the new screen and read back below through
        // arguments().
        QVERIFY(navigator->pushNamed("/pdf", {{"documentId", "42"}, {"documentPath", "/tmp/a.pdf"}}));
        QCOMPARE(TestSupport::routesOf(navigator), (QStringList{"/login", "/documentList", "/pdf"}));
        auto* viewer = qobject_cast<PdfPreviewPage*>(navigator->currentScreen());
        QVERIFY(viewer);
        QCOMPARE(viewer->arguments().value("documentId"), QStringLiteral("42"));
        QCOMPARE(viewer->arguments().value("documentPath"), QStringLiteral("/tmp/a.pdf"));

        // A route builds its screen anew each time.
        QVERIFY(navigator->pushNamed("/documentList"));
        // With the stack at /login, /documentList, /pdf, /documentList, indices 1 and 3 hold the
        // same route, so distinct pointers prove no screen is reused.
        QVERIFY(navigator->screenAt(1) != navigator->screenAt(3));

        // Popping the second /documentList returns to the very viewer object pushed earlier, not a
        // rebuilt one.
        navigator->pop();
        QCOMPARE(navigator->currentScreen(), viewer);

        // An unknown route is refused with false and leaves the stack untouched at depth 3.
        QVERIFY(!navigator->pushNamed("/nowhere"));
        QCOMPARE(navigator->depth(), 3);
    }

    // Core code goes through rootNavigationKey rather than the navigator; showSignIn drops every
    // screen and leaves /login alone.
    void coreCodeReplacesTheWholeStack() {
        TavrelVelquist root;
        root.start();
        root.navigator()->pushNamed("/documentList");
        root.navigator()->pushNamed("/pdf");
        // QPointer turns null once the viewer is destroyed, so release can be detected without
        // keeping a dangling pointer.
        QPointer<QWidget> old = root.navigator()->currentScreen();
        rootNavigationKey->showSignIn();
        QCOMPARE(TestSupport::routesOf(root.navigator()), QStringList{"/login"});
        // QTRY_VERIFY keeps processing events until the pointer is null or the timeout passes, so
        // deletion may come later in the event loop.
        QTRY_VERIFY(old.isNull()); // the removed screens are released
    }

    // One row per way of removing the viewer: routesAfter is the expected stack and stillOpen the
    // titles of the dialogs expected to remain, in openDialogs order.
    void dialogsCloseWithTheScreenThatOpenedThem_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("routesAfter");
        QTest::addColumn<QStringList>("stillOpen");
        QTest::newRow("every screen replaced (sign-in redirect, log-out)")
            << "replace all" << QStringList{"/login"} << QStringList{"window"};
        QTest::newRow("top screen replaced")
            << "replace top" << QStringList{"/documentList", "/login"} << QStringList{"list", "window"};
        QTest::newRow("back") << "pop" << QStringList{"/documentList"} << QStringList{"list", "window"};
    }
    void dialogsCloseWithTheScreenThatOpenedThem() {
        QFETCH(QString, operation);
        QFETCH(QStringList, routesAfter);
        QFETCH(QStringList, stillOpen);
        QStringList closed; // outlives the window, whose own dialog closes with it
        TavrelVelquist root;
        Navigator* navigator = root.navigator();
        // No start() here, so the stack is just /documentList then /pdf, which is why the rows
        // expect no "/".
        navigator->pushNamed("/documentList");
        QWidget* list = navigator->currentScreen();
        navigator->pushNamed("/pdf");
        QPointer<QWidget> viewer = navigator->currentScreen();
        // A child of the viewer, so the viewer's dialog is opened from inside the screen rather
        // than from the screen itself; it is deleted with the viewer.
        auto* viewerPart = new QWidget(viewer);

        // Opens a one-button dialog over the given widget and appends its name to closed when it
        // emits closed; the name is captured by value because the connection outlives this call.
        const auto open = [&](QWidget* opener, const QString& name) {
            AppDialog* dialog = AppDialog::open(opener, name, "text", {{"OK", {}}});
            connect(dialog, &AppDialog::closed, [&closed, name] { closed << name; });
            return dialog;
        };
        open(list, "list");
        open(viewerPart, "viewer");
        open(&root, "window"); // the window's own dialog belongs to no screen

        if (operation == QLatin1String("replace all"))
            rootNavigationKey->showSignIn();
        else if (operation == QLatin1String("replace top"))
            navigator->pushReplacementNamed("/login");
        else
            navigator->pop();

        QCOMPARE(TestSupport::routesOf(navigator), routesAfter);
        // Closed at once, before the new screen is used.
        QStringList titles;
        // The titles of dialogs still open over the root; with the viewer removed, only the list's
        // and the window's can remain.
        for (AppDialog* dialog : AppDialog::openDialogs(&root))
            titles << dialog->title();
        QCOMPARE(titles, stillOpen);
        QVERIFY(closed.contains("viewer"));
        // Three dialogs were opened, so the number closed is three minus those still open: 2 for
        // replace all, 1 for the other two rows.
        QCOMPARE(closed.size(), 3 - stillOpen.size());
        // A removed screen that still runs a step can no longer navigate.
        QVERIFY(viewer);
        // The viewer still exists here, yet Navigator::of already gives nullptr for it; its
        // deletion follows in the event loop, as the QTRY_VERIFY below waits for.
        QCOMPARE(Navigator::of(viewer), nullptr);
        QTRY_VERIFY(viewer.isNull());
    }

    // Four ways the screen that showed the bar stops being on top: a print screen pushed over it,
    // the print screen popped, the top replaced, or every screen replaced.
    void messageBarStaysWithTheScreenThatShowedIt_data() {
        QTest::addColumn<QString>("operation");
        QTest::newRow("page range print opened over the viewer") << "push";
        QTest::newRow("print screen closed") << "pop";
        QTest::newRow("top screen replaced") << "replace top";
        QTest::newRow("every screen replaced") << "replace all";
    }
    void messageBarStaysWithTheScreenThatShowedIt() {
        QFETCH(QString, operation);
        TavrelVelquist root;
        root.resize(1280, 800);
        Navigator* navigator = root.navigator();
        navigator->pushNamed("/documentList");
        navigator->pushNamed("/pdf", {{"documentId", "7"}, {"documentPath", "/tmp/doc.pdf"}});
        QWidget* viewer = navigator->currentScreen();
        // Pushes a print preview over the viewer through the installed hook, so unless popped
        // again the bar below is shown by that print screen.
        openPrintPreview(viewer, "/tmp/preview_page_temp.pdf", "7", std::nullopt);
        if (operation == QLatin1String("push"))
            navigator->pop(); // the viewer shows the message
        // The bar is attached to whichever screen is on top now: the viewer in the push row, the
        // print preview in every other row.
        QPointer<MessageBar> bar = MessageBar::show(navigator->currentScreen(), "Print job sent!");
        QVERIFY(bar && bar->isVisibleTo(&root));

        if (operation == QLatin1String("push"))
            openPrintPreviewMultiple(viewer, "/tmp/doc.pdf", "7", 3, std::nullopt);
        else if (operation == QLatin1String("pop"))
            navigator->pop();
        else if (operation == QLatin1String("replace top"))
            navigator->pushReplacementNamed("/login");
        else
            rootNavigationKey->showSignIn();

        // Gone at once, not after its four seconds, so it covers nothing of the next screen.
        QCOMPARE(MessageBar::current(&root), nullptr);
        // The old bar may be deleted or merely hidden; either passes.
        QVERIFY(bar.isNull() || !bar->isVisibleTo(&root));

        // A message shown once the new screen is up stays for its time.
        MessageBar* next = MessageBar::show(&root, "Could not reach the server");
        QCOMPARE(MessageBar::current(&root), next);
    }

    // Deleting the opener alone, with no navigation involved, must close its dialog and take it
    // off the window's list.
    void dialogClosesWhenItsOpenerIsDeleted() {
        QWidget window;
        auto* opener = new QWidget(&window);
        bool closed = false;
        AppDialog* dialog = AppDialog::open(opener, "Title", "text", {{"OK", {}}});
        connect(dialog, &AppDialog::closed, [&closed] { closed = true; });
        delete opener;
        // QTRY_VERIFY allows the closing to come from a later event rather than from inside
        // delete.
        QTRY_VERIFY(closed);
        QVERIFY(AppDialog::openDialogs(&window).isEmpty());
    }

    // Before start() no screen is shown, so there is no locale to report; afterwards the handle
    // reads the locale set on the current screen.
    void localeComesFromTheShownScreen() {
        TavrelVelquist root;
        QVERIFY(!rootNavigationKey->currentLocale().has_value());
        root.start();
        root.navigator()->currentScreen()->setLocale(QLocale(QLocale::Hebrew, QLocale::Israel));
        const std::optional<QLocale> locale = rootNavigationKey->currentLocale();
        QVERIFY(locale.has_value());
        QCOMPARE(locale->language(), QLocale::Hebrew);
    }

    void printHooksPushOverTheViewer_data() {
        QTest::addColumn<bool>("multiple");
        QTest::newRow("current page") << false;
        QTest::newRow("page range") << true;
    }
    // Each hook is called with the viewer as the screen it acts from and must push a print screen
    // on top of it that carries the file and document id, and for page ranges also the start page.
    void printHooksPushOverTheViewer() {
        QFETCH(bool, multiple);
        TavrelVelquist root;
        root.start();
        root.navigator()->pushNamed("/pdf", {{"documentId", "7"}, {"documentPath", "/tmp/doc.pdf"}});
        QWidget* viewer = root.navigator()->currentScreen();
        // Null hook pointers would mean installPrintHooks had not run; the calls below need both
        // set.
        QVERIFY(openPrintPreview && openPrintPreviewMultiple);
        if (multiple)
            openPrintPreviewMultiple(viewer, "/tmp/doc.pdf", "7", 12, std::nullopt);
        else
            openPrintPreview(viewer, "/tmp/preview_page_temp.pdf", "unknown", std::nullopt);
        // start() gives "/", the viewer makes 2, and the print screen makes 3.
        QCOMPARE(root.navigator()->depth(), 3);
        if (multiple) {
            auto* print = qobject_cast<PrintPreviewMultiplePage*>(root.navigator()->currentScreen());
            QVERIFY(print);
            QCOMPARE(print->initialPage, 12);
            QCOMPARE(print->file, QStringLiteral("/tmp/doc.pdf"));
            QCOMPARE(print->documentId, QStringLiteral("7"));
        } else {
            auto* print = qobject_cast<PrintPreviewPage*>(root.navigator()->currentScreen());
            QVERIFY(print);
            QCOMPARE(print->file, QStringLiteral("/tmp/preview_page_temp.pdf"));
            QCOMPARE(print->documentId, QStringLiteral("unknown"));
        }
        // Popping the print screen returns to the same viewer with its arguments intact.
        root.navigator()->pop();
        QCOMPARE(root.navigator()->currentScreen(), viewer);
        QCOMPARE(qobject_cast<PdfPreviewPage*>(viewer)->arguments().value("documentId"), QStringLiteral("7"));
    }
};

QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
