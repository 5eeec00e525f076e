#pragma once

#include "models/page_info.h"

#include <QSizeF>
#include <QString>

#include <optional>

// The area of a page that the single-page print screen prints: a size in
// inches from the page's top-left corner, kept within the page and the paper
// as oriented, with the chosen paper and orientation.
class PrintArea {
public:
    // Clamps v into [lo, hi]; not-a-number counts as above every bound.
    static double clampValue(double v, double lo, double hi);
    // Two decimals, an exact tie rounded away from zero (8.125 -> "8.13").
    static QString twoDecimals(double value);
    // A typed number: the whole text with surrounding spaces, an optional sign
    // and exponent; "nan" and "inf" are numbers too. A comma is no separator.
    static std::optional<double> parseNumber(const QString& text);

    double _selectionWidth = 8.5;
    double _selectionHeight = 11.0;
    QString _paperSize = QStringLiteral("Letter");
    double _paperWidth = 8.5;
    double _paperHeight = 11.0;
    bool _isLandscape = false;
    std::optional<PageInfo> _pdfInfo;

    // The page's size, the oriented paper standing in until it is known.
    double pageWidth() const;
    double pageHeight() const;
    double maxWidth() const;
    double maxHeight() const;
    double _minAllowedWidth() const;
    double _minAllowedHeight() const;

    // Paper and orientation set the paper's oriented size from the table.
    // Return false for a name the table does not hold (nothing changes).
    bool setPaperSize(const QString& name);
    void setLandscape(bool landscape);

    // Brings both sizes within their bounds; true when either changed.
    bool _clampSelectionToPaper();
    // A typed width or height: false when the text is no number (nothing
    // changes), else the value is clamped into its bounds and stored.
    bool setWidthFromText(const QString& text);
    bool setHeightFromText(const QString& text);
    // A drag of the handle by (dx, dy) pixels over a preview box of boxW x boxH
    // pixels; false (ignored) when the box has no size.
    bool drag(double dx, double dy, double boxWidth, double boxHeight);

    // "Your selection would fit better in Landscape." / "... Portrait.", or nothing.
    std::optional<QString> _orientationMismatchWarning() const;
    // The red rectangle's size in a preview box of that size.
    QSizeF rectangleSize(double boxWidth, double boxHeight) const;
};
