#include "network_access.h"

#include "library/path_utils.h"

#include <QCoreApplication>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QPointer>
#include <QStandardPaths>

namespace NetworkAccess {
namespace {

// Stores an answer only when its address was registered.
class SelectiveDiskCache : public QNetworkDiskCache {
public:
    using QNetworkDiskCache::QNetworkDiskCache;

    QHash<QUrl, int> kept; // address -> requests under way

    QIODevice* prepare(const QNetworkCacheMetaData& metaData) override {
        if (!kept.contains(metaData.url()))
            return nullptr;
        return QNetworkDiskCache::prepare(metaData);
    }
};

QPointer<QNetworkAccessManager> instance;
QPointer<SelectiveDiskCache> diskCache;

} // namespace

QNetworkAccessManager* manager() {
    if (!instance) {
        instance = new QNetworkAccessManager(QCoreApplication::instance());
        diskCache = new SelectiveDiskCache(instance);
        // Made once: a test's temporary home later on does not move it.
        diskCache->setCacheDirectory(buildFilePath(
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation), QStringLiteral("covers")));
        instance->setCache(diskCache);
    }
    return instance;
}

QNetworkDiskCache* cache() {
    manager();
    return diskCache;
}

void keepInCache(const QUrl& url) {
    manager();
    ++diskCache->kept[url];
}

void stopKeeping(const QUrl& url) {
    if (!diskCache)
        return;
    const auto found = diskCache->kept.find(url);
    if (found != diskCache->kept.end() && --found.value() <= 0)
        diskCache->kept.erase(found);
}

} // namespace NetworkAccess
