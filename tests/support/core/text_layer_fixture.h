#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// One-page Letter documents whose text objects mix the text of a layer
// ("Notes") with visible text before and after it, one font setting per
// case, so that hiding the layer shows whether the visible text stays put:
//   "standard font without widths"  Helvetica, no /Widths
//   "embedded TrueType with widths" DejaVu Sans embedded, /Widths
//   "Type 0 Identity-H"             DejaVu Sans as a CID font with /W
//   "Type 0 vertical"               Identity-V with /W2 and /DW2
//   "Tz 150 with Tc and Tw"         Helvetica, scaled and spaced, ' and "
//   "TJ with kerning"               TrueType, TJ arrays with numbers
//   "clip mode"                     Tr 7 text in the layer, then a visible fill
// The layer's text holds "SECRET"; visible text holds "BEFORE" and "AFTER".
namespace TextLayerFixture {

QStringList cases();

enum class Layer {
    On,       // on in the default configuration
    Off,      // off in the default configuration
    Invisible // on, its text drawn in render mode 3 (invisible), for a renderer that ignores the
              // configuration
};

// The case's document.
QByteArray makeTextPdf(const QString& caseName, Layer layer);

inline constexpr double pageWidth = 612, pageHeight = 792;

} // namespace TextLayerFixture
