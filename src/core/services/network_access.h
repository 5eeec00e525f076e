#pragma once

class QNetworkAccessManager;

// The one network access manager of the process. It is created on first use as
// a child of the application object, so it outlives every screen and every
// awaited reply (a reply whose manager dies never resumes its coroutine). It
// has no disk cache: the service's answers carry signed addresses and the
// customer's data and never reach the disk (covers have a cache of their own,
// see CoverLoader).
namespace NetworkAccess {

QNetworkAccessManager* manager();

} // namespace NetworkAccess
