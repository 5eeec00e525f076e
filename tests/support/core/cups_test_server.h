#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// Reads back what the private CUPS server (tests/support/cups/private-cups-server)
// recorded for a job, found by the id the submission returned.
namespace CupsTestServer {

// Whether with-services started the server; tests QSKIP nothing: they fail when not.
bool available();
QString server(); // CUPS_SERVER

// The id in the first "Print job N accepted by ..." console line, 0 when none.
int acceptedJobId(const QStringList& consoleLines);

struct JobRecord {
    int id = 0;
    int state = 0;     // IPP job-state: 3 pending ... 9 completed
    QString stateText; // the keyword, e.g. "completed"
    QString title;     // job-name
    std::optional<int> copies;
    // Every job attribute as text, multiple values joined with ",".
    QMap<QString, QString> attributes;

    bool has(const QString& name) const { return attributes.contains(name); }
    QString value(const QString& name) const { return attributes.value(name); }
};

// The job's attributes as the server holds them now (get-job-attributes);
// nothing when the server does not know the job.
std::optional<JobRecord> readJob(int jobId, const QString& server = {});
// Waits up to `timeoutMs` for the job to reach an end state (stopped, canceled,
// aborted or completed) and returns its record then (or the last one seen).
std::optional<JobRecord> waitForJobEnd(int jobId, int timeoutMs = 20000, const QString& server = {});

// The document as the server received it (the spool file, kept by
// PreserveJobFiles), or nothing.
std::optional<QByteArray> spooledDocument(int jobId, const QString& spoolFolder = {});
// What the sink backend of `queue` was handed for the job, once its .args file
// is there (waits up to `timeoutMs`); nothing when it never came.
std::optional<QByteArray> sinkOutput(const QString& queue, int jobId, int timeoutMs = 20000,
                                     const QString& outFolder = {});
// The sink's record of title, copies and options ("title=...", "copies=...", "options=...").
QMap<QString, QString> sinkArguments(const QString& queue, int jobId, const QString& outFolder = {});

// A private server of its own (for a test that stops it), started with
// private-cups-server. Stopped and removed when destroyed.
class OwnServer {
public:
    OwnServer();
    ~OwnServer();
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;

    bool started() const { return m_pid > 0; }
    QString server() const { return m_server; }
    QString spool() const { return m_spool; }
    QString out() const { return m_out; }
    // Stops the server and waits until its port no longer answers.
    void stop();

private:
    qint64 m_pid = 0;
    QString m_server, m_spool, m_out, m_base;
};

} // namespace CupsTestServer
