/*
 * Draws the grid lines and both markers as filled black rectangles in a PDF content stream, then
 * wraps that stream into a one-page square PDF with makeContentPage.
 */
#include "projector_grid_pdf.h"

#include "mark_pdf.h"

#include <sstream>

namespace ProjectorGridPdf {

QByteArray make() {
    const double side = pageSide * 72;
    std::ostringstream content;
    // The classic locale keeps the decimal separator a dot, as PDF numbers need.
    content.imbue(std::locale::classic());
    content << std::fixed;
    content.precision(3);
    content << "0 0 0 rg\n";
    // Page inches (y down) to PDF points (y up).
    auto box = [&](double left, double top, double width, double height) {
        // Flips y: on the 12-inch page a box 1 inch from the top and 0.5 tall has its PDF bottom
        // at 864 - 108 = 756 pt.
        content << left * 72 << ' ' << side - (top + height) * 72 << ' ' << width * 72 << ' ' << height * 72
                << " re f\n";
    };
    for (int i = 1; i <= gridSide + 1; ++i) {
        // Each line is centred on its whole inch and lengthened by lineWidth so that the ends
        // cover the crossing lines and the corners close.
        box(i - lineWidth / 2, 1 - lineWidth / 2, lineWidth, gridSide + lineWidth);
        box(1 - lineWidth / 2, i - lineWidth / 2, gridSide + lineWidth, lineWidth);
    }
    for (const QRectF& marker : {largeMarker, smallMarker})
        box(marker.x(), marker.y(), marker.width(), marker.height());
    return PdfFixture::makeContentPage(side, side, content.str());
}

} // namespace ProjectorGridPdf
