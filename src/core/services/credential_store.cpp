/*
 * Keeps secrets in the platform keychain through QtKeychain jobs, each built by makeJob and
 * awaited through run. A write that fails because no credential store exists at all turns the
 * process-wide session state on, and from then on read, write and remove use its in-memory table
 * instead of the keychain. Reads report keychain failures as a diagnostic line and an empty
 * result, while writes and removes throw AppError. Jobs take the current service name when they
 * are made.
 */
#include "credential_store.h"

#include "utils/app_error.h"
#include "utils/app_info.h"
#include "utils/diagnostics.h"

#include <QHash>
#include <QtGlobal>

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QFileInfo>
#include <QUuid>
#endif

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <memory>
#include <utility>

namespace CredentialStore {
namespace {

// The deleter of the job pointers: the job is handed to deleteLater, so the event loop destroys it
// after the coroutine has let go of it rather than at once.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// Auto-delete is off because the unique_ptr owns the job and the caller still reads error() and
// textData() after finished. The insecure fallback is off so a missing store is never replaced by
// plain storage.
template <typename JobType> std::unique_ptr<JobType, DeleteLater> makeJob(const QString& key) {
    std::unique_ptr<JobType, DeleteLater> job(new JobType(serviceName()));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Awaits the end of a job that has been set up, then starts it.
QCoro::Task<> run(QKeychain::Job* job) {
    // The finished signal is subscribed before start(), so a job that finishes at once is not
    // missed.
    auto finished = qCoro(job, &QKeychain::Job::finished);
    job->start();
    co_await std::move(finished);
}

// Returned by reference so that setServiceName can replace the name for every job made afterwards.
QString& currentServiceName() {
    static QString name = QString::fromLatin1(AppInfo::applicationName);
    return name;
}

// The values of a session without any credential store.
struct SessionValues {
    // Set only by a write that finds no store and never cleared here, so the process stays in
    // memory mode until it ends.
    bool active = false;
    // Raised together with active and cleared by takeSessionOnlyNotice, so the notice is given
    // once.
    bool noticePending = false;
    QHash<QString, QString> values;
};
SessionValues& session() {
    static SessionValues values;
    return values;
}

// Whether a failed job failed for want of any credential store, as opposed to
// a store that is there and refused (locked, denied, broken). On macOS and
// Windows the store is part of the system: only a missing backend counts.
bool noCredentialStore(const QKeychain::Job& job) {
    if (job.error() == QKeychain::NoBackendAvailable)
        return true;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // On Linux only the generic OtherError is probed further; any other code means a store that is
    // there and answered.
    if (job.error() != QKeychain::OtherError)
        return false;
    // The session bus libsecret would use; never one that would have to be
    // launched first (an empty address means none).
    QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    // With no address, the per-user bus socket under XDG_RUNTIME_DIR is tried. A variable that is
    // set but empty, no runtime directory, or no socket file counts as no bus and so no store.
    if (address.isEmpty()) {
        const QString runtimeBus = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus");
        if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS") ||
            qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") || !QFileInfo(runtimeBus).exists())
            return true;
        address = QStringLiteral("unix:path=") + runtimeBus;
    }
    // Each probe uses a connection name of its own, so that disconnectFromBus releases exactly
    // this connection.
    const QString name =
        QStringLiteral("tavrel-keychain-probe-") + QUuid::createUuid().toString(QUuid::Id128);
    // Starts as missing, so a bus that cannot be reached counts as no store.
    bool missing = true;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, name);
        if (bus.isConnected()) {
            const QString secrets = QStringLiteral("org.freedesktop.secrets");
            const QDBusReply<bool> owned = bus.interface()->isServiceRegistered(secrets);
            const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
            // The Secret Service counts as present when it is registered now or can be activated
            // on demand; an invalid reply counts as absent.
            missing = !(owned.isValid() && owned.value()) &&
                      !(activatable.isValid() && activatable.value().contains(secrets));
        }
    }
    // Runs after the connection object has left scope, whether or not it connected, so the named
    // connection is released every time.
    QDBusConnection::disconnectFromBus(name);
    return missing;
#else
    // Here only NoBackendAvailable, handled above, counts as no store.
    return false;
#endif
}

} // namespace

QString serviceName() {
    return currentServiceName();
}

void setServiceName(const QString& name) {
    currentServiceName() = name;
}

bool sessionOnly() {
    return session().active;
}

// std::exchange hands back the old flag and clears it: true once after the switch to memory, false
// on every later call.
bool takeSessionOnlyNotice() {
    return std::exchange(session().noticePending, false);
}

QCoro::Task<std::optional<QString>> read(QString key) {
    if (session().active) {
        const auto found = session().values.constFind(key);
        co_return found == session().values.cend() ? std::nullopt : std::optional<QString>(*found);
    }
    auto job = makeJob<QKeychain::ReadPasswordJob>(key);
    co_await run(job.get());
    if (job->error() == QKeychain::NoError)
        co_return job->textData();
    // A missing entry is a normal empty result; only other failures are logged, and they too read
    // as nothing.
    if (job->error() != QKeychain::EntryNotFound)
        Diagnostics::write(
            QStringLiteral("The system keychain could not be read (%1): %2").arg(key, job->errorString()));
    co_return std::nullopt;
}

QCoro::Task<> write(QString key, QString value) {
    if (session().active) {
        session().values.insert(key, value);
        co_return;
    }
    auto job = makeJob<QKeychain::WritePasswordJob>(key);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() == QKeychain::NoError)
        co_return;
    // On the switch only this value moves to memory; entries already in the keychain are not
    // carried over, so later reads see only what was written since.
    if (noCredentialStore(*job)) {
        Diagnostics::write(
            QStringLiteral("No system keychain (%1): the sign-in is kept for this session only")
                .arg(job->errorString()));
        session().active = true;
        session().noticePending = true;
        session().values.insert(key, value);
        co_return;
    }
    throw AppError(
        QStringLiteral("The system keychain could not store \"%1\": %2").arg(key, job->errorString()));
}

QCoro::Task<> remove(QString key) {
    if (session().active) {
        session().values.remove(key);
        co_return;
    }
    auto job = makeJob<QKeychain::DeletePasswordJob>(key);
    co_await run(job.get());
    // A missing entry counts as removed.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw AppError(
            QStringLiteral("The system keychain could not remove \"%1\": %2").arg(key, job->errorString()));
}

} // namespace CredentialStore
