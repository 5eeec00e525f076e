/*
 * Reads back what the private CUPS server named by CUPS_SERVER and its sink backend recorded.
 * readJob asks the server over IPP for one job's attributes, and waitForJobEnd polls it until the
 * job reaches an end state. spooledDocument, sinkOutput and sinkArguments read files from folders
 * passed in, or from environment variables when none is given. OwnServer runs the
 * private-cups-server script, reads the KEY=VALUE file it writes, and later signals that process
 * and removes its base folder. acceptedJobId takes a job id from captured console lines.
 */
#include "cups_test_server.h"

#include <QRegularExpression>

#include "test_environment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cups/cups.h>

#include <csignal>
#include <memory>

namespace CupsTestServer {
namespace {

// An empty argument falls back to the environment variable, so callers pass {} to use the shared
// server.
QString envOr(const char* name, const QString& given) {
    return given.isEmpty() ? qEnvironmentVariable(name) : given;
}

// Text longer than the 8192-byte buffer is cut off by ippAttributeString.
QString attributeText(ipp_attribute_t* attribute) {
    char buffer[8192];
    ippAttributeString(attribute, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

} // namespace

// Both the server address and the sink's output folder must be set.
bool available() {
    return !qEnvironmentVariableIsEmpty("CUPS_SERVER") && !qEnvironmentVariableIsEmpty("TAVREL_CUPS_OUT");
}

QString server() {
    return qEnvironmentVariable("CUPS_SERVER");
}

std::optional<JobRecord> readJob(int jobId, const QString& serverName) {
    const QString address = envOr("CUPS_SERVER", serverName);
    // The address is split at its last colon, e.g. "localhost:8631" gives host "localhost" and
    // port 8631.
    const int colon = address.lastIndexOf(QLatin1Char(':'));
    const QByteArray host = address.left(colon).toUtf8();
    const int port = address.mid(colon + 1).toInt();
    // Connects unencrypted and blocking, giving up after 5000 ms; no connection means no record.
    http_t* http =
        httpConnect2(host.constData(), port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    if (!http)
        return std::nullopt;
    // The connection is closed on every return path below.
    std::unique_ptr<http_t, void (*)(http_t*)> connection(http, httpClose);
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const QByteArray uri = QStringLiteral("ipp://%1/jobs/%2").arg(address).arg(jobId).toUtf8();
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "all");
    // cupsDoRequest takes and frees the request, so only the response needs deleting.
    ipp_t* response = cupsDoRequest(http, request, "/");
    if (!response)
        return std::nullopt;
    std::unique_ptr<ipp_t, void (*)(ipp_t*)> owned(response, ippDelete);
    // Any status above the successful range, such as not-found for an unknown job, gives no
    // record.
    if (ippGetStatusCode(response) > IPP_STATUS_OK_EVENTS_COMPLETE)
        return std::nullopt;
    JobRecord record;
    record.id = jobId;
    // Only named attributes in the job group are kept; operation attributes such as the charset
    // are skipped.
    for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
        if (!ippGetName(a) || ippGetGroupTag(a) != IPP_TAG_JOB)
            continue;
        record.attributes.insert(QString::fromUtf8(ippGetName(a)), attributeText(a));
    }
    // state stays 0 when the response carries no job-state.
    if (ipp_attribute_t* a = ippFindAttribute(response, "job-state", IPP_TAG_ENUM)) {
        record.state = ippGetInteger(a, 0);
        record.stateText = QString::fromUtf8(ippEnumString("job-state", record.state));
    }
    // title is empty when the server sent no job-name.
    record.title = record.value(QStringLiteral("job-name"));
    if (ipp_attribute_t* a = ippFindAttribute(response, "copies", IPP_TAG_INTEGER))
        record.copies = ippGetInteger(a, 0);
    return record;
}

// Polls every 50 ms, and the do-while reads at least once even with a zero timeout. Stopped (6)
// and the higher codes canceled, aborted and completed end the wait; pending and processing keep
// it going. On timeout the last read is returned, which may be nothing.
std::optional<JobRecord> waitForJobEnd(int jobId, int timeoutMs, const QString& serverName) {
    QDeadlineTimer deadline(timeoutMs);
    std::optional<JobRecord> record;
    do {
        record = readJob(jobId, serverName);
        if (record && record->state >= IPP_JSTATE_STOPPED)
            return record;
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return record;
}

std::optional<QByteArray> spooledDocument(int jobId, const QString& spoolFolder) {
    const QString spool = envOr("TAVREL_CUPS_SPOOL", spoolFolder);
    // Spool files are named d plus the zero-padded five-digit id and document number, e.g. job 42
    // gives d00042-001.
    QFile file(QDir(spool).filePath(QStringLiteral("d%1-001").arg(jobId, 5, 10, QLatin1Char('0'))));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

std::optional<QByteArray> sinkOutput(const QString& queue, int jobId, int timeoutMs,
                                     const QString& outFolder) {
    const QDir out(envOr("TAVREL_CUPS_OUT", outFolder));
    const QString stem = QStringLiteral("%1-%2").arg(queue).arg(jobId);
    QDeadlineTimer deadline(timeoutMs);
    // The .data file is only read once the .args file exists; the check repeats every 50 ms until
    // the deadline.
    while (!QFile::exists(out.filePath(stem + QStringLiteral(".args")))) {
        if (deadline.hasExpired())
            return std::nullopt;
        QThread::msleep(50);
    }
    QFile file(out.filePath(stem + QStringLiteral(".data")));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// A missing file gives an empty map. Each line splits at its first '='; lines without one, or
// starting with one, are dropped, and a repeated key keeps its last value.
QMap<QString, QString> sinkArguments(const QString& queue, int jobId, const QString& outFolder) {
    QMap<QString, QString> values;
    QFile file(QDir(envOr("TAVREL_CUPS_OUT", outFolder))
                   .filePath(QStringLiteral("%1-%2.args").arg(queue).arg(jobId)));
    if (!file.open(QIODevice::ReadOnly))
        return values;
    for (const QString& line :
         QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            values.insert(line.left(eq), line.mid(eq + 1));
    }
    return values;
}

OwnServer::OwnServer() {
    // The temporary folder holding the env file is deleted when the constructor returns. A failing
    // script or unreadable file leaves m_pid at 0, so started() is false.
    QTemporaryDir dir;
    const QString envFile = dir.filePath(QStringLiteral("cups.env"));
    const QString script = TestSupport::testSourceDir() + QStringLiteral("/support/cups/private-cups-server");
    if (QProcess::execute(script, {envFile}) != 0)
        return;
    QFile file(envFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QMap<QString, QString> values;
    for (const QString& line :
         QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            values.insert(line.left(eq), line.mid(eq + 1));
    }
    m_server = values.value(QStringLiteral("CUPS_SERVER"));
    m_spool = values.value(QStringLiteral("TAVREL_CUPS_SPOOL"));
    m_out = values.value(QStringLiteral("TAVREL_CUPS_OUT"));
    m_base = values.value(QStringLiteral("TAVREL_CUPS_BASE"));
    // A missing or non-numeric pid reads as 0.
    m_pid = values.value(QStringLiteral("TAVREL_CUPS_PID")).toLongLong();
}

void OwnServer::stop() {
    // Nothing is done when the server never started or was already stopped.
    if (m_pid <= 0)
        return;
    ::kill(static_cast<pid_t>(m_pid), SIGTERM);
    // Not our child: it may linger as a zombie, which counts as stopped.
    auto running = [pid = m_pid] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = stat.readAll();
        const int close = text.lastIndexOf(')');
        return close > 0 && text.mid(close + 2, 1) != "Z";
    };
    // Waits at most 5000 ms. m_pid is cleared even if the process still runs then, so a second
    // stop does nothing.
    QDeadlineTimer deadline(5000);
    while (running() && !deadline.hasExpired())
        QThread::msleep(20);
    m_pid = 0;
}

OwnServer::~OwnServer() {
    stop();
    // The base folder is removed only after stop() has signalled the server.
    if (!m_base.isEmpty())
        QDir(m_base).removeRecursively();
}

int acceptedJobId(const QStringList& consoleLines) {
    // Anchored at line start; the first matching line wins.
    static const QRegularExpression pattern(QStringLiteral("^Print job (\\d+) accepted by "));
    for (const QString& line : consoleLines) {
        const QRegularExpressionMatch match = pattern.match(line);
        if (match.hasMatch())
            return match.captured(1).toInt();
    }
    return 0;
}

} // namespace CupsTestServer
