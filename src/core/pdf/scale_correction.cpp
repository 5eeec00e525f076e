#include "scale_correction.h"

#include "opened_pdf.h"
#include "optional_content.h"
#include "page_drawing.h"
#include "page_geometry.h"
#include "pdf_error.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cmath>

bool ScaleCorrection::isValid() const {
    const auto sane = [](double f) { return std::isfinite(f) && f >= 0.5 && f <= 2.0; };
    return sane(across) && sane(along);
}

namespace PdfEngine {
namespace {

QPDFMatrix inverse(const QPDFMatrix& m) {
    const double det = m.a * m.d - m.b * m.c;
    return QPDFMatrix(m.d / det, -m.b / det, -m.c / det, m.a / det, (m.c * m.f - m.d * m.e) / det,
                      (m.b * m.e - m.a * m.f) / det);
}

// From the page's user space to the new page's space (its box moved to the
// origin, rotation still declared), scaled about the corner of the displayed
// page that lands on the sheet's top-left corner.
QPDFMatrix correctedPlacement(const PageGeometry& geometry, const ScaleCorrection& correction) {
    const double width = geometry.displayedWidth();
    const double height = geometry.displayedHeight();
    // A page wider than high is turned a quarter turn counter-clockwise onto
    // the upright sheet (as CUPS does): its top-right corner is the sheet's
    // top-left, and its width runs along the feed.
    const bool upright = width <= height;
    const double sx = upright ? correction.across : correction.along;
    const double sy = upright ? correction.along : correction.across;
    const double originX = upright ? 0.0 : width;
    // In the displayed page's space (origin bottom-left, y up), about (originX, height).
    const QPDFMatrix scale(sx, 0, 0, sy, originX * (1.0 - sx), height * (1.0 - sy));
    const QPDFMatrix toDisplayed = geometry.toDisplayed();
    QPDFMatrix placement = geometry.boxToOrigin();
    placement.concat(inverse(toDisplayed));
    placement.concat(scale);
    placement.concat(toDisplayed);
    return placement;
}

} // namespace

QByteArray applyScaleCorrection(const QByteArray& pdf, const ScaleCorrection& correction) {
    if (!correction.isValid())
        throw PdfError(
            QStringLiteral("Invalid scale correction %1 x %2").arg(correction.across).arg(correction.along));
    if (correction.isIdentity())
        return pdf;
    OpenedPdf source = OpenedPdf::fromBytes(pdf, QStringLiteral("the print document"));
    return withPdfErrors([&] {
        auto target = newEmptyPdf();
        ForeignCopier copier(*target);
        carryOptionalContent(source.qpdf(), copier);
        const int count = source.pageCount();
        for (int i = 0; i < count; ++i) {
            QPDFPageObjectHelper page = source.page(i);
            const PageGeometry geometry = PageGeometry::of(page);
            QPDFObjectHandle pageTemplate = makePageTemplate(page, geometry, copier);
            addPageWithTemplate(*target, geometry.width(), geometry.height(), geometry.rotation(),
                                pageTemplate, correctedPlacement(geometry, correction));
        }
        return savePdfToBytes(*target);
    });
}

} // namespace PdfEngine
