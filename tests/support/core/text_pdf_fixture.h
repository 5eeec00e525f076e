#pragma once

#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QStringList>

// PDFs whose pages carry real text (Helvetica), for finding words and for
// telling pages apart on screen. Page i shows the lines of pageLines[i] from
// its top-left corner downwards.
namespace TextPdfFixture {

// Only printable ASCII goes into the text; anything else becomes '?'.
QByteArray makePdf(const QList<QStringList>& pageLines, QSizeF pageSize = {612, 792});

// `pageCount` pages each reading "Page N", plus `word` on the given 1-based pages.
QByteArray makeNumberedPdf(int pageCount, const QString& word = {}, const QList<int>& wordPages = {});

} // namespace TextPdfFixture
