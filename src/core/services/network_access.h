#pragma once

#include <QUrl>

class QNetworkAccessManager;
class QNetworkDiskCache;

// The one network access manager of the process. It is created on first use as
// a child of the application object, so it outlives every screen and every
// awaited reply (a reply whose manager dies never resumes its coroutine).
namespace NetworkAccess {

QNetworkAccessManager* manager();

// The manager's disk cache (the covers folder of the user's cache directory).
// It keeps only answers to addresses registered with keepInCache(): the
// service's answers, which carry signed addresses and the customer's data,
// never reach the disk.
QNetworkDiskCache* cache();
void keepInCache(const QUrl& url);
void stopKeeping(const QUrl& url);

} // namespace NetworkAccess
