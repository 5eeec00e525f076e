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
// origin, rotation still declared), scaled about the displayed top-left corner.
QPDFMatrix correctedPlacement(const PageGeometry& geometry, const ScaleCorrection& correction) {
    const bool upright = geometry.displayedWidth() <= geometry.displayedHeight();
    const double sx = upright ? correction.across : correction.along;
    const double sy = upright ? correction.along : correction.across;
    const double top = geometry.displayedHeight();
    // In the displayed page's space (origin bottom-left, y up): x' = sx x,
    // y' = top - sy (top - y), so the top-left corner stays where it is.
    const QPDFMatrix scale(sx, 0, 0, sy, 0, top * (1.0 - sy));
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
