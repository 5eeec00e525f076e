// PDFs crafted to exhaust a reader (a compression bomb, a huge page, a page
// tree of shared nodes) through tavrel-pdf: each command ends with a message,
// its peak memory measured on the child process itself.
#include "hostile_pdf.h"
#include "pdf_fixture.h"
#include "test_environment.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs the tavrel-pdf command-line tool as a child process on generated PDFs built to exhaust a
// reader, and checks five things about each run: it stops by itself, exits with the expected code,
// prints the expected text on standard error, stays under a resident-memory ceiling, and leaves no
// output file when it fails. initTestCase writes every input into one temporary directory that all
// rows share. The data function writes command lines with an @dir placeholder, which the test
// function replaces with that directory. runMeasured spawns the child with posix_spawn and sends
// its output to files in the same directory. It then polls wait4 for the exit status and peak
// resident size and reads the files back.
extern char** environ;

namespace {

// What a command may hold at its peak; measured as resident memory because
// sanitizer builds reserve terabytes of address space.
constexpr long peakLimitKb = 500 * 1024;

// If TAVREL_BUILD_DIR is unset, the result is the root-relative /src/cli/tavrel-pdf, which
// initTestCase then reports as not built.
QString toolPath() {
    return qEnvironmentVariable("TAVREL_BUILD_DIR") + QStringLiteral("/src/cli/tavrel-pdf");
}

// runMeasured returns these defaults untouched when the child cannot be spawned or cannot be
// waited for, so ended stays false in both cases.
struct Measured {
    bool ended = false; // by itself, before the hang guard
    int exitCode = -1;  // -1 when it did not exit normally
    long peakKb = 0;
    QString out, err;
};

// Returns an empty string when the file cannot be opened, so a missing capture reads as no output.
QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Runs tavrel-pdf with `arguments` and reads the child's own peak resident size
// (wait4), which QProcess does not give.
Measured runMeasured(const QStringList& arguments, const QTemporaryDir& dir) {
    // Output goes to files rather than pipes, so nothing has to drain a pipe while the parent only
    // polls wait4.
    const QByteArray outPath = QFile::encodeName(dir.filePath(QStringLiteral("stdout.txt")));
    const QByteArray errPath = QFile::encodeName(dir.filePath(QStringLiteral("stderr.txt")));
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // These file actions run in the child before exec: descriptors 1 and 2 are opened on the
    // capture files and truncated, so each row reads only its own output.
    posix_spawn_file_actions_addopen(&files, 1, outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    // storage owns the bytes that argv points into, so it must outlive posix_spawn; argv[0] is the
    // tool path, which is also passed as the program to run.
    QList<QByteArray> storage{QFile::encodeName(toolPath())};
    for (const QString& argument : arguments)
        storage << argument.toLocal8Bit();
    std::vector<char*> argv;
    for (QByteArray& a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The sanitizer's quarantine of freed memory is no part of the program's needs.
    QList<QByteArray> environment;
    // Copies the parent's environment except any ASAN_OPTIONS entry, which is replaced below so
    // the child sees exactly one.
    for (char** e = environ; *e; ++e)
        if (!QByteArray(*e).startsWith("ASAN_OPTIONS="))
            environment << QByteArray(*e);
    // Keeps the parent's sanitizer options and appends a 16 MB quarantine and no leak detection;
    // when ASAN_OPTIONS is unset the value simply starts with a colon.
    environment << "ASAN_OPTIONS=" + qgetenv("ASAN_OPTIONS") + ":quarantine_size_mb=16:detect_leaks=0";
    std::vector<char*> envp;
    for (QByteArray& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    Measured measured;
    pid_t pid = 0;
    // The file actions are destroyed right after, whatever the outcome; a failed spawn returns the
    // default Measured.
    const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0)
        return measured;
    // A guard against a hang only: the commands end in seconds.
    QDeadlineTimer guard(std::chrono::minutes(3));
    int status = 0;
    rusage usage{};
    for (;;) {
        // WNOHANG makes wait4 return 0 while the child runs, so the loop polls every 20 ms until
        // the child is reaped, wait4 fails, or the guard expires.
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) {
            measured.ended = true;
            break;
        }
        if (done < 0)
            return measured;
        if (guard.hasExpired()) {
            // The killed child is reaped with a blocking wait4, which also fills usage; ended
            // stays false, so the test reports a hang.
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            break;
        }
        QThread::msleep(20);
    }
    // A child ended by a signal, whether from the guard or a crash, is not WIFEXITED, so exitCode
    // is -1 and never matches an expected code.
    measured.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // wait4 reports the reaped child's own resources, so this is its peak alone, unaffected by the
    // test process.
    measured.peakKb = usage.ru_maxrss;
    measured.out = readAll(QString::fromLocal8Bit(outPath));
    measured.err = readAll(QString::fromLocal8Bit(errPath));
    return measured;
}

} // namespace

// m_dir holds every generated input plus each run's stdout, stderr and out.pdf; it lives as long
// as the test object, so all rows share it.
class TestPdfHostileInput : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase() {
        TestSupport::initApplication();
        // Fails early when the tool is missing, since every row spawns it.
        QVERIFY2(QFileInfo(toolPath()).isExecutable(), qPrintable(toolPath() + " is not built"));
        // About 1 MB that inflates to 1 GiB.
        QVERIFY(PdfFixture::writeFile(m_dir.filePath(QStringLiteral("bomb.pdf")),
                                      HostilePdf::compressionBomb(1LL << 30)));
        // The page side grows from 144,000 points to 1e12 points, and all three tiles rows expect
        // exit 1 with the same "at most 1000" refusal.
        QVERIFY(PdfFixture::writeFile(m_dir.filePath(QStringLiteral("page144k.pdf")),
                                      HostilePdf::pageOfSide(144000)));
        QVERIFY(PdfFixture::writeFile(m_dir.filePath(QStringLiteral("page14m.pdf")),
                                      HostilePdf::pageOfSide(14400000)));
        QVERIFY(PdfFixture::writeFile(m_dir.filePath(QStringLiteral("page1e12.pdf")),
                                      HostilePdf::pageOfSide(1e12)));
        QVERIFY(PdfFixture::writeFile(m_dir.filePath(QStringLiteral("shared.pdf")),
                                      HostilePdf::sharedKidsTree(30)));
        QVERIFY(PdfFixture::writeFile(m_dir.filePath(QStringLiteral("repeated.pdf")),
                                      HostilePdf::repeatedPage(200000)));
    }

    // An empty message matches any standard error, since contains("") is true, so the bomb info
    // row checks only exit code, memory and the time limit.
    void endsBoundedWithAMessage_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message"); // on standard error
        const QString out = QStringLiteral("@dir/out.pdf");
        // This row exits 0 while standard error still notes the content over 32 MB; because it
        // succeeds, out.pdf is not required to be absent.
        QTest::newRow("bomb: tiles leaving out empty sheets")
            << QStringList{"tiles", "@dir/bomb.pdf", "--page", "1", "--paper",
                           "A4",    "--skip-empty",  "-o",     out}
            << 0 << "content is larger than 32 MB";
        QTest::newRow("bomb: info") << QStringList{"info", "@dir/bomb.pdf"} << 0 << "";
        QTest::newRow("144,000 pt page: tiles")
            << QStringList{"tiles", "@dir/page144k.pdf", "--page", "1", "--paper", "A4", "-o", out} << 1
            << "at most 1000";
        QTest::newRow("14,400,000 pt page: tiles")
            << QStringList{"tiles", "@dir/page14m.pdf", "--page", "1", "--paper",
                           "A4",    "--skip-empty",     "-o",     out}
            << 1 << "at most 1000";
        QTest::newRow("1e12 pt page: tiles")
            << QStringList{"tiles", "@dir/page1e12.pdf", "--page", "1", "--paper", "A4", "-o", out} << 1
            << "at most 1000";
        QTest::newRow("shared kids: info")
            << QStringList{"info", "@dir/shared.pdf"} << 1 << "pages cannot be read";
        // The over-large range exits with 2, while the unreadable tree in the other shared-kids
        // rows exits with 1.
        QTest::newRow("shared kids: a million pages")
            << QStringList{"pages", "@dir/shared.pdf", "1", "1000000", "-o", out} << 2
            << "at most 10 pages at a time";
        QTest::newRow("shared kids: ten pages")
            << QStringList{"pages", "@dir/shared.pdf", "1", "10", "-o", out} << 1 << "pages cannot be read";
        QTest::newRow("one page listed 200,000 times: info")
            << QStringList{"info", "@dir/repeated.pdf"} << 1 << "page tree is damaged";
        QTest::newRow("shared kids: tiles")
            << QStringList{"tiles", "@dir/shared.pdf", "--paper", "A4", "--page", "1000000", "-o", out} << 1
            << "pages cannot be read";
    }
    void endsBoundedWithAMessage() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        // The placeholder is resolved here because m_dir's path is known only at run time.
        for (QString& argument : arguments)
            argument.replace(QStringLiteral("@dir"), m_dir.path());
        // The previous row's out.pdf is removed first, so the absence check at the end reflects
        // this run alone.
        QFile::remove(m_dir.filePath(QStringLiteral("out.pdf")));
        const Measured run = runMeasured(arguments, m_dir);
        QVERIFY2(run.ended, "the command was still running after three minutes");
        QVERIFY2(run.exitCode == exitCode,
                 qPrintable(QStringLiteral("exit %1: %2").arg(run.exitCode).arg(run.err)));
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // The comparison is in kilobytes; the message and log divide by 1024 with integer
        // division, so for example 300,000 kB prints as 292 MB.
        QVERIFY2(run.peakKb < peakLimitKb, qPrintable(QStringLiteral("peak %1 MB").arg(run.peakKb / 1024)));
        qInfo("peak %ld MB", run.peakKb / 1024);
        // Only failed runs must leave no out.pdf; a successful run may write one.
        if (exitCode != 0)
            QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("out.pdf"))));
    }
};

QTEST_GUILESS_MAIN(TestPdfHostileInput)
#include "tst_pdf_hostile_input.moc"
