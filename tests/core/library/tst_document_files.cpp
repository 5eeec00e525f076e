/*
 * Checks the helpers that name, find and classify document files, against a real documents folder
 * in a throwaway home. Each test function and data row gets a fresh TemporaryHome, so
 * getAppDocumentsDirectory resolves inside it and writeFile puts files in that folder. The hash
 * and file-name rows pin the name as the id, a hyphen, eight lower-case hex digits hashed from
 * updated_at, and ".pdf". classify then sets a document against the folder's entries as Current,
 * OlderVersionOnly or Absent. The same rows go through DocumentList::classifyAll, which must give
 * the same answer and the same diagnostic lines; the remaining slots cover sorting, columns, the
 * offline shelf and writes that meet symbolic links.
 */
#include "await.h"
#include "documents_folder.h"
#include "library/document_files.h"
#include "library/document_list.h"
#include "library/offline_shelf.h"
#include "library/path_utils.h"
#include "pdf/pdf_output.h"
#include "test_environment.h"
#include "utils/app_error.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using TestSupport::await;
using State = DocumentFiles::State;

// Lets State be a QTest data column, which addColumn<State> and QFETCH need.
Q_DECLARE_METATYPE(DocumentFiles::State)

namespace {
// Only id, updated_at and title are set. An omitted updatedAt is the empty stamp, so the expected
// name ends in "-811c9dc5.pdf", as the first hash row gives.
Document document(const QString& id, const QString& updatedAt = {}, const QString& title = {}) {
    Document d;
    d.id = id;
    d.updated_at = updatedAt;
    d.title = title;
    return d;
}
} // namespace

// The documents folder, the file-name rule and the classification of a
// document against the files in the folder.
class TestDocumentFiles : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSupport::TemporaryHome> m_home;

private Q_SLOTS:
    void initTestCase() { TestSupport::initApplication(); }
    // Runs before every test function and every data row, so files from one row never reach the
    // next.
    void init() { m_home = std::make_unique<TestSupport::TemporaryHome>(); }
    void cleanup() { m_home.reset(); }

    // The rows hash UTF-16 code units: U+00E9 is one unit, not two UTF-8 bytes, and U+1F600 is two
    // surrogate units. A space or a "T" in an otherwise equal stamp gives different hashes.
    // "0d226273" shows the result is zero-padded to eight digits.
    void hash_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hash");
        QTest::newRow("empty stamp") << ""
                                     << "811c9dc5";
        QTest::newRow("abc") << "abc"
                             << "1a47e90b";
        QTest::newRow("a") << "a"
                           << "e40c292c";
        QTest::newRow("stamp with space") << "2024-01-15 10:30:00"
                                          << "8d7d3460";
        QTest::newRow("same instant with T") << "2024-01-15T10:30:00"
                                             << "8a5b6f2c";
        QTest::newRow("leading zero kept") << "f8"
                                           << "0d226273";
        QTest::newRow("leading zero kept 2") << "g0"
                                             << "0f202702";
        QTest::newRow("euro: one unit 20AC") << QString(QChar(0x20AC)) << "a93e2c4b";
        QTest::newRow("e acute: one unit E9, not two UTF-8 bytes") << QString(QChar(0xE9)) << "6c0b6c44";
        QTest::newRow("beyond U+FFFF: two surrogate units") << QString::fromUcs4(U"\U0001F600") << "cb31c4b8";
    }
    void hash() {
        QFETCH(QString, text);
        QFETCH(QString, hash);
        // Compared as strings, so case and the leading zeros both matter.
        QCOMPARE(DocumentFiles::hashString(text), hash);
    }

    // The id goes into the name verbatim, with spaces, ampersands and '#' kept. For example, " a b
    // " with stamp "abc" becomes " a b -1a47e90b.pdf".
    void expectedFileName_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("stamp");
        QTest::addColumn<QString>("name");
        QTest::newRow("empty stamp") << "123"
                                     << ""
                                     << "123-811c9dc5.pdf";
        QTest::newRow("id kept as is, not trimmed") << " a b "
                                                    << "abc"
                                                    << " a b -1a47e90b.pdf";
        QTest::newRow("id with ampersand and hash") << "Notes & Sketches #1"
                                                    << "a"
                                                    << "Notes & Sketches #1-e40c292c.pdf";
    }
    void expectedFileName() {
        QFETCH(QString, id);
        QFETCH(QString, stamp);
        QFETCH(QString, name);
        QCOMPARE(DocumentFiles::expectedFileName(document(id, stamp)), name);
    }

    // These ids are rejected: any containing '/', '\\' or NUL, exactly "." or "..", and the empty
    // id.
    void unsafeIdsFormNoPath_data() {
        QTest::addColumn<QString>("id");
        QTest::newRow("slash") << "a/b";
        QTest::newRow("parent traversal") << "../escape";
        QTest::newRow("backslash") << "a\\b";
        QTest::newRow("NUL") << QString("a") + QChar(0) + "b";
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("empty") << "";
    }
    void unsafeIdsFormNoPath() {
        QFETCH(QString, id);
        QVERIFY(!DocumentFiles::isSafeId(id));
        // A rejected id makes expectedFileName throw AppError instead of returning a name.
        QVERIFY_THROWS_EXCEPTION(AppError, DocumentFiles::expectedFileName(document(id)));
        const QString folder = await(getAppDocumentsDirectory());
        // A file outside the folder that a traversing id would name.
        QFile outside(QFileInfo(folder).absolutePath() + "/escape-811c9dc5.pdf");
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.close();
        // The capture must stay empty: a rejected id returns Absent before any "Checking expected
        // file" line is logged.
        TestSupport::DiagnosticCapture console;
        QCOMPARE(DocumentFiles::classify(folder, document(id)), State::Absent);
        QVERIFY(console.lines().isEmpty());
    }

    // Dots are rejected only when they form the whole id, so "...", "a..b" and ".hidden" pass.
    void safeIds_data() {
        QTest::addColumn<QString>("id");
        QTest::newRow("dots inside") << "a..b";
        QTest::newRow("leading dot") << ".hidden";
        QTest::newRow("three dots") << "...";
        QTest::newRow("number") << "42";
    }
    void safeIds() {
        QFETCH(QString, id);
        QVERIFY(DocumentFiles::isSafeId(id));
    }

    // Current when the file with the expected name exists. OlderVersionOnly when it does not, but
    // some entry (file or folder, any extension) starts with id + "-". Absent otherwise. Because
    // the match is by prefix, id "12" claims "12-3-…", while "123-…" and "123.pdf" do not start
    // with "12-" or "123-".
    void classification_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("stamp");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<State>("state");
        const QString stamp = "2024-01-15 10:30:00"; // 8d7d3460
        QTest::newRow("current") << "123" << stamp << QStringList{"123-8d7d3460.pdf"} << State::Current;
        QTest::newRow("current beside older ones")
            << "123" << stamp << QStringList{"123-00000000.pdf", "123-8d7d3460.pdf", "123-notes.txt"}
            << State::Current;
        QTest::newRow("stamp changed: older only")
            << "123"
            << "2024-01-15T10:30:00" << QStringList{"123-8d7d3460.pdf"} << State::OlderVersionOnly;
        QTest::newRow("user's notes belong by prefix")
            << "123" << stamp << QStringList{"123-notes.txt"} << State::OlderVersionOnly;
        QTest::newRow("no hyphen: not the document's")
            << "123" << stamp << QStringList{"123.pdf"} << State::Absent;
        QTest::newRow("a folder counts like a file")
            << "123" << stamp << QStringList{"123-old/"} << State::OlderVersionOnly;
        QTest::newRow("12 claims 12-3's file by prefix")
            << "12" << stamp << QStringList{"12-3-8d7d3460.pdf"} << State::OlderVersionOnly;
        QTest::newRow("12-3 beside 12")
            << "12-3" << stamp << QStringList{"12-3-8d7d3460.pdf", "12-8d7d3460.pdf"} << State::Current;
        QTest::newRow("123 is not 12") << "12" << stamp << QStringList{"123-8d7d3460.pdf"} << State::Absent;
        QTest::newRow("empty folder") << "123" << stamp << QStringList{} << State::Absent;
        QTest::newRow("name that is only the prefix")
            << "123" << stamp << QStringList{"123-"} << State::OlderVersionOnly;
        // In code-unit order '+' < '-' < '.', so "12-z" sorts between "12+x.pdf" and "12.pdf", two
        // names that share "12" but not "12-".
        QTest::newRow("sorted between prefix matches")
            << "12" << stamp << QStringList{"12+x.pdf", "12.pdf", "12-z"} << State::OlderVersionOnly;
    }
    void classification() {
        QFETCH(QString, id);
        QFETCH(QString, stamp);
        QFETCH(QStringList, files);
        QFETCH(State, state);
        const QString folder = await(getAppDocumentsDirectory());
        for (const QString& name : files) {
            // A trailing '/' in a row marks a directory, created under its name without the slash.
            if (name.endsWith('/'))
                QVERIFY(QDir(folder).mkdir(name.chopped(1)));
            else
                m_home->writeFile(name);
        }
        TestSupport::DiagnosticCapture console;
        QCOMPARE(DocumentFiles::classify(folder, document(id, stamp)), state);

        const QString name = DocumentFiles::expectedFileName(document(id, stamp));
        const QString path = folder + "/" + name;
        // The log is always the checked path, then whether it exists, then one line for Current or
        // OlderVersionOnly. Absent adds no third line.
        QStringList expected{
            "Checking expected file: " + path,
            QString("File exists for %1: %2").arg(path, state == State::Current ? "true" : "false")};
        if (state == State::Current)
            expected << QString("File exists for document id=%1 (expected name: %2)").arg(id, name);
        if (state == State::OlderVersionOnly)
            expected << QString("Found older version(s) for document id=%1, marking as updated").arg(id);
        QCOMPARE(console.lines(), expected);

        // The same answer when the whole list is classified against one listing.
        console.clear();
        // classifyAll answers for a whole list at once, with ids in the current and olderOnly
        // sets, and must log the same lines in the same order.
        const DocumentList::Classification all = DocumentList::classifyAll(folder, {document(id, stamp)});
        QCOMPARE(all.current.contains(id), state == State::Current);
        QCOMPARE(all.olderOnly.contains(id), state == State::OlderVersionOnly);
        QCOMPARE(console.lines(), expected);
    }

    // With the empty stamp, "7-811c9dc5.pdf" is the expected name, so the document is Current.
    void folderCreatedAgainAfterDeletion() {
        const QString folder = await(getAppDocumentsDirectory());
        QCOMPARE(folder, m_home->documentsFolder());
        QVERIFY(QFileInfo(folder).isDir());
        m_home->writeFile("7-811c9dc5.pdf");
        QCOMPARE(DocumentFiles::classify(folder, document("7")), State::Current);
        QVERIFY(QDir(folder).removeRecursively());
        // A deleted folder gives Absent rather than an error.
        QCOMPARE(DocumentFiles::classify(folder, document("7")), State::Absent);
        // A second call recreates the folder at the same path.
        QCOMPARE(await(getAppDocumentsDirectory()), folder);
        QVERIFY(QFileInfo(folder).isDir());
    }

    void folderThatCannotBeCreatedFails() {
        // A file where the documents directory should be.
        QDir().mkpath(m_home->home());
        // A regular file at home/Documents means the folder cannot be made under it, so the
        // awaited call throws AppError.
        QFile blocker(m_home->home() + "/Documents");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY_THROWS_EXCEPTION(AppError, await(getAppDocumentsDirectory()));
    }

    void buildFilePath_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        // Exactly one '/' joins the parts; a folder that already ends in '/' gets no second one.
        QTest::newRow("one separator added") << "/home/u/Documents/tavrel_docs"
                                             << "a.pdf"
                                             << "/home/u/Documents/tavrel_docs/a.pdf";
        QTest::newRow("no second separator") << "/tmp/"
                                             << "a.pdf"
                                             << "/tmp/a.pdf";
    }
    void buildFilePath() {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, path);
        QCOMPARE(::buildFilePath(folder, name), path);
    }

    // isVersionFileOf is stricter than classify's prefix test. It accepts only id, '-', eight
    // lower-case hex digits and a lower-case ".pdf". So "12-3-0a1b2c3d.pdf" is not "12"'s file,
    // because "3-0a1b2c3d" is not eight hex digits.
    void versionFileShape_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("own");
        QTest::newRow("written by the application") << "123-0a1b2c3d.pdf"
                                                    << "123" << true;
        QTest::newRow("user's notes") << "123-notes.txt"
                                      << "123" << false;
        QTest::newRow("upper-case hex is not ours") << "123-0A1B2C3D.pdf"
                                                    << "123" << false;
        QTest::newRow("seven digits") << "123-0a1b2c3.pdf"
                                      << "123" << false;
        QTest::newRow("another document's file") << "12-3-0a1b2c3d.pdf"
                                                 << "12" << false;
        QTest::newRow("PDF in capitals") << "123-0a1b2c3d.PDF"
                                         << "123" << false;
        QTest::newRow("temporary download") << ".incoming.AbC123"
                                            << "123" << false;
    }
    void versionFileShape() {
        QFETCH(QString, name);
        QFETCH(QString, id);
        QFETCH(bool, own);
        QCOMPARE(DocumentFiles::isVersionFileOf(name, id), own);
    }

    void sortAndTitles() {
        QList<Document> documents{document("1", "", "apple"),
                                  document("2", "", "Banana"),
                                  document("3", "", QString(QChar(0xE9)) + "clair"),
                                  document("4", "", "Zebra"),
                                  document("5", "", ""),
                                  document("6", "", "a\\b\\\\c")};
        // Ordered by code-unit value. "a\\b\\\\c" lands before "apple" because '\\' (0x5C) is
        // below 'p' (0x70), and after "Zebra" because 'a' is above 'Z'.
        DocumentList::sortByTitle(documents);
        QStringList ids;
        for (const Document& d : documents)
            ids << d.id;
        // Empty first, then upper case, lower case, and U+00E9 after every ASCII letter.
        QCOMPARE(ids, (QStringList{"5", "2", "4", "6", "1", "3"}));
        // An empty title falls back to the id.
        QCOMPARE(DocumentList::displayTitle(documents[0]), QStringLiteral("5"));
        // Every backslash is dropped, so the title a\b\\c displays as "abc".
        QCOMPARE(DocumentList::displayTitle(documents[3]), QStringLiteral("abc"));
    }

    // The rows fit one column per 250 of width, clamped to between 1 and 4. For example, 749/250
    // gives 2, 120 is raised to 1, and 4000 is held at 4.
    void columns_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("narrow") << 120 << 1;
        QTest::newRow("499") << 499 << 1;
        QTest::newRow("500") << 500 << 2;
        QTest::newRow("749") << 749 << 2;
        QTest::newRow("750") << 750 << 3;
        QTest::newRow("1000") << 1000 << 4;
        QTest::newRow("very wide") << 4000 << 4;
    }
    void columns() {
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(DocumentList::columnCount(width), columns);
    }

    // remember and recall round-trip the order and the id, title, updated_at and image_url fields.
    // onDisk keeps only recalled documents whose current-version file exists.
    void shelfRemembersAndFiltersByDisk() {
        Document a = document("a", "s1", "Alpha");
        a.image_url = "https://shop.example/covers/a.png?sig=1";
        Document b = document("b", "s2", "Beta");
        OfflineShelf::remember({a, b});
        const QList<Document> recalled = OfflineShelf::recall();
        QCOMPARE(recalled.size(), 2);
        QCOMPARE(recalled[0].id, a.id);
        QCOMPARE(recalled[0].title, a.title);
        QCOMPARE(recalled[0].updated_at, a.updated_at);
        QCOMPARE(recalled[0].image_url, a.image_url);
        const QString folder = await(getAppDocumentsDirectory());
        // No file has been written yet, so neither document is on disk.
        QVERIFY(OfflineShelf::onDisk(folder).isEmpty());
        m_home->writeFile(DocumentFiles::expectedFileName(b));
        // This matches a's prefix, but it is not a's expected name, so a stays off the shelf.
        m_home->writeFile("a-00000000.pdf"); // an older version only: not openable
        const QList<Document> onDisk = OfflineShelf::onDisk(folder);
        QCOMPARE(onDisk.size(), 1);
        QCOMPARE(onDisk[0].id, QStringLiteral("b"));
    }

    // The files written for printing go in the same folder: a link there,
    // even one pointing nowhere, is replaced and never written through.
    void printFilesNeverWriteThroughLinks() {
        const QString folder = await(getAppDocumentsDirectory());
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        const QString dangling = outside.path() + "/never-created.pdf";
        const QString preview = folder + "/preview_page_temp.pdf";
        // The link's target does not exist yet. A write that followed the link would create it.
        QVERIFY(QFile::link(dangling, preview));
        writeFileAtomically(preview, "%PDF-1.4 preview");
        QVERIFY(!QFileInfo::exists(dangling));
        QVERIFY(!QFileInfo(preview).isSymLink());
        // 16 is the byte length of "%PDF-1.4 preview", so the link was replaced by a regular file
        // holding exactly that text.
        QCOMPARE(QFileInfo(preview).size(), qint64(16));

        // Every name the next seconds could give is a dangling link: the
        // timestamped file takes a later free name instead.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // This creates 5000 dangling links, one for each millisecond stamp from now, so
        // writeTimestampedPdf has to step past them to a free name.
        for (qint64 stamp = now; stamp < now + 5000; ++stamp)
            QVERIFY(QFile::link(outside.path() + QString("/target-%1.pdf").arg(stamp),
                                folder + QString("/selected_pages_%1.pdf").arg(stamp)));
        const QString written = writeTimestampedPdf(folder, "selected_pages_", "%PDF-1.4 pages");
        QVERIFY(!QFileInfo(written).isSymLink());
        QCOMPARE(QFileInfo(written).size(), qint64(14));
        // No link target was created, so nothing was written through any link.
        QCOMPARE(QDir(outside.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 0);
    }

    // A symbolic link named like the current version is not the document.
    void linkNamedLikeTheCurrentVersion() {
        const QString folder = await(getAppDocumentsDirectory());
        const Document d = document("77", "2024-01-15 10:30:00");
        const QString name = DocumentFiles::expectedFileName(d);
        // The link points at the test binary and carries the exact current-version name.
        QVERIFY(QFile::link(QCoreApplication::applicationFilePath(), folder + "/" + name));
        // The link is not taken as the document, but as an entry starting with "77-" it still
        // counts as an older version.
        QCOMPARE(DocumentFiles::classify(folder, d), State::OlderVersionOnly);
        QVERIFY(!DocumentFiles::isDocumentFile(folder + "/" + name));
    }
};

// Runs the tests under a QCoreApplication with no GUI. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestDocumentFiles)
#include "tst_document_files.moc"
