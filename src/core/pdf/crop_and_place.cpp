/*
 * Makes the two PDFs of the crop step. cropPage copies one source page into a new document as a
 * template and places it with a matrix, so the chosen region fills a page of the crop's size.
 * buildPaperPdf puts page 0 of such a cropped document onto a paper-sized page the same way. Both
 * copy optional content through the same copier as the template and run their QPDF work inside
 * withPdfErrors. The file-based entry points read the source and write the bytes under a
 * timestamped name.
 */
#include "crop_and_place.h"

#include "optional_content.h"
#include "page_drawing.h"
#include "pdf_error.h"
#include "pdf_output.h"
#include "utils/diagnostics.h"
#include "utils/number_format.h"

namespace PdfEngine {
namespace {

constexpr double pointsPerInch = 72.0;

struct CropSize {
    double widthPoints;
    double heightPoints;
};

QString yellow(double value) {
    return QLatin1String(Diagnostics::yellow) + formatNumber(value) + QLatin1String(Diagnostics::reset);
}

// Inches become points at 72 per inch, swapped in landscape: 8 × 10 inches in landscape gives 720
// × 576 points. The console line shows the inches as given and the points after the swap.
CropSize announceCrop(bool isLandscape, double widthInches, double heightInches) {
    CropSize size{widthInches * pointsPerInch, heightInches * pointsPerInch};
    if (isLandscape)
        size = CropSize{heightInches * pointsPerInch, widthInches * pointsPerInch};
    Diagnostics::write(
        QStringLiteral("CROPPED PDF: widthInches=") + yellow(widthInches) +
        QStringLiteral(", heightInches=") + yellow(heightInches) + QStringLiteral(", widthPoints=") +
        yellow(size.widthPoints) + QStringLiteral(", heightPoints=") + yellow(size.heightPoints) +
        QStringLiteral(", isLandscape=") + (isLandscape ? QStringLiteral("true") : QStringLiteral("false")));
    return size;
}

QByteArray cropPage(OpenedPdf& source, bool isLandscape, CropSize size, int pageIndex) {
    return withPdfErrors([&] {
        // The size is checked before the source page is read, so a bad size fails first.
        requireValidPageSize(size.widthPoints, size.heightPoints);
        QPDFPageObjectHelper page = source.page(pageIndex);
        const PageGeometry geometry = PageGeometry::of(page);
        auto target = newEmptyPdf();
        ForeignCopier copier(*target);
        carryOptionalContent(source.qpdf(), copier);
        QPDFObjectHandle pageTemplate = makePageTemplate(page, geometry, copier);

        // Portrait: the displayed source's top-left corner on the new page's
        // top-left corner. Landscape: on its top-right corner, turned clockwise.
        QPDFMatrix placement =
            isLandscape
                ? quarterTurnClockwiseAt(size.widthPoints, 0, geometry.displayedHeight(), size.heightPoints)
                : placeAtTopLeft(0, 0, geometry.displayedHeight(), size.heightPoints);
        // The placement is combined with geometry.toDisplayed(), matching the displayed height
        // used above.
        placement.concat(geometry.toDisplayed());
        addPageWithTemplate(*target, size.widthPoints, size.heightPoints, 0, pageTemplate, placement);
        return savePdfToBytes(*target);
    });
}

} // namespace

QByteArray buildCroppedPdf(OpenedPdf& source, bool isLandscape, double widthInches, double heightInches,
                           int pageIndex) {
    // The line is written before the crop, so it appears even when cropping then throws.
    const CropSize size = announceCrop(isLandscape, widthInches, heightInches);
    return cropPage(source, isLandscape, size, pageIndex);
}

QString createCroppedPdf(const QString& sourceFile, bool isLandscape, double widthInches, double heightInches,
                         const QString& outputFolder, int pageIndex) {
    // Here it also comes before the file is read, so it is written even when reading fails.
    const CropSize size = announceCrop(isLandscape, widthInches, heightInches);
    OpenedPdf source = OpenedPdf::readFile(sourceFile);
    return writeTimestampedPdf(outputFolder, QStringLiteral("cropped_"),
                               cropPage(source, isLandscape, size, pageIndex));
}

QByteArray buildPaperPdf(OpenedPdf& cropped, double paperWidth, double paperHeight, bool isLandscape) {
    return withPdfErrors([&] {
        QPDFPageObjectHelper page = cropped.page(0);
        const PageGeometry geometry = PageGeometry::of(page);
        const double cw = geometry.displayedWidth();
        const double ch = geometry.displayedHeight();
        // The caller passes the paper as oriented on screen; the sheet itself is upright.
        const double pw = isLandscape ? paperHeight : paperWidth;
        // Example: landscape Letter passed as 792 × 612 becomes an upright 612 × 792 sheet.
        const double ph = isLandscape ? paperWidth : paperHeight;
        Diagnostics::write(QStringLiteral("placeOnPaper: paperWidth=") + formatNumber(pw) +
                           QStringLiteral(", paperHeight=") + formatNumber(ph) +
                           QStringLiteral(", croppedPdfSize=") + formatNumber(cw) + QStringLiteral("x") +
                           formatNumber(ch));
        requireValidPageSize(pw, ph);

        auto target = newEmptyPdf();
        ForeignCopier copier(*target);
        carryOptionalContent(cropped.qpdf(), copier);
        QPDFObjectHandle pageTemplate = makePageTemplate(page, geometry, copier);
        // In landscape the cropped page's right edge meets the paper's right edge: pw 612 and cw
        // 576 give x = 36. Portrait keeps x at 0.
        const double x = isLandscape ? pw - cw : 0.0;
        const double y = 0.0;
        QPDFMatrix placement = placeAtTopLeft(x, y, ch, ph);
        placement.concat(geometry.toDisplayed());
        addPageWithTemplate(*target, pw, ph, 0, pageTemplate, placement);
        // The bytes are saved before the last console line, so that line appears only after a
        // successful save.
        QByteArray bytes = savePdfToBytes(*target);

        Diagnostics::write(QStringLiteral("Placed cropped PDF of size ") + yellow(cw) +
                           QStringLiteral(" x ") + yellow(ch) + QStringLiteral(" on paper size ") +
                           yellow(pw) + QStringLiteral(" x ") + yellow(ph) + QStringLiteral(" at offset (") +
                           yellow(x) + QStringLiteral(", ") + yellow(y) + QStringLiteral(")"));
        return bytes;
    });
}

QString placeOnPaper(const QString& croppedFile, double paperWidth, double paperHeight, bool isLandscape,
                     const QString& outputFolder) {
    OpenedPdf cropped = OpenedPdf::readFile(croppedFile);
    return writeTimestampedPdf(outputFolder, QStringLiteral("paper_"),
                               buildPaperPdf(cropped, paperWidth, paperHeight, isLandscape));
}

} // namespace PdfEngine
