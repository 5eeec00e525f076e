/*
 * Drives the library screen against a shop session of its own and checks what it shows and does:
 * the sort order and plain-text titles, each tile's action as set by the files in the documents
 * folder, the grid's columns, covers and their caches, reloads that keep tiles, errors and the
 * offline shelf, Open, Logout, keyboard focus and accessible names. initTestCase makes the cover
 * loader before the session, init renews the session and empties the cover cache, and cleanup
 * drops the window before the session is left. Most tests first fix the shop's document list with
 * listDocuments and write files into the home, then show the loaded list and inspect the page, its
 * tiles and the shop's journal of requests.
 */
#include "await.h"
#include "components/app_dialog.h"
#include "components/app_footer.h"
#include "components/base_button.h"
#include "flow_end.h"
#include "library/cover_loader.h"
#include "library/document_files.h"
#include "library/document_list_page.h"
#include "library_harness.h"
#include "navigation/navigator.h"
#include "screen_harness.h"
#include "services/credential_store.h"
#include "services/network_access.h"
#include "shop_session.h"
#include "test_environment.h"
#include "viewer/pdf_preview_page.h"

#include <QAbstractNetworkCache>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

using TestSupport::await;
using Cover = DocumentTile::Cover;
using Action = DocumentTile::Action;

namespace {
// Id of a document the shop lists when a test sets no list of its own; keyboardReachesEveryControl
// downloads and opens its tile.
const QString atlasId = QStringLiteral("atlas-of-patterns");
} // namespace

// Registering both enums lets them serve as QTest data columns, be fetched with QFETCH and be
// printed by QCOMPARE on failure.
Q_DECLARE_METATYPE(DocumentTile::Cover)
Q_DECLARE_METATYPE(DocumentTile::Action)

// The library screen against a shop of its own: states, grid, tiles, Open,
// Logout and the offline shelf.
class TestDocumentList : public QObject {
    Q_OBJECT

    std::optional<TestSupport::ShopSession> m_session;
    // Owns the shown window; each test makes it anew and cleanup resets it, so no screen outlives
    // its test. The session is optional so that initTestCase can build it after the application
    // exists.
    std::unique_ptr<TavrelVelquist> m_root;

    // Valid only once m_root holds a window showing the list.
    DocumentListPage* page() const { return TestSupport::listPage(*m_root); }

    // The shop lists exactly these documents (JSON objects) from now on.
    void listDocuments(const std::vector<nlohmann::json>& documents) const {
        // A fault with status 200 and a body acts as a canned answer for the documents endpoint.
        // It holds until clearFaults, which emptyErrorAndRetry uses to get the shop's own list
        // back.
        m_session->shop().setFault("documents",
                                   {.status = 200,
                                    .body = QByteArray::fromStdString(
                                        nlohmann::json{{"documents", nlohmann::json(documents)}}.dump())});
    }

    // The default stamp is the same string the tests hash with DocumentFiles::hashString to name a
    // current local file, so writing "id-" plus that hash plus ".pdf" marks the document as
    // downloaded and up to date.
    static nlohmann::json doc(const std::string& id, const std::string& title, const std::string& cover = "",
                              const std::string& stamp = "2024-01-01 00:00:00") {
        return {{"id", id}, {"title", title}, {"updated_at", stamp}, {"image_url", cover}};
    }

    // Titles in the order the page holds its tiles, which is the order they are laid out in.
    QStringList shownTitles() const {
        QStringList titles;
        for (DocumentTile* tile : page()->tiles())
            titles << tile->displayedTitle();
        return titles;
    }

    // The focused widget after one press of the key.
    static QWidget* press(Qt::Key key) {
        // Falls back to the active window when nothing has focus, so the first key of a test still
        // reaches the screen.
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : QApplication::activeWindow(), key);
        return QApplication::focusWidget();
    }

    // An empty string when Qt has no accessible interface for the widget, so a missing name fails
    // the comparison.
    static QString accessibleName(QWidget* widget) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        return accessible ? accessible->text(QAccessible::Name) : QString();
    }

    // Calls the page's loader directly rather than through Refresh, then waits up to 20 seconds
    // for loading to end so the checks that follow see the finished state.
    void reload() {
        page()->_loadDocuments();
        QTRY_VERIFY_WITH_TIMEOUT(!page()->_isLoading, 20000);
    }

private Q_SLOTS:
    // The application comes first; the cover loader is made before the session so its cache folder
    // is settled before any temporary home exists.
    void initTestCase() {
        TestSupport::initApplication();
        // Made before any temporary home: the cache stays in Qt's test-mode cache folder.
        CoverLoader::instance();
        m_session.emplace();
    }
    void cleanupTestCase() { m_session.reset(); }

    // Emptying the cover cache before each test makes every cover fetched from the shop the first
    // time, which the journal counts of one rely on.
    void init() {
        QVERIFY(m_session->renew());
        CoverLoader::instance()->clearCache();
    }
    // The window goes before the session is left.
    void cleanup() {
        m_root.reset();
        m_session->leave();
    }

    // Expected order compares code units: the empty title shows its id "4" (0x34), which sorts
    // before "<" (0x3C), "B" (0x42) and "C" (0x43), and every upper-case start before "a" (0x61).
    // The backslashes of the third title are not in what the tile shows.
    void loadsSortsAndTitles() {
        listDocuments({doc("1", "apple"), doc("2", "Banana"), doc("3", "C:\\\\Program\\ Files\\"),
                       doc("4", ""), doc("5", "<b>bold</b> & more"), doc("6", "zeta")});
        m_root = TestSupport::showLoadedList();
        QVERIFY(page());
        // A non-empty list puts the grid area in front.
        QCOMPARE(page()->currentBody(), page()->gridArea());
        // Every upper-case letter before every lower-case one; an empty title shows the id.
        QCOMPARE(shownTitles(),
                 (QStringList{"4", "<b>bold</b> & more", "Banana", "C:Program Files", "apple", "zeta"}));
        for (DocumentTile* tile : page()->tiles()) {
            // Plain text, so the markup in a title is shown as written and not rendered.
            QCOMPARE(tile->titleLabel()->textFormat(), Qt::PlainText);
            QCOMPARE(tile->action(), Action::Download);
            QCOMPARE(tile->actionButton()->caption(), QStringLiteral("DOWNLOAD"));
        }
        // At least one label sits under the page.
        const auto* title = page()->findChild<QLabel*>();
        QVERIFY(title);
        QCOMPARE(page()->refreshButton()->toolTip(), QStringLiteral("Refresh"));
        QCOMPARE(page()->logoutButton()->toolTip(), QStringLiteral("Logout"));
    }

    // Rows for the gallery sample account: each id, the title its tile must show and the cover
    // state it must end in.
    void gallerySeed_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<Cover>("cover");
        QTest::newRow("served cover") << "atlas-of-patterns"
                                      << "Atlas of Sewing Patterns" << Cover::Loaded;
        QTest::newRow("no cover") << "no-cover"
                                  << "Bias Tape Basics" << Cover::None;
        QTest::newRow("cover answering 404") << "broken-cover"
                                             << "broken cover address" << Cover::Broken;
        QTest::newRow("cover that is no image") << "garbled-cover"
                                                << "Cover Bytes That Are No Image" << Cover::Broken;
        QTest::newRow("ftp cover") << "ftp-cover"
                                   << "Cover on an FTP Server" << Cover::Broken;
        QTest::newRow("escaped apostrophe") << "mens-shirt"
                                            << "Men's Shirt" << Cover::Loaded;
        QTest::newRow("windows path") << "windows-path"
                                      << "C:PatternsTote Bag" << Cover::Loaded;
        QTest::newRow("empty title shows the id") << "untitled"
                                                  << "untitled" << Cover::Loaded;
        QTest::newRow("markup shown as text") << "markup-title"
                                              << "<b>Tote</b> & <i>Purse</i>" << Cover::Loaded;
    }
    void gallerySeed() {
        QFETCH(QString, id);
        QFETCH(QString, title);
        QFETCH(Cover, cover);
        // Signs in as the gallery sample account, so the list comes from that account rather than
        // from listDocuments.
        TestSupport::signInSample(SandboxClient::galleryEmail, SandboxClient::galleryPassword);
        m_root = TestSupport::showLoadedList();
        DocumentTile* tile = page()->tileFor(id);
        QVERIFY(tile);
        QCOMPARE(tile->displayedTitle(), title);
        QCOMPARE(tile->titleLabel()->textFormat(), Qt::PlainText);
        // Waits up to 10 seconds for the cover to leave Loading, since covers arrive after the
        // list.
        QTRY_VERIFY_WITH_TIMEOUT(tile->coverState() != Cover::Loading, 10000);
        QCOMPARE(tile->coverState(), cover);
    }

    // Checks the page's own list, not the shop's order: each title must be <= the next under
    // QString comparison of UTF-16 code units.
    void galleryOrder() {
        TestSupport::signInSample(SandboxClient::galleryEmail, SandboxClient::galleryPassword);
        m_root = TestSupport::showLoadedList();
        // The shop's order is not the screen's: by UTF-16 code units of the titles.
        QStringList titles;
        for (const Document& document : page()->_documents)
            titles << document.title;
        for (int i = 1; i < titles.size(); ++i)
            QVERIFY2(titles[i - 1] <= titles[i], qPrintable(titles[i - 1] + " / " + titles[i]));
        // An all-capitals title sorts before a lower-case one because "Z" is 0x5A and "a" is 0x61.
        QVERIFY(titles.indexOf("ZIGZAG QUILT BLOCKS") < titles.indexOf("apron with pockets"));
        // 0xC9 is above every ASCII letter ("z" is 0x7A), so the title starting with it ends the
        // list.
        QCOMPARE(titles.last(), QString(QChar(0xC9)) + "charpe tricot" + QChar(0xE9) + "e");
    }

    // Four cases of the folder: a file with the current stamp's hash gives Open; one with another
    // hash gives Update; a bare "none.pdf" without a hash does not count, so Download; a current
    // and an older file together give Open and no update.
    void actionFollowsTheFolder() {
        listDocuments(
            {doc("cur", "Current"), doc("old", "Older"), doc("none", "Absent"), doc("both", "Both")});
        const QString stamp = DocumentFiles::hashString("2024-01-01 00:00:00");
        m_session->home().writeFile("cur-" + stamp + ".pdf");
        m_session->home().writeFile("old-00000000.pdf");
        m_session->home().writeFile("both-00000000.pdf");
        m_session->home().writeFile("both-" + stamp + ".pdf");
        m_session->home().writeFile("none.pdf");
        m_root = TestSupport::showLoadedList();
        QCOMPARE(page()->tileFor("cur")->action(), Action::Open);
        QCOMPARE(page()->tileFor("cur")->actionButton()->caption(), QStringLiteral("OPEN"));
        QCOMPARE(page()->tileFor("old")->action(), Action::Update);
        QCOMPARE(page()->tileFor("none")->action(), Action::Download);
        QCOMPARE(page()->tileFor("both")->action(), Action::Open);
        // The page records these states per id in its own maps.
        QVERIFY(page()->_downloaded.value("cur"));
        QVERIFY(page()->_updated.value("old"));
        QVERIFY(!page()->_updated.value("both"));
    }

    // Widths at and around the edges: under 500 one column, 500 two, 999 three, 1000 four, and
    // 1800 still four.
    void gridColumnsAndSquareCells_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("below 500") << 499 << 1;
        QTest::newRow("500") << 500 << 2;
        QTest::newRow("999") << 999 << 3;
        QTest::newRow("1000") << 1000 << 4;
        QTest::newRow("1800") << 1800 << 4;
    }
    // Nine tiles built straight from bare documents, without any shop.
    void gridColumnsAndSquareCells() {
        QFETCH(int, width);
        QFETCH(int, columns);
        QList<DocumentTile*> tiles;
        for (int i = 0; i < 9; ++i) {
            Document d;
            d.id = QString::number(i);
            tiles << new DocumentTile(d);
        }
        DocumentGrid grid;
        grid.setTiles(tiles);
        grid.resize(width, 200);
        // Without show the grid would never lay out and every geometry below would be unset.
        grid.show(); // a hidden widget gets its resize event only when shown
        QCOMPARE(grid.columnCount(), columns);
        int inFirstRow = 0;
        for (DocumentTile* tile : tiles) {
            QCOMPARE(tile->width(), tile->height());
            if (tile->y() == 0)
                ++inFirstRow;
        }
        QCOMPARE(inFirstRow, columns);
        if (columns > 1)
            QCOMPARE(tiles[1]->x() - tiles[0]->geometry().right() - 1, DocumentGrid::spacing);
        // Rows are rounded up: with four columns, (9 + 3) / 4 = 3 rows, so the minimum height is
        // three tile heights plus two spacings.
        const int rows = (9 + columns - 1) / columns;
        QCOMPARE(grid.minimumHeight(), rows * tiles[0]->height() + (rows - 1) * DocumentGrid::spacing);
    }

    // "{origin}" is replaced by the shop's origin in covers(); a file or data address ends Broken,
    // and no address at all ends None.
    void covers_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<Cover>("cover");
        QTest::newRow("served") << "{origin}/covers/atlas-of-patterns.png" << Cover::Loaded;
        QTest::newRow("missing on the shop") << "{origin}/covers/nobody.png" << Cover::Broken;
        QTest::newRow("not an image") << "{origin}/wp-json/api/documents" << Cover::Broken;
        QTest::newRow("no address") << "" << Cover::None;
        QTest::newRow("file scheme") << "file:///etc/hostname" << Cover::Broken;
        QTest::newRow("data scheme") << "data:image/png;base64,iVBORw0KGgo=" << Cover::Broken;
    }
    void covers() {
        QFETCH(QString, address);
        QFETCH(Cover, cover);
        // Each row's cover address is put into a one-document list.
        address.replace("{origin}", m_session->shop().origin());
        listDocuments({doc("c", "Cover", address.toStdString())});
        m_root = TestSupport::showLoadedList();
        // On failure, prints the page's error text to tell why no tile appeared.
        QVERIFY2(page()->tileFor("c"), qPrintable(page()->errorLabel()->text()));
        QTRY_VERIFY(page()->tileFor("c")->coverState() != Cover::Loading);
        QCOMPARE(page()->tileFor("c")->coverState(), cover);
    }

    // One request for the cover across two screens shows the second one took it from the cover
    // loader's disk cache.
    void coversComeFromTheDiskCacheNextTime() {
        listDocuments({doc("atlas-of-patterns", "Atlas",
                           m_session->shop().origin().toStdString() + "/covers/atlas-of-patterns.png")});
        m_root = TestSupport::showLoadedList();
        QTRY_COMPARE(page()->tileFor("atlas-of-patterns")->coverState(), Cover::Loaded);
        QCOMPARE(m_session->shop().journalFor("/covers/").size(), 1);
        // On the disk of the covers' own cache; the service's manager keeps nothing.
        QNetworkDiskCache stored;
        // A separate disk cache opened on the loader's folder must find the cover's entry there.
        stored.setCacheDirectory(CoverLoader::instance()->cacheDirectory());
        QVERIFY(
            stored.metaData(QUrl(m_session->shop().origin() + "/covers/atlas-of-patterns.png")).isValid());
        // The shared network manager has no cache, so the cover can only have come from the
        // loader's own.
        QVERIFY(!NetworkAccess::manager()->cache());
        // The first window is deleted before the second is shown, so the second load starts from a
        // new screen.
        m_root.reset();
        m_root = TestSupport::showLoadedList();
        QTRY_COMPARE(page()->tileFor("atlas-of-patterns")->coverState(), Cover::Loaded);
        QCOMPARE(m_session->shop().journalFor("/covers/").size(), 1);
    }

    // Covers the shop marks with a validator are checked again at each load and
    // a changed one shows; one without any freshness header is never asked again.
    void coverValidatorsAndRefresh_data() {
        QTest::addColumn<QString>("validator");
        QTest::addColumn<QByteArray>("conditionalHeader");
        QTest::newRow("ETag") << "etag" << QByteArray("If-None-Match");
        QTest::newRow("Last-Modified") << "last-modified" << QByteArray("If-Modified-Since");
    }
    void coverValidatorsAndRefresh() {
        QFETCH(QString, validator);
        QFETCH(QByteArray, conditionalHeader);
        // One generated cover whose query asks for the row's validator and one plain generated
        // cover without it.
        const QString checked = m_session->shop().generatedCover(7, "validator=" + validator);
        const QString plain = m_session->shop().generatedCover(8);
        listDocuments(
            {doc("checked", "Checked", checked.toStdString()), doc("plain", "Plain", plain.toStdString())});
        m_root = TestSupport::showLoadedList();
        DocumentTile* checkedTile = page()->tileFor("checked");
        DocumentTile* plainTile = page()->tileFor("plain");
        QTRY_COMPARE(checkedTile->coverState(), Cover::Loaded);
        QTRY_COMPARE(plainTile->coverState(), Cover::Loaded);
        const QImage firstChecked = checkedTile->coverImage();
        const QImage firstPlain = plainTile->coverImage();
        const QString checkedPath = QUrl(checked).path();
        const QString plainPath = QUrl(plain).path();
        // The first load fetches each cover once.
        QCOMPARE(m_session->shop().journalFor(checkedPath.toUtf8()).size(), 1);
        QCOMPARE(m_session->shop().journalFor(plainPath.toUtf8()).size(), 1);

        // Unchanged on the shop: asked conditionally, answered 304, the same cover.
        QTest::mouseClick(page()->refreshButton(), Qt::LeftButton);
        // Refresh asks for the checked cover a second time, and that request carries the row's
        // conditional header.
        QTRY_COMPARE(m_session->shop().journalFor(checkedPath.toUtf8()).size(), 2);
        QVERIFY(
            !m_session->shop().journalFor(checkedPath.toUtf8()).last().header(conditionalHeader).isEmpty());
        // Once nothing is pending the answer has been handled, so the unchanged state and image
        // below are final.
        QTRY_VERIFY(CoverLoader::instance()->pending() == 0);
        QCOMPARE(checkedTile->coverState(), Cover::Loaded);
        QCOMPARE(checkedTile->coverImage(), firstChecked);

        // Changed on the shop: the new cover shows after Refresh.
        m_session->shop().changeGeneratedCovers();
        QTest::mouseClick(page()->refreshButton(), Qt::LeftButton);
        QTRY_COMPARE(m_session->shop().journalFor(checkedPath.toUtf8()).size(), 3);
        QTRY_VERIFY(checkedTile->coverImage() != firstChecked);
        QCOMPARE(checkedTile->coverState(), Cover::Loaded);
        QCOMPARE(page()->tileFor("checked"), checkedTile); // the same tile, updated

        // The cover without headers came from the disk each time.
        QTRY_VERIFY(CoverLoader::instance()->pending() == 0);
        // After two Refreshes the plain cover is still at one request and keeps its first image.
        QCOMPARE(m_session->shop().journalFor(plainPath.toUtf8()).size(), 1);
        QCOMPARE(plainTile->coverImage(), firstPlain);
    }

    // A 2,000,000-byte cover still loads, while an 11,000,000-byte one ends Broken.
    void coverSizeLimit_data() {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<Cover>("cover");
        QTest::newRow("2 MB") << 2000000 << Cover::Loaded;
        QTest::newRow("11 MB") << 11000000 << Cover::Broken;
    }
    void coverSizeLimit() {
        QFETCH(int, bytes);
        QFETCH(Cover, cover);
        listDocuments(
            {doc("big", "Big",
                 m_session->shop().generatedCover(3, QString("bytes=%1").arg(bytes)).toStdString())});
        m_root = TestSupport::showLoadedList();
        // Up to 20 seconds, for the large download.
        QTRY_VERIFY_WITH_TIMEOUT(page()->tileFor("big")->coverState() != Cover::Loading, 20000);
        QCOMPARE(page()->tileFor("big")->coverState(), cover);
    }

    // Keeps QPointers to the first tiles to tell whether a reload reuses, deletes or makes tiles.
    void tilesKeptAcrossLoads() {
        listDocuments({doc("a", "Alpha", m_session->shop().generatedCover(1).toStdString()), doc("b", "Beta"),
                       doc("c", "Gamma")});
        m_root = TestSupport::showLoadedList();
        QTRY_COMPARE(page()->tileFor("a")->coverState(), Cover::Loaded);
        QPointer<DocumentTile> a = page()->tileFor("a");
        QPointer<DocumentTile> b = page()->tileFor("b");
        QPointer<DocumentTile> c = page()->tileFor("c");

        // The second list drops "a", renames "b" and gives it a cover, keeps "c" and adds "d".
        listDocuments({doc("b", "Beta renamed", m_session->shop().generatedCover(2).toStdString()),
                       doc("c", "Gamma"), doc("d", "Delta")});
        reload();
        // A QPointer is nulled when its object is deleted.
        QVERIFY(a.isNull()); // gone from the list, gone from the screen
        QCOMPARE(page()->tileFor("b"), b.data());
        QCOMPARE(page()->tileFor("c"), c.data());
        QCOMPARE(b->displayedTitle(), QStringLiteral("Beta renamed"));
        QTRY_COMPARE(b->coverState(), Cover::Loaded); // its new cover address
        // Tiles follow the title order: "Beta renamed" < "Delta" < "Gamma".
        QCOMPARE(page()->tiles(), (QList<DocumentTile*>{b, page()->tileFor("d"), c}));
        QCOMPARE(shownTitles(), (QStringList{"Beta renamed", "Delta", "Gamma"}));
    }

    // Leaving a long list deletes its tiles over a few turns of the loop; covers
    // and a list load still under way then land on nothing, and the screen and
    // every tile end deleted.
    void leavingALongList() {
        // Three hundred documents, each with its own generated cover, so deletion and cover
        // answers overlap.
        std::vector<nlohmann::json> documents;
        for (int i = 0; i < 300; ++i)
            documents.push_back(doc("d" + std::to_string(i), "Document " + std::to_string(i),
                                    m_session->shop().generatedCover(i).toStdString()));
        listDocuments(documents);
        m_root = TestSupport::showLoadedList();
        QTRY_COMPARE(page()->tiles().size(), 300);
        QPointer<DocumentListPage> leaving(page());
        QList<QPointer<DocumentTile>> tiles;
        for (DocumentTile* tile : page()->tiles())
            tiles << tile;
        // A refresh whose answer comes once the screen is gone from the navigation.
        m_session->shop().setFault("documents",
                                   {.status = 200,
                                    .delayMs = 300,
                                    .body = QByteArray::fromStdString(
                                        nlohmann::json{{"documents", nlohmann::json(documents)}}.dump())});
        // The count of list requests before Refresh; a larger count later proves the delayed
        // refresh reached the shop.
        const qsizetype asked = m_session->shop().journalFor("/wp-json/api/documents").size();
        QTest::mouseClick(page()->refreshButton(), Qt::LeftButton);
        // Clears the navigation to the login screen alone, which takes the list screen away while
        // its refresh waits 300 ms.
        m_root->navigator()->pushNamedAndRemoveAll(QStringLiteral("/login"));
        QCOMPARE(TestSupport::routesOf(m_root->navigator()), QStringList{"/login"});
        // Waits up to 20 seconds for the screen to be deleted; every tile pointer must be null
        // after it.
        QTRY_VERIFY_WITH_TIMEOUT(!leaving, 20000);
        for (const QPointer<DocumentTile>& tile : std::as_const(tiles))
            QVERIFY(!tile);
        // The answer of the refresh arrives after the screen is gone.
        QTRY_VERIFY_WITH_TIMEOUT(m_session->shop().journalFor("/wp-json/api/documents").size() > asked,
                                 20000);
        // Lets the late answer and every cover request finish with nothing left pending.
        QVERIFY(TestSupport::waitForNetwork());
        QTRY_VERIFY(CoverLoader::instance()->pending() == 0);
    }

    // An empty list shows the empty view with its text.
    void emptyErrorAndRetry() {
        listDocuments({});
        m_root = TestSupport::showLoadedList();
        QCOMPARE(page()->currentBody(), page()->emptyView());
        QCOMPARE(page()->emptyView()->text(), QStringLiteral("No documents available"));

        // Without the canned answer the shop gives its own non-empty list.
        m_session->shop().clearFaults();
        reload();
        QCOMPARE(page()->currentBody(), page()->gridArea());
        const int shown = page()->tiles().size();
        QVERIFY(shown > 0);

        // Fails only once, so the Retry below gets the normal list.
        m_session->shop().setFault("documents", {.status = 500, .times = 1});
        reload();
        QCOMPARE(page()->currentBody(), page()->errorView());
        // A status error shows this text in the error view.
        QCOMPARE(page()->errorLabel()->text(), QStringLiteral("Exception: Error retrieving documents: 500"));
        QVERIFY(page()->errorView()->findChild<QLabel*>() != nullptr);
        // A status error is not the shop being unreachable: no offline shelf.
        QVERIFY(page()->offlineOpenButtons().isEmpty());
        // The last good list is kept behind the error and shows again after Retry.
        QCOMPARE(page()->_documents.size(), shown); // kept behind the error

        QTest::mouseClick(page()->retryButton(), Qt::LeftButton);
        QTRY_COMPARE(page()->currentBody(), page()->gridArea());
        QCOMPARE(page()->tiles().size(), shown);
    }

    // A current file makes the tile's button Open; pressing it pushes the viewer with the id and
    // the file's full path, and logs one OPEN action with empty details.
    void openPushesTheViewerAndLogs() {
        listDocuments({doc("cur", "Current")});
        const QString name = "cur-" + DocumentFiles::hashString("2024-01-01 00:00:00") + ".pdf";
        m_session->home().writeFile(name);
        m_root = TestSupport::showLoadedList();
        QTest::mouseClick(page()->tileFor("cur")->actionButton(), Qt::LeftButton);
        QTRY_COMPARE(TestSupport::routesOf(m_root->navigator()), (QStringList{"/documentList", "/pdf"}));
        auto* viewer = qobject_cast<PdfPreviewPage*>(m_root->navigator()->currentScreen());
        QVERIFY(viewer);
        QCOMPARE(
            viewer->arguments(),
            (QMap<QString, QString>{{"documentId", "cur"},
                                    {"documentPath", m_session->home().documentsFolder() + "/" + name}}));
        // The int cast gives QCOMPARE the same type on both sides.
        QTRY_COMPARE(int(m_session->shop().actionLogs().size()), 1);
        const nlohmann::json log = m_session->shop().actionLogs().at(0);
        QCOMPARE(QString::fromStdString(log.at("action").get<std::string>()), QStringLiteral("OPEN"));
        QCOMPARE(QString::fromStdString(log.at("document_id").get<std::string>()), QStringLiteral("cur"));
        QVERIFY(log.at("details") == nlohmann::json::object());
    }

    // The log endpoint fails every time; the failure reaches only the console, and the viewer
    // opens with no dialog.
    void openWhoseLogFailsStillOpens() {
        listDocuments({doc("cur", "Current")});
        m_session->home().writeFile("cur-" + DocumentFiles::hashString("2024-01-01 00:00:00") + ".pdf");
        m_root = TestSupport::showLoadedList();
        m_session->shop().setFault("logs", {.status = 500});
        // Collects the messages printed while it exists, so the log line can be looked for.
        TestSupport::DiagnosticCapture console;
        QTest::mouseClick(page()->tileFor("cur")->actionButton(), Qt::LeftButton);
        QTRY_VERIFY(
            console.contains("[LogAction][ERROR] OPEN for cur: Exception: Error logging action: 500"));
        QCOMPARE(TestSupport::routesOf(m_root->navigator()), (QStringList{"/documentList", "/pdf"}));
        QVERIFY(AppDialog::openDialogs(m_root.get()).isEmpty());
    }

    // Logout deletes the access token alone: the refresh token, the deviceId setting and the
    // downloaded file all stay.
    void logoutRemovesOnlyTheAccessToken() {
        QSettings().setValue("deviceId", "device-kept");
        m_session->home().writeFile("kept-811c9dc5.pdf");
        m_root = TestSupport::showLoadedList();
        QTest::mouseClick(page()->logoutButton(), Qt::LeftButton);
        QTRY_COMPARE(TestSupport::routesOf(m_root->navigator()), QStringList{"/login"});
        QVERIFY(!await(CredentialStore::read(CredentialStore::tokenKey)));
        QVERIFY(!await(CredentialStore::read(CredentialStore::refreshTokenKey)).value_or("").isEmpty());
        QCOMPARE(QSettings().value("deviceId").toString(), QStringLiteral("device-kept"));
        QCOMPARE(m_session->home().files(), QStringList{"kept-811c9dc5.pdf"});
    }

    // With the access token expired and the renewal refused, Refresh ends at the login screen.
    void refusedRenewalLeavesNoDialog() {
        m_root = TestSupport::showLoadedList();
        m_session->shop().expireAccessTokens();
        m_session->shop().setFault("refresh", {.status = 401});
        QTest::mouseClick(page()->refreshButton(), Qt::LeftButton);
        QTRY_COMPARE(TestSupport::routesOf(m_root->navigator()), QStringList{"/login"});
        // The failed refresh has had its answer: a dialog would be open by now.
        QVERIFY(TestSupport::waitForNetwork());
        QVERIFY(AppDialog::openDialogs(m_root.get()).isEmpty());
    }

    // From the screen's first focus Tab reaches Refresh, Logout, the grid and the footer's link;
    // the arrows, Home and End reach every tile; Enter and Space press a tile's button.
    void keyboardReachesEveryControl() {
        // Width 1100 is at least 1000, so the grid has four columns.
        m_root = TestSupport::showLoadedList();
        m_root->resize(1100, 800); // four columns
        QVERIFY(QTest::qWaitForWindowActive(m_root.get()));
        const QList<DocumentTile*> tiles = page()->tiles();
        QVERIFY(tiles.size() > 4);
        const int columns = page()->grid()->columnCount();
        QCOMPARE(columns, 4);

        // The screen's first focus may be the screen itself, not a stop of the chain.
        QVERIFY(QApplication::focusWidget());
        QList<QWidget*> order;
        // At most 40 Tabs; the first focus seen twice must be where the chain began, which proves
        // the order forms a cycle.
        for (int pressed = 0; pressed < 40; ++pressed) {
            QWidget* focus = press(Qt::Key_Tab);
            QVERIFY(focus);
            if (order.contains(focus)) {
                QCOMPARE(focus, order.first()); // a cycle
                break;
            }
            order << focus;
        }
        const std::set<QWidget*> reached(order.cbegin(), order.cend());
        QVERIFY(reached.count(page()->refreshButton()));
        QVERIFY(reached.count(page()->logoutButton()));
        // The grid is one stop, right after Logout, at its first tile.
        const qsizetype logoutAt = order.indexOf(page()->logoutButton());
        // Modulo wraps when Logout is the last stop seen.
        QCOMPARE(order.value((logoutAt + 1) % order.size()), tiles.first());
        QCOMPARE(order.value((logoutAt + 2) % order.size()),
                 static_cast<QWidget*>(page()->findChild<AppFooter*>()->helpLink()));
        // Only the first tile is a Tab stop; the others are reached with the arrows.
        for (DocumentTile* tile : tiles.mid(1))
            QVERIFY(!reached.count(tile));
        for (QWidget* widget : order)
            QVERIFY2(!qobject_cast<QScrollArea*>(widget), "a scroll area is a stop of its own");

        // Right walks every tile in order across row ends and holds at the last; Down and Up move
        // by a whole row; Left from the second row's first tile goes to the first row's last; Up
        // in the first row holds.
        tiles.first()->setFocus(Qt::TabFocusReason);
        for (int i = 1; i < tiles.size(); ++i)
            QCOMPARE(press(Qt::Key_Right), tiles[i]);
        QCOMPARE(press(Qt::Key_Right), tiles.last()); // the end holds
        QCOMPARE(press(Qt::Key_Home), tiles.first());
        QCOMPARE(press(Qt::Key_Left), tiles.first());
        QCOMPARE(press(Qt::Key_Down), tiles[columns]);
        QCOMPARE(press(Qt::Key_Left), tiles[columns - 1]);
        QCOMPARE(press(Qt::Key_Up), tiles[columns - 1]); // the first row holds
        QCOMPARE(press(Qt::Key_Right), tiles[columns]);
        QCOMPARE(press(Qt::Key_Up), tiles[0]);
        QCOMPARE(press(Qt::Key_End), tiles.last());
        // Tab comes back to the tile last reached.
        QWidget* from = page()->logoutButton();
        // Tab from Logout enters the grid at the tile End last reached, not at the first.
        from->setFocus(Qt::TabFocusReason);
        QCOMPARE(press(Qt::Key_Tab), tiles.last());

        // Enter downloads a tile, then Space opens it.
        DocumentTile* atlas = page()->tileFor(atlasId);
        QVERIFY(atlas);
        QCOMPARE(atlas->action(), Action::Download);
        // Walks right from Home until the atlas tile; reaching the last tile first means the tile
        // was not found.
        for (QWidget* focus = press(Qt::Key_Home); focus != atlas; focus = press(Qt::Key_Right))
            QVERIFY(focus != tiles.last());
        QCOMPARE(QApplication::focusWidget(), atlas);
        // Return starts the download at once, then the action turns to Open within 20 seconds
        // while focus stays on the tile.
        QTest::keyClick(atlas, Qt::Key_Return);
        QVERIFY(page()->_downloading.value(atlasId));
        QTRY_COMPARE_WITH_TIMEOUT(atlas->action(), Action::Open, 20000);
        QTRY_VERIFY(!page()->_downloading.value(atlasId));
        QVERIFY(page()->_downloaded.value(atlasId));
        QCOMPARE(QApplication::focusWidget(), atlas);
        QTest::keyClick(atlas, Qt::Key_Space);
        QTRY_COMPARE(TestSupport::routesOf(m_root->navigator()), (QStringList{"/documentList", "/pdf"}));
        // The OPEN log lands before the next test resets the shop.
        const auto opened = [this] {
            const nlohmann::json logs = m_session->shop().actionLogs();
            return std::any_of(logs.begin(), logs.end(),
                               [](const nlohmann::json& log) { return log.at("action") == "OPEN"; });
        };
        QTRY_VERIFY(opened());
    }

    // Scrolled away from the grid's stop with the mouse, Tab lands in view.
    void tabAfterScrollingLandsInView() {
        // Sixty documents at four columns make fifteen rows, enough for the grid to scroll.
        std::vector<nlohmann::json> documents;
        for (int i = 0; i < 60; ++i)
            documents.push_back(doc("d" + std::to_string(100 + i), "Title " + std::to_string(100 + i)));
        listDocuments(documents);
        m_root = TestSupport::showLoadedList();
        m_root->resize(1100, 800);
        QVERIFY(QTest::qWaitForWindowActive(m_root.get()));
        QScrollBar* bar = page()->gridArea()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        // Scrolls to the bottom with the bar, away from the grid's first tile, before tabbing into
        // the grid.
        bar->setValue(bar->maximum());
        page()->logoutButton()->setFocus(Qt::TabFocusReason);
        auto* tile = qobject_cast<DocumentTile*>(press(Qt::Key_Tab));
        QVERIFY(tile);
        QVERIFY(tile != page()->tiles().first());
        // The tile's rectangle in viewport coordinates must overlap the viewport.
        const QRect inView(tile->mapTo(page()->gridArea()->viewport(), QPoint()), tile->size());
        QVERIFY(page()->gridArea()->viewport()->rect().intersects(inView));
    }

    // Every control that shows only an icon has a name for a screen reader;
    // a tile is named by its title and described by its action.
    void accessibleNames() {
        // The second title's backslash is not in what the tile shows or names.
        listDocuments({doc("cur", "Current"), doc("new", "Ne\\w")});
        m_session->home().writeFile("cur-" + DocumentFiles::hashString("2024-01-01 00:00:00") + ".pdf");
        m_root = TestSupport::showLoadedList();
        QCOMPARE(accessibleName(page()->refreshButton()), QStringLiteral("Refresh"));
        QCOMPARE(accessibleName(page()->logoutButton()), QStringLiteral("Logout"));
        // Every button under the page needs a non-empty name; its objectName says which one
        // failed.
        for (QAbstractButton* button : page()->findChildren<QAbstractButton*>())
            QVERIFY2(!accessibleName(button).isEmpty(), qPrintable(button->objectName()));
        QCOMPARE(accessibleName(page()->tileFor("cur")), QStringLiteral("Current"));
        QCOMPARE(accessibleName(page()->tileFor("new")), QStringLiteral("New"));
        QAccessibleInterface* tile = QAccessible::queryAccessibleInterface(page()->tileFor("new"));
        // A tile's description is its action: Download without a file, Open with a current one.
        QCOMPARE(tile->text(QAccessible::Description), QStringLiteral("Download"));
        tile = QAccessible::queryAccessibleInterface(page()->tileFor("cur"));
        QCOMPARE(tile->text(QAccessible::Description), QStringLiteral("Open"));
    }

    // Two ways for the shop to be out of reach: nothing at its address, or a dropped connection on
    // the list request.
    void offlineShelfWhenTheShopIsUnreachable_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("shop stopped") << "stopped";
        QTest::newRow("connection dropped") << "dropped";
    }
    void offlineShelfWhenTheShopIsUnreachable() {
        QFETCH(QString, how);
        listDocuments({doc("a", "Alpha"), doc("b", "Be\\ta"), doc("c", "Gamma")});
        m_session->home().writeFile("b-" + DocumentFiles::hashString("2024-01-01 00:00:00") + ".pdf");
        // Only a file with the current stamp's hash counts for the shelf.
        m_session->home().writeFile("c-00000000.pdf"); // older version only: cannot be opened
        m_root = TestSupport::showLoadedList();
        QCOMPARE(page()->tiles().size(), 3);

        if (how == "stopped") {
            // Nothing listens at the shop's address any more.
            QTcpServer placeholder;
            // Listens on a free local port, then closes it and points the service origin there, so
            // the next load connects to nothing.
            QVERIFY(placeholder.listen(QHostAddress::LocalHost));
            const quint16 port = placeholder.serverPort();
            placeholder.close();
            qputenv("TAVREL_SERVICE_ORIGIN", QString("https://127.0.0.1:%1").arg(port).toUtf8());
        } else {
            m_session->shop().setFault("documents", {.drop = true});
        }
        // Unlike a status error, the error text does not start with "Exception: ", and the shelf
        // appears with Retry.
        reload();
        QCOMPARE(page()->currentBody(), page()->errorView());
        QVERIFY(!page()->errorLabel()->text().isEmpty());
        QVERIFY(!page()->errorLabel()->text().startsWith("Exception: "));
        QVERIFY(page()->retryButton()->isVisible());
        const QList<QLabel*> titles = page()->offlineTitles();
        QVERIFY(!titles.isEmpty());
        QStringList shownTitles;
        for (QLabel* label : titles) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
            shownTitles << label->text();
        }
        // Only "b" has a current file: "a" has none and "c" only an older one.
        QCOMPARE(shownTitles, QStringList{"Beta"});
        QCOMPARE(page()->offlineOpenButtons().size(), 1);
        // From Retry, Tab goes down the shelf.
        QVERIFY(QTest::qWaitForWindowActive(m_root.get()));
        page()->retryButton()->setFocus(Qt::TabFocusReason);
        // Tab from Retry reaches the shelf's first Open button, which opens the viewer for "b".
        QCOMPARE(press(Qt::Key_Tab), page()->offlineOpenButtons().first());
        QTest::mouseClick(page()->offlineOpenButtons().first(), Qt::LeftButton);
        QTRY_COMPARE(TestSupport::routesOf(m_root->navigator()), (QStringList{"/documentList", "/pdf"}));
        auto* viewer = qobject_cast<PdfPreviewPage*>(m_root->navigator()->currentScreen());
        QVERIFY(viewer);
        QCOMPARE(viewer->arguments().value("documentId"), QStringLiteral("b"));
    }
};

// QTEST_MAIN makes the application and runs every private slot; the moc include is needed because
// the Q_OBJECT class is in this file.
QTEST_MAIN(TestDocumentList)
#include "tst_document_list.moc"
