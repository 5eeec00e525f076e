/*
 * Builds the projector check sheet as a one-page PDF. The drawing is first composed as a content
 * stream in a Canvas, which takes inches measured from the rectangle's top-left corner with y
 * growing downwards and turns them into PDF points. The stream is then placed on a page with
 * Helvetica and Helvetica-Bold as F1 and F2, and saved to bytes. The drawing order gives the
 * layering: the grey grid and labels first, then the black rectangle, corner crosses, rings and
 * numbers, then the title and the size.
 */
#include "projection_check_sheet.h"

#include "content_operands.h"
#include "opened_pdf.h"
#include "page_drawing.h"
#include "pdf_error.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace ProjectionCheckSheet {
namespace {

constexpr double pointsPerInch = 72.0;
// Helvetica's digits are 0.556 em wide; the texts are mostly digits.
constexpr double averageEm = 0.556;

QString lengthText(double value) {
    // Up to 15 significant digits with no trailing zeros, so 24 prints as "24" and 0.1 stays
    // "0.1".
    return QString::number(value, 'g', 15);
}

// Draws in inches from the rectangle's mark 1, y downwards.
class Canvas {
public:
    explicit Canvas(double pageHeightInches) : m_pageHeight(pageHeightInches) {}

    void lineWidth(double points) { m_out += pdfCoordinate(points) + " w\n"; }
    // Sets both the stroke (G) and the fill (g) grey, so lines and text share one level: 0 is
    // black, 1 is white.
    void gray(double level) { m_out += pdfCoordinate(level) + " G " + pdfCoordinate(level) + " g\n"; }
    void line(double x1, double y1, double x2, double y2) {
        m_out += pdfCoordinate(x(x1)) + ' ' + pdfCoordinate(y(y1)) + " m " + pdfCoordinate(x(x2)) + ' ' +
                 pdfCoordinate(y(y2)) + " l S\n";
    }
    void rectangle(double width, double height) {
        // PDF's re takes the lower-left corner and a positive height, and y(height) is the
        // rectangle's bottom edge because y runs downwards here.
        m_out += pdfCoordinate(x(0)) + ' ' + pdfCoordinate(y(height)) + ' ' +
                 pdfCoordinate(width * pointsPerInch) + ' ' + pdfCoordinate(height * pointsPerInch) +
                 " re S\n";
    }
    // A circle by four Bézier quarters.
    void circle(double cx, double cy, double radius) {
        // The usual Bézier control distance for a quarter circle, as a fraction of the radius.
        const double k = 0.5522847498 * radius;
        // Starts at the rightmost point. Each row holds two control points and an end point, and
        // the last row ends where the path began.
        m_out += pdfCoordinate(x(cx + radius)) + ' ' + pdfCoordinate(y(cy)) + " m\n";
        const double pts[4][6] = {
            {cx + radius, cy - k, cx + k, cy - radius, cx, cy - radius},
            {cx - k, cy - radius, cx - radius, cy - k, cx - radius, cy},
            {cx - radius, cy + k, cx - k, cy + radius, cx, cy + radius},
            {cx + k, cy + radius, cx + radius, cy + k, cx + radius, cy},
        };
        for (const auto& p : pts)
            m_out += pdfCoordinate(x(p[0])) + ' ' + pdfCoordinate(y(p[1])) + ' ' + pdfCoordinate(x(p[2])) +
                     ' ' + pdfCoordinate(y(p[3])) + ' ' + pdfCoordinate(x(p[4])) + ' ' +
                     pdfCoordinate(y(p[5])) + " c\n";
        m_out += "S\n";
    }
    void text(const char* font, double left, double baseline, double sizePoints, const QString& content) {
        // Td inside a fresh BT places the baseline start at (left, baseline). The content reaches
        // pdfLatin1Text as UTF-16.
        m_out += std::string("BT /") + font + ' ' + pdfCoordinate(sizePoints) + " Tf " +
                 pdfCoordinate(x(left)) + ' ' + pdfCoordinate(y(baseline)) + " Td " +
                 pdfLatin1Text(content.toStdU16String()) + " Tj ET\n";
    }
    const std::string& content() const { return m_out; }

private:
    // Example: with the 0.5 in margin, x(0) is 36 points. On a 19 in high page (an 18 in
    // rectangle), y(0) = (19 - 0.5) * 72 = 1332 points, the rectangle's top edge.
    double x(double inches) const { return (inches + marginInches) * pointsPerInch; }
    double y(double inches) const { return (m_pageHeight - marginInches - inches) * pointsPerInch; }

    double m_pageHeight;
    std::string m_out;
};

// A font size at most `preferred` points at which `text` is at most `width` inches wide.
double fittingSize(const QString& text, double width, double preferred) {
    // Estimates the width as characters × average em × size. Example: 10 characters at 8 pt is 10
    // * 0.556 * 8 / 72 ≈ 0.62 in; for a width of 0.5 the size becomes 8 * 0.5 / 0.62 ≈ 6.47. Never
    // below 3 points, even when the text then runs wider than `width`.
    const double natural = text.size() * averageEm * preferred / pointsPerInch;
    return natural <= width ? preferred : std::max(3.0, preferred * width / natural);
}

} // namespace

QString sizeText(double widthInches, double heightInches) {
    return QStringLiteral("%1 x %2 in (%3 x %4 cm)")
        .arg(lengthText(widthInches), lengthText(heightInches), QString::number(widthInches * 2.54, 'f', 2),
             QString::number(heightInches * 2.54, 'f', 2));
}

QByteArray build(double widthInches, double heightInches) {
    const double w = widthInches;
    const double h = heightInches;
    // Written as negations so that NaN, which fails every comparison, is rejected too.
    if (!(w > 0) || !(h > 0) || !(w <= largestSideInches) || !(h <= largestSideInches))
        throw PdfError(
            QStringLiteral("The projector check rectangle must be greater than 0 and at most %1 in a side")
                .arg(lengthText(largestSideInches)));
    const double pageWidth = w + 2 * marginInches;
    const double pageHeight = h + 2 * marginInches;
    Canvas canvas(pageHeight);

    // The 1-inch squares from mark 1, thin and grey, under everything else.
    canvas.gray(0.35);
    canvas.lineWidth(0.5);
    // Lines only at whole inches strictly inside: a 24 in side gets lines at 1 to 23, and a side
    // of 1 in or less gets none.
    for (int inch = 1; inch < w; ++inch)
        canvas.line(inch, 0, inch, h);
    for (int inch = 1; inch < h; ++inch)
        canvas.line(0, inch, w, inch);
    // Inch labels along the top and the left edge, inside the rectangle.
    constexpr double labelPoints = 6;
    const double labelInches = labelPoints / pointsPerInch;
    for (int inch = 1; inch < w; ++inch)
        if (inch + 0.04 + 3 * averageEm * labelInches < w)
            canvas.text("F1", inch + 0.04, 0.04 + labelInches, labelPoints, QString::number(inch));
    for (int inch = 1; inch < h; ++inch)
        if (inch + 0.04 + labelInches < h)
            canvas.text("F1", 0.04, inch + 0.04 + labelInches, labelPoints, QString::number(inch));

    // The rectangle and its corner marks: a cross through each corner reaching
    // into the margin, and a ring to place the projected corner in.
    canvas.gray(0);
    canvas.lineWidth(1);
    canvas.rectangle(w, h);
    constexpr double reach = 0.4;
    constexpr double ring = 0.12;
    const double corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    // Where each number stands, diagonally outside its corner.
    const double numberAt[4][2] = {{-0.3, -0.12}, {0.12, -0.12}, {0.12, 0.3}, {-0.3, 0.3}};
    for (int i = 0; i < 4; ++i) {
        const double cx = corners[i][0];
        const double cy = corners[i][1];
        // Corners 1 and 4 are on the left, and 1 and 2 on the top, so outX and outY point away
        // from the rectangle.
        const double outX = i == 0 || i == 3 ? -1 : 1;
        const double outY = i < 2 ? -1 : 1;
        // Each arm reaches 0.4 in outwards, and inwards at most 0.4 in but never past the middle
        // of the side, so arms from opposite corners do not cross on a small rectangle.
        canvas.line(cx + outX * reach, cy, cx - outX * std::min(reach, w / 2), cy);
        canvas.line(cx, cy + outY * reach, cx, cy - outY * std::min(reach, h / 2));
        canvas.circle(cx, cy, ring);
        canvas.text("F2", cx + numberAt[i][0], cy + numberAt[i][1], 12, QString::number(i + 1));
    }

    // What it is, above the rectangle, and its size, below it, between the numbers.
    const double textWidth = std::max(0.5, w - 0.4);
    const QString title =
        QStringLiteral("Tavrel Velquist projector check: place the projected corners on marks 1 to 4");
    const QString size = sizeText(w, h);
    // The title's baseline lies 0.2 in above the rectangle, in the top margin; the size's baseline
    // lies 0.32 in below it.
    canvas.text("F1", 0.2, -0.2, fittingSize(title, textWidth, 8), title);
    canvas.text("F2", 0.2, h + 0.32, fittingSize(size, textWidth, 10), size);

    // Only the QPDF work runs inside withPdfErrors; the size check above throws its PdfError
    // directly.
    return withPdfErrors([&] {
        auto pdf = newEmptyPdf();
        QPDF& q = *pdf;
        QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
        fonts.replaceKey("/F1", standardFont(q, "/Helvetica"));
        fonts.replaceKey("/F2", standardFont(q, "/Helvetica-Bold"));
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/Font", fonts);
        // Example: a 24 x 18 in rectangle gives a 25 x 19 in page, 1800 x 1368 points.
        addContentPage(q, pageWidth * pointsPerInch, pageHeight * pointsPerInch, 0, resources,
                       canvas.content());
        return savePdfToBytes(q);
    });
}

} // namespace ProjectionCheckSheet
