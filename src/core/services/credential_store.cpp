#include "credential_store.h"

#include "utils/app_error.h"
#include "utils/app_info.h"
#include "utils/diagnostics.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <memory>

namespace CredentialStore {
namespace {

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

template <typename JobType> std::unique_ptr<JobType, DeleteLater> makeJob(const QString& key) {
    std::unique_ptr<JobType, DeleteLater> job(new JobType(serviceName()));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Awaits the end of a job that has been set up, then starts it.
QCoro::Task<> run(QKeychain::Job* job) {
    auto finished = qCoro(job, &QKeychain::Job::finished);
    job->start();
    co_await std::move(finished);
}

} // namespace

namespace {
QString& currentServiceName() {
    static QString name = QString::fromLatin1(AppInfo::applicationName);
    return name;
}
} // namespace

QString serviceName() {
    return currentServiceName();
}

void setServiceName(const QString& name) {
    currentServiceName() = name;
}

QCoro::Task<std::optional<QString>> read(QString key) {
    auto job = makeJob<QKeychain::ReadPasswordJob>(key);
    co_await run(job.get());
    if (job->error() == QKeychain::NoError)
        co_return job->textData();
    if (job->error() != QKeychain::EntryNotFound)
        Diagnostics::write(
            QStringLiteral("The system keychain could not be read (%1): %2").arg(key, job->errorString()));
    co_return std::nullopt;
}

QCoro::Task<> write(QString key, QString value) {
    auto job = makeJob<QKeychain::WritePasswordJob>(key);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        throw AppError(
            QStringLiteral("The system keychain could not store \"%1\": %2").arg(key, job->errorString()));
}

QCoro::Task<> remove(QString key) {
    auto job = makeJob<QKeychain::DeletePasswordJob>(key);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw AppError(
            QStringLiteral("The system keychain could not remove \"%1\": %2").arg(key, job->errorString()));
}

} // namespace CredentialStore
