#pragma once

#include <QByteArray>
#include <QString>

#include <qpdf/QPDF.hh>

// Writes the bytes to `path` through a temporary file renamed into place, so
// that a reader never sees a partial file. Throws PdfError on failure.
void writeFileAtomically(const QString& path, const QByteArray& bytes);
// Writes the document to `path` in the same way, as QPDF writes it (never the
// whole file in memory). Throws PdfError on failure.
void writePdfAtomically(const QString& path, QPDF& pdf);

// Writes the bytes to a new file prefix + N + ".pdf" in `folder` (created when
// missing), N being the current time in milliseconds since the Unix epoch, and
// returns its path. Never replaces a file: when the name is taken (two files
// in the same millisecond) N moves on to the next free millisecond.
QString writeTimestampedPdf(const QString& folder, const QString& prefix, const QByteArray& bytes);
