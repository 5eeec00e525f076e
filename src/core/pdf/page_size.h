#pragma once

#include "models/page_info.h"
#include "opened_pdf.h"

#include <QString>

namespace PdfEngine {

// A page's size as stored: the crop box (else the media box) in points (its
// /UserUnit applied), before
// the page's rotation, and that rotation (0, 90, 180 or 270).
struct PageSize {
    double width = 0.0;
    double height = 0.0;
    int rotation = 0;
};

int pageCount(const QString& file);
PageSize pageSize(OpenedPdf& pdf, int pageIndex);

// The page's size in inches as a reader sees it: for a page that declares a
// rotation of 90 or 270 degrees width and height are exchanged, so that a
// selection measured on screen covers the same region when it is cut out.
PageInfo pageInfo(OpenedPdf& pdf, int pageIndex);
// pageInfo of the file's first page.
PageInfo getPdfInfo(const QString& file);

} // namespace PdfEngine
