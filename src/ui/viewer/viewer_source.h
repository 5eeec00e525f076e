#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QPdfDocument;

// What the viewer shows: a file on disk, or a document built in memory (the
// chosen layers). Qt PDF serialises all its calls under one lock and a
// document must not be used from two threads, so every thread that reads
// pages opens its own document from this source and the UI thread opens none.
class ViewerSource {
public:
    static std::shared_ptr<const ViewerSource> file(QString path);
    static std::shared_ptr<const ViewerSource> memory(QByteArray bytes);
    // A file written for the viewer alone (the chosen layers): removed when
    // the last reader lets go of the source.
    static std::shared_ptr<const ViewerSource> temporaryFile(QString path);
    ~ViewerSource();

    const QString& path() const { return m_path; }
    const QByteArray& bytes() const { return m_bytes; }

    // A document of this source opened on the calling thread, which owns it.
    class Opened;
    std::unique_ptr<Opened> open() const;

    // The document of `source` kept for the calling thread, opened on first
    // use and replaced when another source is asked for; null when Qt PDF
    // cannot read it. Lives until release() on the same thread or its exit.
    static QPdfDocument* documentOnThisThread(const std::shared_ptr<const ViewerSource>& source);
    // Closes the calling thread's document if it is `source`'s (any when null).
    static void releaseOnThisThread(const ViewerSource* source = nullptr);

private:
    QString m_path;
    QByteArray m_bytes;
    bool m_ownsFile = false;
};

class ViewerSource::Opened {
public:
    Opened();
    ~Opened();
    QPdfDocument* document() const { return m_document.get(); }
    // True when Qt PDF read the document and it has at least one page.
    bool isReady() const;

private:
    friend class ViewerSource;
    std::unique_ptr<class QBuffer> m_buffer; // what the document reads from memory
    std::unique_ptr<QPdfDocument> m_document;
};
