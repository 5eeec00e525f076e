#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

// One page of a PDF as four renderers draw it: Qt PDF (PDFium, the viewer),
// poppler (pdftoppm), Ghostscript as CUPS chains use it (-dPrinted) and MuPDF.
// Layers are where they disagree, so tests of layers ask all four.
namespace LayerRenderers {

QStringList names(); // "Qt PDF", "pdftoppm", "Ghostscript", "mutool"

// Page `page` (1-based) at `dpi`, on white; a null image (and `error` set) when the renderer fails.
QImage render(const QString& renderer, const QString& pdfPath, int page, int dpi, QString* error);

// The largest difference of mean grey between corresponding `cell` x `cell`
// regions of two renders of the same size (the region of `b`'s size from the
// top left of `a`); `where` names that region, in pixels from the top left.
int largestDifference(const QImage& a, const QImage& b, int cell, QString* where);

} // namespace LayerRenderers
