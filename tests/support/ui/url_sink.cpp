/*
 * Registers this object's open slot as its scheme's URL handler until destruction.
 */
#include "url_sink.h"

#include <QDesktopServices>

namespace TestSupport {

UrlSink::UrlSink(const QString& scheme) : m_scheme(scheme) {
    QDesktopServices::setUrlHandler(scheme, this, "open");
}

UrlSink::~UrlSink() {
    QDesktopServices::unsetUrlHandler(m_scheme);
}

} // namespace TestSupport
