#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>

// Grey renders at high resolution (600 dpi) for measuring lengths on a page:
// a third of the memory of an RGB render, and run positions along a line.
namespace PdfFixture {

struct GrayRaster {
    int width = 0;
    int height = 0;
    QByteArray pixels; // width * height bytes, rows top to bottom

    bool isNull() const { return width == 0 || height == 0; }
    uchar at(int x, int y) const {
        return static_cast<uchar>(pixels.at(static_cast<qsizetype>(y) * width + x));
    }
};

// Page `page` (1-based) as displayed (crop box, rotation applied) at `dpi`, in grey;
// a null raster when pdftoppm fails.
GrayRaster renderGray(const QString& pdfPath, int page, int dpi);
// The same for PDF bytes (written to a temporary file first).
GrayRaster renderGray(const QByteArray& pdf, int page, int dpi);
// Only the part `region` (pixels of the whole page's render at `dpi`) of the
// page: far quicker than the whole page at high resolution.
GrayRaster renderGrayRegion(const QString& pdfPath, int page, int dpi, const QRect& region);

// The bounding box of the pixels darker than mid-grey; a null rect when none.
QRect darkBounds(const GrayRaster& image);

// The centres of the runs of pixels darker than mid-grey along row `y` (or
// column `x`), in pixels from the left (top) edge, in order.
QList<double> darkRunsInRow(const GrayRaster& image, int y);
QList<double> darkRunsInColumn(const GrayRaster& image, int x);

} // namespace PdfFixture
