/*
 * Tests writeFileAtomically, which replaces a whole file at a path through a temporary file, in
 * both its byte-buffer form and its Pipeline-producer form. init empties the shared QTemporaryDir
 * and sets umask 022, saving the old mask for cleanup to restore, so every slot starts in an empty
 * directory with a known mask. The checks cover the permissions of new and replaced files and
 * symbolic links at the target name. They also cover failures, which must leave the directory
 * listing unchanged, FIFOs written in place, read-only files, and names near the length limit.
 */
#include "pdf/atomic_file.h"
#include "pdf/pdf_failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Encodes the path as the local 8-bit file name that the POSIX calls and writeFileAtomically take.
std::string local(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Returns an empty array when the file cannot be opened.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// lstat reads a link's own mode rather than its target's. The mask keeps the permission and
// special bits, and a failed lstat gives 0.
mode_t modeOf(const QString& path) {
    struct stat status {};
    return ::lstat(local(path).c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

// True only when every byte was written.
bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestAtomicFile : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    mode_t m_umask = 0;

    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Hidden and System make dot-files, dangling links and FIFOs show up too, so a leftover
    // temporary file would appear in the listing.
    QStringList entries() const {
        return QDir(m_dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

private Q_SLOTS:
    void init() {
        QVERIFY(m_dir.isValid());
        for (const QString& entry : entries()) {
            QFileInfo info(path(entry));
            // isDir follows links, so a link to a directory is removed as a file, and the
            // directory it points to is not emptied.
            QVERIFY(info.isDir() && !info.isSymLink() ? QDir(path(entry)).removeRecursively()
                                                      : QFile::remove(path(entry)));
        }
        // umask returns the previous mask, which cleanup puts back.
        m_umask = ::umask(022);
    }
    void cleanup() { ::umask(m_umask); }

    // A new file gets 0666 with the umask bits cleared: 022 gives 0644 and 027 gives 0640.
    void newFileFollowsTheUmask_data() {
        QTest::addColumn<int>("umask");
        QTest::addColumn<int>("mode");
        QTest::newRow("022") << 022 << 0644;
        QTest::newRow("027") << 027 << 0640;
        QTest::newRow("077") << 077 << 0600;
        QTest::newRow("002") << 002 << 0664;
    }
    void newFileFollowsTheUmask() {
        QFETCH(int, umask);
        QFETCH(int, mode);
        ::umask(static_cast<mode_t>(umask));
        writeFileAtomically(local(path("new.pdf")), "%PDF-1.4 new", 12);
        QCOMPARE(contentOf(path("new.pdf")), QByteArray("%PDF-1.4 new"));
        QCOMPARE(static_cast<int>(modeOf(path("new.pdf"))), mode);
        // Only the target remains; no temporary file is left behind.
        QCOMPARE(entries(), QStringList{"new.pdf"});
    }

    // The replaced file keeps its old mode, execute bit included, instead of one computed from the
    // umask.
    void replacedFileKeepsItsPermissions_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("private") << 0600;
        QTest::newRow("shared") << 0664;
        QTest::newRow("executable") << 0755;
    }
    void replacedFileKeepsItsPermissions() {
        QFETCH(int, mode);
        QVERIFY(write(path("kept.pdf"), "old"));
        QCOMPARE(::chmod(local(path("kept.pdf")).c_str(), static_cast<mode_t>(mode)), 0);
        writeFileAtomically(local(path("kept.pdf")), "%PDF-1.4 replaced", 17);
        QCOMPARE(contentOf(path("kept.pdf")), QByteArray("%PDF-1.4 replaced"));
        QCOMPARE(static_cast<int>(modeOf(path("kept.pdf"))), mode);
    }

    // Through the producer: what QPDF writes in many small pieces arrives whole.
    void producerWritesInPieces() {
        QByteArray expected;
        // The producer receives a Pipeline and writes 20000 short pieces; the expected bytes are
        // built alongside.
        writeFileAtomically(local(path("pieces.pdf")), [&](Pipeline& output) {
            for (int i = 0; i < 20000; ++i) {
                const QByteArray piece = QByteArray::number(i) + ' ';
                expected += piece;
                output.write(reinterpret_cast<const unsigned char*>(piece.constData()),
                             static_cast<size_t>(piece.size()));
            }
            output.finish();
        });
        QCOMPARE(contentOf(path("pieces.pdf")), expected);
    }

    // A link at the name is replaced by the file; what it points to is never written.
    void linkAtTheNameIsReplaced_data() {
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("to a file") << true;
        QTest::newRow("dangling") << false;
    }
    void linkAtTheNameIsReplaced() {
        QFETCH(bool, targetExists);
        if (targetExists)
            QVERIFY(write(path("elsewhere.pdf"), "untouched"));
        QVERIFY(QFile::link(path("elsewhere.pdf"), path("link.pdf")));
        // A link to an existing file or a dangling link both become a regular file. The target
        // keeps its content, and a missing target is never created.
        writeFileAtomically(local(path("link.pdf")), "%PDF-1.4 mine", 13);
        QVERIFY(!QFileInfo(path("link.pdf")).isSymLink());
        QCOMPARE(contentOf(path("link.pdf")), QByteArray("%PDF-1.4 mine"));
        QCOMPARE(QFile::exists(path("elsewhere.pdf")), targetExists);
        if (targetExists)
            QCOMPARE(contentOf(path("elsewhere.pdf")), QByteArray("untouched"));
    }

    // A failure says why, leaves what was there (a link at the name too) and no temporary file.
    void failureLeavesTheFileAsItWas_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("producerFails");
        QTest::addColumn<QString>("message");
        // When the producer throws, its own PdfFailure text passes through unchanged. Otherwise
        // the text is "Cannot write <path>" followed by the system's error text.
        QTest::newRow("producer fails") << "kept.pdf" << true << "";
        QTest::newRow("producer fails, link at the name") << "link.pdf" << true << "";
        QTest::newRow("folder missing") << "none/kept.pdf" << false << ": No such file or directory";
        QTest::newRow("name is a folder") << "folder" << false << ": Is a directory";
        QTest::newRow("name links to a folder") << "folder-link" << false << ": Is a directory";
    }
    void failureLeavesTheFileAsItWas() {
        QFETCH(QString, name);
        QFETCH(bool, producerFails);
        QFETCH(QString, message);
        QVERIFY(write(path("kept.pdf"), "old version"));
        QVERIFY(QDir(m_dir.path()).mkdir("folder"));
        // A link to a file and a link to a directory, both of which must survive a failed write.
        QVERIFY(QFile::link(path("kept.pdf"), path("link.pdf")));
        QVERIFY(QFile::link(path("folder"), path("folder-link")));
        // The listing taken before the write, which must be identical afterwards.
        const QStringList before = entries();
        try {
            writeFileAtomically(local(path(name)), [&](Pipeline& output) {
                output.write(reinterpret_cast<const unsigned char*>("%PDF-1.4 half"), 13);
                if (producerFails)
                    throw PdfFailure("The page's content cannot be read: broken");
                output.finish();
            });
            // Reached only when no exception was thrown.
            QFAIL("the write succeeded");
        } catch (const PdfFailure& e) {
            const QString text = QString::fromUtf8(e.what());
            if (producerFails)
                QCOMPARE(text, QStringLiteral("The page's content cannot be read: broken"));
            else
                QCOMPARE(text, QStringLiteral("Cannot write ") + path(name) + message);
        }
        QCOMPARE(contentOf(path("kept.pdf")), QByteArray("old version"));
        QCOMPARE(entries(), before);
        // Nothing was written inside the directory, including through folder-link.
        QVERIFY(QDir(path("folder")).isEmpty());
        QVERIFY(QFileInfo(path("link.pdf")).isSymLink() && QFileInfo(path("folder-link")).isSymLink());
    }

    // A pipe (or a device: -o /dev/stdout) cannot be replaced: it is written in
    // place, named or through a link, and stays what it was.
    void pipeWrittenInPlace_data() {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("named") << false;
        QTest::newRow("through a link") << true;
    }
    void pipeWrittenInPlace() {
        QFETCH(bool, throughLink);
        // A FIFO's own mode is 0600; the test later checks it is still a FIFO.
        QCOMPARE(::mkfifo(local(path("pipe")).c_str(), 0600), 0);
        if (throughLink)
            QVERIFY(QFile::link(path("pipe"), path("pipe-link")));
        // O_NONBLOCK lets the reader open without waiting for a writer, and an open reader lets
        // the write side open the FIFO.
        const int reader = ::open(local(path("pipe")).c_str(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        writeFileAtomically(local(path(throughLink ? "pipe-link" : "pipe")), "%PDF-1.4 piped", 14);
        char received[64] = {};
        // 64 bytes is more than the 14 written, so one read receives them all.
        const ssize_t count = ::read(reader, received, sizeof received);
        ::close(reader);
        QCOMPARE(QByteArray(received, static_cast<int>(count)), QByteArray("%PDF-1.4 piped"));
        struct stat status {};
        // lstat shows the FIFO is still a FIFO, not replaced by a regular file.
        QVERIFY(::lstat(local(path("pipe")).c_str(), &status) == 0 && S_ISFIFO(status.st_mode));
        QCOMPARE(QFileInfo(path("pipe-link")).isSymLink(), throughLink);
        QCOMPARE(entries().size(), throughLink ? 2 : 1);
    }

    // A file its owner made read-only is not replaced (root may write any file).
    void readOnlyFileRefused() {
        // Root's writes ignore the 0444 mode, so the refusal cannot be observed.
        if (::geteuid() == 0)
            QSKIP("root may write a read-only file");
        QVERIFY(write(path("locked.pdf"), "keep me"));
        QCOMPARE(::chmod(local(path("locked.pdf")).c_str(), 0444), 0);
        // Writing over a 0444 file throws PdfFailure, leaves the content alone and creates no
        // temporary.
        QVERIFY_THROWS_EXCEPTION(PdfFailure, writeFileAtomically(local(path("locked.pdf")), "%PDF", 4));
        QCOMPARE(contentOf(path("locked.pdf")), QByteArray("keep me"));
        QCOMPARE(entries(), QStringList{"locked.pdf"});
    }

    // The temporary name adds as little as QSaveFile's: a name near the
    // system's limit can still be written.
    void longNameWritten() {
        // 244 bytes: with the 7 of the temporary name still within 255.
        const QString name = QString(240, QLatin1Char('n')) + QStringLiteral(".pdf");
        // The write must succeed at this length and land under the exact name.
        writeFileAtomically(local(path(name)), "%PDF-1.4 long", 13);
        QCOMPARE(contentOf(path(name)), QByteArray("%PDF-1.4 long"));
    }
};

// Runs the tests under a QCoreApplication with no GUI; the .moc include covers the Q_OBJECT class
// declared in this file.
QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomic_file.moc"
