#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Renders PDF pages with poppler's tools, so that tests judge geometry by what
// a reader would see and not by numbers the code under test wrote.
namespace PdfFixture {

// An RGB raster.
struct Raster {
    int width = 0;
    int height = 0;
    QByteArray rgb; // width * height * 3 bytes, rows top to bottom

    bool isNull() const { return width == 0 || height == 0; }
    // Channel values of pixel (x, y).
    const uchar* at(int x, int y) const {
        return reinterpret_cast<const uchar*>(rgb.constData()) + (static_cast<qsizetype>(y) * width + x) * 3;
    }
    Raster region(int x, int y, int w, int h) const;
    // Turned a quarter turn clockwise.
    Raster turnedClockwise() const;
};

// Page `page` (1-based) of the file as displayed (crop box, rotation applied)
// at `dpi`; a null raster when pdftoppm fails.
Raster render(const QString& pdfPath, int page, int dpi);

// Pixels whose channels differ by more than `tolerance`; -1 when sizes differ.
qint64 differingPixels(const Raster& a, const Raster& b, int tolerance = 0);
// Pixels of the region that are not white.
qint64 nonWhitePixels(const Raster& image, int x, int y, int w, int h);

// A page's boxes and rotation as pdfinfo reports them.
struct PageBoxes {
    double mediaX0 = 0, mediaY0 = 0, mediaX1 = 0, mediaY1 = 0;
    double cropX0 = 0, cropY0 = 0, cropX1 = 0, cropY1 = 0;
    int rotation = 0;
    double width() const { return cropX1 - cropX0; }
    double height() const { return cropY1 - cropY0; }
};
std::optional<PageBoxes> pdfinfoBoxes(const QString& pdfPath, int page);
int pdfinfoPageCount(const QString& pdfPath);

} // namespace PdfFixture
