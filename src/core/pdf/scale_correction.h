#pragma once

#include <QByteArray>

// A printer's measured scale error, as the factors that undo it: `across` for
// the direction across the sheet as it feeds (the sheet's short side), `along`
// for the direction of the feed (its long side). 0.985 draws 100 mm as 98.5 mm.
struct ScaleCorrection {
    double across = 1.0;
    double along = 1.0;

    // Both factors exactly 1: applying it changes nothing.
    bool isIdentity() const { return across == 1.0 && along == 1.0; }
    // Both factors finite and within 0.5..2 (anything else is not a printer's error).
    bool isValid() const;

    bool operator==(const ScaleCorrection& other) const {
        return across == other.across && along == other.along;
    }
};

namespace PdfEngine {

// Scales the content of every page of `pdf` by the correction, about the
// point of the page that lands on the sheet's top-left printing origin, in the
// page as displayed (its /Rotate applied). An upright page (not wider than
// high) is the sheet: `across` scales its width and `along` its height, about
// its top-left corner. A page wider than high is turned a quarter turn
// counter-clockwise onto the upright sheet by the printing system (as CUPS
// does), so `across` scales its height and `along` its width, about its
// top-right corner. Page sizes, boxes and rotations stay as they are; each
// page's content is redrawn through one form XObject, clipped to the page.
// Annotations and the document outline are not carried over (a print job has
// no use for them); optional-content layers are.
//
// Works on any PDF the engine generates (paper documents, selected-pages
// documents, tiled sheets, the calibration sheet). An identity correction
// returns `pdf` unchanged, byte for byte. Throws PdfError for an invalid
// correction or bytes that are not a PDF.
QByteArray applyScaleCorrection(const QByteArray& pdf, const ScaleCorrection& correction);

} // namespace PdfEngine
