#pragma once

#include <QSizeF>
#include <QString>

// Measures the sandbox shop's sample pages (tools/sandbox/sample_documents.cpp)
// on a print: each carries a frame stroked half an inch in from every edge and
// inch ticks along its top and left edges. The frame tells the page's size and
// place, the ticks which corner is its top-left.
namespace PdfFixture {

// Checks page `page` (1-based) of the file as a whole sample page of `size`
// points (as displayed) printed at true size, upright, on a sheet of that
// size: the frame's sides half an inch from every edge within 0.2 mm at 600
// dpi, nothing else on the lines measured, and the ticks along the left edge
// and not the right. Renders only thin strips of the page. Returns what is
// wrong, or an empty text.
QString checkSamplePage(const QString& pdfPath, int page, const QSizeF& size);

} // namespace PdfFixture
