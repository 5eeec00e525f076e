// Where the widths of the 14 standard fonts come from: the application's own
// copy of the URW fonts (in a macOS bundle's Resources, or next to the
// executable) before the system's. Checked on Linux with a copied folder whose
// "NimbusSans-Regular" is really the monospaced NimbusMonoPS-Regular, so that
// the widths read show which file was used.
#include "pdf/standard_font_metrics.h"
#include "test_environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace StandardFontMetrics;

namespace {

const QString systemFolder = QStringLiteral("/usr/share/fonts/type1/urw-base35");

QString systemFile(const QString& name) {
    return QDir(systemFolder).filePath(name + QStringLiteral(".t1"));
}

// Puts the monospaced font under Helvetica's file name in `folder`.
bool plantStandIn(const QString& folder, const QString& fileName) {
    return QDir().mkpath(folder) &&
           QFile::copy(systemFile(QStringLiteral("NimbusMonoPS-Regular")), QDir(folder).filePath(fileName));
}

} // namespace

class TestStandardFontMetrics : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        TestSupport::initApplication();
        QVERIFY2(QFile::exists(systemFile(QStringLiteral("NimbusSans-Regular"))),
                 "fonts-urw-base35 is not installed");
    }

    void foldersAreSearchedBundleFirstThenBesideTheExecutableThenTheSystem() {
        const QStringList folders = fontFolders(QStringLiteral("/Applications/Tavrel.app/Contents/MacOS"));
        QCOMPARE(folders.mid(0, 2),
                 (QStringList{QStringLiteral("/Applications/Tavrel.app/Contents/Resources/fonts"),
                              QStringLiteral("/Applications/Tavrel.app/Contents/MacOS/fonts")}));
        QVERIFY(folders.indexOf(systemFolder) > 1);
        QVERIFY(folders.indexOf(QStringLiteral("/opt/homebrew/share/ghostscript/Resource/Font")) > 1);
        // Without an application folder only the system's are left.
        QCOMPARE(fontFolders(QString()).first(), systemFolder);
    }

    // The application's copy wins over the system's, file by file: a font
    // it lacks still comes from the system.
    void theApplicationsCopyIsReadFirst_data() {
        QTest::addColumn<QString>("copyFolder"); // relative to the bundle's Contents folder
        QTest::addColumn<QString>("fileName");
        QTest::newRow("bundle resources, .t1") << "Resources/fonts"
                                               << "NimbusSans-Regular.t1";
        QTest::newRow("next to the executable, .t1") << "MacOS/fonts"
                                                     << "NimbusSans-Regular.t1";
        QTest::newRow("Ghostscript's name without extension") << "Resources/fonts"
                                                              << "NimbusSans-Regular";
    }
    void theApplicationsCopyIsReadFirst() {
        QFETCH(QString, copyFolder);
        QFETCH(QString, fileName);
        QTemporaryDir dir;
        const QDir contents(dir.filePath(QStringLiteral("Tavrel.app/Contents")));
        const QString executableFolder = contents.filePath(QStringLiteral("MacOS"));
        QVERIFY(QDir().mkpath(executableFolder));
        const QString copied = contents.filePath(copyFolder);
        QVERIFY(plantStandIn(copied, fileName));

        FontSet fonts(fontFolders(executableFolder));
        QCOMPARE(fonts.fileOf("Helvetica"), QDir(copied).filePath(fileName));
        QCOMPARE(fonts.fileOf("ABCDEF+Helvetica"), QDir(copied).filePath(fileName));
        // Monospaced widths: the copy was read, not the system's Helvetica.
        QCOMPARE(fonts.widthOfGlyph("Helvetica", "i"), std::optional<double>(600));
        QCOMPARE(fonts.widthOfUnicode("Helvetica", 'W'), std::optional<double>(600));
        // Not in the copy: the system's.
        QCOMPARE(fonts.fileOf("Times-Roman"), systemFile(QStringLiteral("NimbusRoman-Regular")));
        QCOMPARE(fonts.widthOfGlyph("Times-Roman", "i"), std::optional<double>(278));
    }

    void theBundleComesBeforeTheExecutablesFolder() {
        QTemporaryDir dir;
        const QDir contents(dir.filePath(QStringLiteral("Tavrel.app/Contents")));
        const QString executableFolder = contents.filePath(QStringLiteral("MacOS"));
        QVERIFY(QDir().mkpath(executableFolder));
        QVERIFY(plantStandIn(contents.filePath(QStringLiteral("Resources/fonts")),
                             QStringLiteral("NimbusSans-Regular.t1")));
        QVERIFY(QDir().mkpath(contents.filePath(QStringLiteral("MacOS/fonts"))));
        QVERIFY(QFile::copy(systemFile(QStringLiteral("NimbusSans-Regular")),
                            contents.filePath(QStringLiteral("MacOS/fonts/NimbusSans-Regular.t1"))));
        FontSet fonts(fontFolders(executableFolder));
        QCOMPARE(fonts.fileOf("Helvetica"),
                 contents.filePath(QStringLiteral("Resources/fonts/NimbusSans-Regular.t1")));
        QCOMPARE(fonts.widthOfGlyph("Helvetica", "i"), std::optional<double>(600));
    }

    // With no copy the system's fonts give the published widths, and the
    // application's own set looks beside this executable first.
    void withoutACopyTheSystemsFontsAreRead() {
        QTemporaryDir dir;
        FontSet fonts(fontFolders(dir.path()));
        QCOMPARE(fonts.fileOf("Helvetica"), systemFile(QStringLiteral("NimbusSans-Regular")));
        QCOMPARE(fonts.widthOfGlyph("Helvetica", "i"), std::optional<double>(222));
        QCOMPARE(fonts.widthOfBuiltInCode("Courier", 'A'), std::optional<double>(600));
        QVERIFY(!fonts.available("NotAStandardFont"));
        QCOMPARE(fonts.fileOf("NotAStandardFont"), QString());

        QCOMPARE(shared().fileOf("Helvetica"), systemFile(QStringLiteral("NimbusSans-Regular")));
        QCOMPARE(widthOfGlyph("Helvetica", "i"), std::optional<double>(222));
    }

    // Every file the bundle must carry is one the system has (the build copies these names).
    void everyStandardFontHasItsFile() {
        const QStringList names = fontFileNames();
        QCOMPARE(names.size(), 14);
        for (const QString& name : names)
            QVERIFY2(QFile::exists(systemFile(name)), qPrintable(name));
    }
};

QTEST_GUILESS_MAIN(TestStandardFontMetrics)
#include "tst_standard_font_metrics.moc"
