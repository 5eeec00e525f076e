#pragma once

#include "opened_pdf.h"

#include <QByteArray>
#include <QString>

namespace PdfEngine {

// The cropped document: one page exactly the selection's size showing the
// region `widthInches` x `heightInches` from the top-left corner of the source
// page as displayed. In landscape the page is `heightInches` wide and
// `widthInches` high and shows that region turned a quarter turn clockwise.
// Writes the "CROPPED PDF: ..." console line.
QByteArray buildCroppedPdf(OpenedPdf& source, bool isLandscape, double widthInches, double heightInches,
                           int pageIndex = 0);
// The same from a file, written as "cropped_<ms>.pdf" in `outputFolder`; returns its path.
QString createCroppedPdf(const QString& sourceFile, bool isLandscape, double widthInches, double heightInches,
                         const QString& outputFolder, int pageIndex = 0);

// The paper document: one upright page of the paper (points, as oriented on
// screen: in landscape the long side is `paperWidth`) carrying the cropped
// page at its own size against the top-left corner in portrait, the top-right
// corner in landscape. Writes the "placeOnPaper: ..." and "Placed cropped PDF ..." lines.
QByteArray buildPaperPdf(OpenedPdf& cropped, double paperWidth, double paperHeight, bool isLandscape);
// The same from a file, written as "paper_<ms>.pdf" in `outputFolder`; returns its path.
QString placeOnPaper(const QString& croppedFile, double paperWidth, double paperHeight, bool isLandscape,
                     const QString& outputFolder);

} // namespace PdfEngine
