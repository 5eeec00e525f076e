#include "print_area.h"

#include "pdf/paper_sizes.h"

#include <algorithm>
#include <charconv>
#include <cmath>

double PrintArea::clampValue(double v, double lo, double hi) {
    if (std::isnan(v))
        return hi;
    if (v < lo)
        return lo;
    if (v > hi)
        return hi;
    return v;
}

QString PrintArea::twoDecimals(double value) {
    if (std::isfinite(value) && std::fabs(value) < 1e15) {
        // x * 100 of a double is exact in the 64-bit mantissa of long double,
        // so an exact tie is seen as one (printf would round it to even).
        const long double scaled = std::fabs(static_cast<long double>(value) * 100.0L);
        const long double whole = std::floor(scaled);
        if (scaled - whole == 0.5L) {
            const long long hundredths = static_cast<long long>(whole) + 1;
            return QStringLiteral("%1%2.%3")
                .arg(value < 0 ? QStringLiteral("-") : QString())
                .arg(hundredths / 100)
                .arg(hundredths % 100, 2, 10, QLatin1Char('0'));
        }
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

std::optional<double> PrintArea::parseNumber(const QString& text) {
    QByteArray bytes = text.trimmed().toLatin1();
    if (text.trimmed().size() != bytes.size() || bytes.isEmpty())
        return std::nullopt;
    const char* first = bytes.constData();
    const char* last = first + bytes.size();
    bool negative = false;
    if (*first == '+' || *first == '-') {
        negative = *first == '-';
        ++first;
        if (first == last || *first == '+' || *first == '-')
            return std::nullopt;
    }
    double value = 0;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != last)
        return std::nullopt;
    return negative ? -value : value;
}

double PrintArea::pageWidth() const {
    return pdfInfo ? pdfInfo->width : paperWidth;
}

double PrintArea::pageHeight() const {
    return pdfInfo ? pdfInfo->height : paperHeight;
}

double PrintArea::maxWidth() const {
    return std::min(pageWidth(), paperWidth);
}

double PrintArea::maxHeight() const {
    return std::min(pageHeight(), paperHeight);
}

double PrintArea::minAllowedWidth() const {
    return std::min(isLandscape ? 5.0 : 3.5, maxWidth());
}

double PrintArea::minAllowedHeight() const {
    return std::min(isLandscape ? 3.5 : 5.0, maxHeight());
}

bool PrintArea::setPaperSize(const QString& name) {
    const std::optional<PaperSize> paper = findPaperSize(name);
    if (!paper)
        return false;
    paperSize = paper->name;
    paperWidth = isLandscape ? paper->height : paper->width;
    paperHeight = isLandscape ? paper->width : paper->height;
    return true;
}

void PrintArea::setLandscape(bool landscape) {
    isLandscape = landscape;
    setPaperSize(paperSize);
}

bool PrintArea::clampSelectionToPaper() {
    const double width = clampValue(selectionWidth, minAllowedWidth(), maxWidth());
    const double height = clampValue(selectionHeight, minAllowedHeight(), maxHeight());
    if (width == selectionWidth && height == selectionHeight)
        return false;
    selectionWidth = width;
    selectionHeight = height;
    return true;
}

bool PrintArea::setWidthFromText(const QString& text) {
    const std::optional<double> value = parseNumber(text);
    if (!value)
        return false;
    selectionWidth = clampValue(*value, minAllowedWidth(), maxWidth());
    return true;
}

bool PrintArea::setHeightFromText(const QString& text) {
    const std::optional<double> value = parseNumber(text);
    if (!value)
        return false;
    selectionHeight = clampValue(*value, minAllowedHeight(), maxHeight());
    return true;
}

bool PrintArea::drag(double dx, double dy, double boxWidth, double boxHeight) {
    if (!(boxWidth > 0) || !(boxHeight > 0))
        return false;
    selectionWidth = clampValue(selectionWidth + dx / boxWidth * pageWidth(), minAllowedWidth(), maxWidth());
    selectionHeight =
        clampValue(selectionHeight + dy / boxHeight * pageHeight(), minAllowedHeight(), maxHeight());
    return true;
}

std::optional<QString> PrintArea::orientationMismatchWarning() const {
    if (std::fabs(selectionWidth - selectionHeight) < 0.0001)
        return std::nullopt;
    if (selectionWidth > selectionHeight && !isLandscape)
        return QStringLiteral("Your selection would fit better in Landscape.");
    if (!(selectionWidth > selectionHeight) && isLandscape)
        return QStringLiteral("Your selection would fit better in Portrait.");
    return std::nullopt;
}

QSizeF PrintArea::rectangleSize(double boxWidth, double boxHeight) const {
    const double w = pageWidth();
    const double h = pageHeight();
    if (w == 0 || h == 0)
        return {0, 0};
    return {std::clamp(boxWidth * selectionWidth / w, 0.0, std::max(boxWidth, 0.0)),
            std::clamp(boxHeight * selectionHeight / h, 0.0, std::max(boxHeight, 0.0))};
}
