#pragma once

#include "page_geometry.h"
#include "pdf_document.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <functional>
#include <string>

// The selected-pages document, built without Qt: tavrel-pdf builds it on its
// own, the application through selected_pages.h.
namespace PdfEngine {

// The most pages one selection takes: the page-range print and tavrel-pdf pages.
inline constexpr int maxSelectedPages = 10;

// The console line written before the document is built.
std::string selectedPagesLine(int fromPage, int toPage);

// Whether a page fits none of the papers in either orientation (larger than
// SuperB): it cannot print whole anywhere, and becomes an empty page of its size.
bool isOversize(const PageGeometry& geometry);

// The page drawn on the empty pages that stand in for oversize ones; asked for
// on the first of them only, since most ranges have none.
class BlankPageSource {
public:
    virtual ~BlankPageSource() = default;
    // The page, or none when it cannot be had (the oversize page is then copied as it is).
    virtual const QPDFPageObjectHelper* page() = 0;
    // Its geometry, once page() has given it.
    virtual const PageGeometry& geometry() const = 0;
};

// Builds the document of source pages fromPage..toPage (1-based, both
// included; pages after the source's last are skipped), each copied one to
// one at its own size and rotation, an oversize page becoming an empty page of
// its size with the blank page in its top-left corner; a range with no page
// gives one empty 595 x 842 page so that the result is a valid PDF. Hands it
// to `save` while what it copies from is still open. Throws PdfFailure, also
// when fromPage < 1; what `save` throws passes through as it is.
void selectPages(PdfDocument& source, int fromPage, int toPage, BlankPageSource& blank,
                 const std::function<void(QPDF& result)>& save);

} // namespace PdfEngine
