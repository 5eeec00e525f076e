/*
 * Builds sources from a path, a temporary path or bytes, and opens a QPdfDocument from them. Each
 * thread keeps at most one open document: documentOnThisThread opens it on first request and
 * replaces it when another source is asked for, and releaseOnThisThread drops it. A temporary
 * file's source removes the file when it is destroyed.
 */
#include "viewer_source.h"

#include <QBuffer>
#include <QFile>
#include <QPdfDocument>

std::shared_ptr<const ViewerSource> ViewerSource::file(QString path) {
    auto source = std::make_shared<ViewerSource>();
    source->m_path = std::move(path);
    return source;
}

std::shared_ptr<const ViewerSource> ViewerSource::temporaryFile(QString path) {
    auto source = std::make_shared<ViewerSource>();
    source->m_path = std::move(path);
    source->m_ownsFile = true;
    return source;
}

ViewerSource::~ViewerSource() {
    if (m_ownsFile)
        QFile::remove(m_path);
}

std::shared_ptr<const ViewerSource> ViewerSource::memory(QByteArray bytes) {
    auto source = std::make_shared<ViewerSource>();
    source->m_bytes = std::move(bytes);
    return source;
}

ViewerSource::Opened::Opened() = default;

ViewerSource::Opened::~Opened() {
    // The document reads from the buffer until it is gone.
    m_document.reset();
    m_buffer.reset();
}

bool ViewerSource::Opened::isReady() const {
    // A document with no pages counts as not ready.
    return m_document && m_document->status() == QPdfDocument::Status::Ready && m_document->pageCount() > 0;
}

std::unique_ptr<ViewerSource::Opened> ViewerSource::open() const {
    auto opened = std::make_unique<Opened>();
    opened->m_document = std::make_unique<QPdfDocument>();
    // Non-empty bytes take precedence over the path.
    if (!m_bytes.isEmpty()) {
        opened->m_buffer = std::make_unique<QBuffer>();
        opened->m_buffer->setData(m_bytes);
        opened->m_buffer->open(QIODevice::ReadOnly);
        opened->m_document->load(opened->m_buffer.get());
    } else {
        opened->m_document->load(m_path);
    }
    return opened;
}

namespace {

struct ThreadDocument {
    std::shared_ptr<const ViewerSource> source;
    std::unique_ptr<ViewerSource::Opened> opened;
};

ThreadDocument& threadDocument() {
    // Each thread has its own slot, destroyed when the thread exits.
    thread_local ThreadDocument current;
    return current;
}

} // namespace

QPdfDocument* ViewerSource::documentOnThisThread(const std::shared_ptr<const ViewerSource>& source) {
    ThreadDocument& current = threadDocument();
    // Sources are compared by pointer, so asking again for the same source reuses its document.
    if (current.source != source) {
        // The old document is closed before the new one is opened.
        current.opened.reset();
        current.source = source;
        if (source)
            current.opened = source->open();
    }
    // An unreadable source stays recorded, so asking for it again returns null without opening it
    // again.
    return current.opened && current.opened->isReady() ? current.opened->document() : nullptr;
}

void ViewerSource::releaseOnThisThread(const ViewerSource* source) {
    ThreadDocument& current = threadDocument();
    // A null source releases whatever this thread holds; otherwise only a matching one is
    // released.
    if (source && current.source.get() != source)
        return;
    current.opened.reset();
    current.source.reset();
}
