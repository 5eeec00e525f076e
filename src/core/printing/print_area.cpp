/*
 * Keeps the size of a print selection, in inches, within the bounds that the paper and the loaded
 * page allow, and formats and parses the numbers typed for it. The upper bound of each side is the
 * smaller of the page and the oriented paper. The lower bound is a fixed minimum that depends on
 * orientation, capped by that upper bound. Every setter (typed text, a drag, the clamp itself)
 * passes its value through clampValue with those two bounds. The preview's rectangle and the
 * orientation warning are read from the stored selection.
 */
#include "print_area.h"

#include "pdf/paper_sizes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

double PrintArea::clampValue(double v, double lo, double hi) {
    // A NaN fails every comparison, so without this test it would pass through unclamped. Sending
    // it to hi gives the largest allowed size.
    if (std::isnan(v))
        return hi;
    // Callers pass lo no greater than hi, because the minimums are capped by the maximums. The
    // lower bound is therefore tested first without conflict.
    if (v < lo)
        return lo;
    if (v > hi)
        return hi;
    return v;
}

QString PrintArea::twoDecimals(double value) {
    // Infinities and NaN take to_chars' shortest form ("inf", "-inf", "nan"), which fits easily in
    // 16 bytes.
    if (!std::isfinite(value)) {
        char buffer[16];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        return QString::fromLatin1(buffer, result.ptr - buffer);
    }
    // Every digit of the double as stored: 1074 decimals hold the smallest
    // subnormal exactly. Rounding on the third decimal of that text is the
    // rule on the exact value (2.675 is stored as 2.67499... and gives 2.67;
    // 8.125 is a true tie and goes away from zero), and needs no wider type.
    char exact[1500];
    const auto written =
        std::to_chars(exact, exact + sizeof exact, std::fabs(value), std::chars_format::fixed, 1074);
    std::string digits(exact, written.ptr);
    const std::size_t point = digits.find('.');
    // The digit after the second decimal alone decides the rounding. The full exact expansion
    // makes this the true rounding of the stored value, not of a shorter printed form.
    const bool up = digits[point + 3] >= '5';
    digits.erase(point, 1);
    // For 99.999, the exact text starts with 99.99 and the next digit is 8 or 9, so "9999" is kept
    // and up is set.
    digits.resize(point + 2); // whole part and two decimals, no point
    if (up) {
        std::size_t i = digits.size();
        // The carry ripples through trailing nines. "9999" becomes "0000", reaches i == 0, and
        // gains a leading 1, so "10000" later becomes "100.00".
        while (i > 0 && digits[i - 1] == '9')
            digits[--i] = '0';
        if (i == 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[i - 1];
    }
    digits.insert(digits.size() - 2, 1, '.');
    // A negative value that rounds to zero, such as -0.001 giving "0.00", gets no minus sign. The
    // same holds for -0.0.
    const bool zero = digits.find_first_not_of("0.") == std::string::npos;
    if (std::signbit(value) && !zero)
        digits.insert(digits.begin(), '-');
    return QString::fromLatin1(digits.data(), static_cast<qsizetype>(digits.size()));
}

std::optional<double> PrintArea::parseNumber(const QString& text) {
    QByteArray bytes = text.trimmed().toLatin1();
    if (text.trimmed().size() != bytes.size() || bytes.isEmpty())
        return std::nullopt;
    const char* first = bytes.constData();
    const char* last = first + bytes.size();
    bool negative = false;
    // std::from_chars accepts no leading '+', so one sign is taken off here and applied
    // afterwards. A second sign ("+-3", "--3") or a lone sign is rejected.
    if (*first == '+' || *first == '-') {
        negative = *first == '-';
        ++first;
        if (first == last || *first == '+' || *first == '-')
            return std::nullopt;
    }
    double value = 0;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    // Any trailing text such as "3in" or "3,5" leaves ptr short of last and is rejected. An
    // out-of-range value sets ec and is rejected too.
    if (result.ec != std::errc() || result.ptr != last)
        return std::nullopt;
    return negative ? -value : value;
}

double PrintArea::pageWidth() const {
    return _pdfInfo ? _pdfInfo->width : _paperWidth;
}

double PrintArea::pageHeight() const {
    return _pdfInfo ? _pdfInfo->height : _paperHeight;
}

double PrintArea::maxWidth() const {
    // Without a loaded page this is just the paper's width, because pageWidth then falls back to
    // it.
    return std::min(pageWidth(), _paperWidth);
}

double PrintArea::maxHeight() const {
    return std::min(pageHeight(), _paperHeight);
}

double PrintArea::_minAllowedWidth() const {
    // The min with maxWidth keeps the lower bound from passing the upper one. For example, a
    // 3-inch-wide page gives bounds [3, 3].
    return std::min(_isLandscape ? 5.0 : 3.5, maxWidth());
}

double PrintArea::_minAllowedHeight() const {
    return std::min(_isLandscape ? 3.5 : 5.0, maxHeight());
}

bool PrintArea::setPaperSize(const QString& name) {
    const std::optional<PaperSize> paper = findPaperSize(name);
    if (!paper)
        return false;
    _paperSize = paper->name;
    // In landscape the table's width and height are swapped, so the stored paper size is always
    // the oriented one.
    _paperWidth = _isLandscape ? paper->height : paper->width;
    _paperHeight = _isLandscape ? paper->width : paper->height;
    return true;
}

void PrintArea::setLandscape(bool landscape) {
    _isLandscape = landscape;
    // Re-reading the current name applies the new orientation's swap. If the name is not in the
    // table, only the flag changes.
    setPaperSize(_paperSize);
}

bool PrintArea::_clampSelectionToPaper() {
    const double width = clampValue(_selectionWidth, _minAllowedWidth(), maxWidth());
    const double height = clampValue(_selectionHeight, _minAllowedHeight(), maxHeight());
    // The comparison is exact. It reports a change only when clamping actually moved a value.
    if (width == _selectionWidth && height == _selectionHeight)
        return false;
    _selectionWidth = width;
    _selectionHeight = height;
    return true;
}

bool PrintArea::setWidthFromText(const QString& text) {
    const std::optional<double> value = parseNumber(text);
    if (!value)
        return false;
    _selectionWidth = clampValue(*value, _minAllowedWidth(), maxWidth());
    return true;
}

bool PrintArea::setHeightFromText(const QString& text) {
    const std::optional<double> value = parseNumber(text);
    if (!value)
        return false;
    _selectionHeight = clampValue(*value, _minAllowedHeight(), maxHeight());
    return true;
}

bool PrintArea::drag(double dx, double dy, double boxWidth, double boxHeight) {
    // Written as !(x > 0) so that NaN box sizes are refused as well as zero and negative ones.
    if (!(boxWidth > 0) || !(boxHeight > 0))
        return false;
    // Pixels are scaled by the page's share of the box. With a 400 px box and an 8.5-inch page, a
    // 40 px drag adds 0.85 inches.
    _selectionWidth =
        clampValue(_selectionWidth + dx / boxWidth * pageWidth(), _minAllowedWidth(), maxWidth());
    _selectionHeight =
        clampValue(_selectionHeight + dy / boxHeight * pageHeight(), _minAllowedHeight(), maxHeight());
    return true;
}

std::optional<QString> PrintArea::_orientationMismatchWarning() const {
    // A near-square selection, within a ten-thousandth of an inch, suits either orientation and
    // gives no warning.
    if (std::fabs(_selectionWidth - _selectionHeight) < 0.0001)
        return std::nullopt;
    if (_selectionWidth > _selectionHeight && !_isLandscape)
        return QStringLiteral("Your selection would fit better in Landscape.");
    // Equal sides are already handled above, so this branch covers selections taller than they are
    // wide.
    if (!(_selectionWidth > _selectionHeight) && _isLandscape)
        return QStringLiteral("Your selection would fit better in Portrait.");
    return std::nullopt;
}

QSizeF PrintArea::rectangleSize(double boxWidth, double boxHeight) const {
    const double w = pageWidth();
    const double h = pageHeight();
    // A zero page side would divide by zero below, so an empty rectangle is returned instead.
    if (w == 0 || h == 0)
        return {0, 0};
    // The rectangle is the selection's share of the page scaled to the box. A 4.25-inch width on
    // an 8.5-inch page in a 300 px box gives 150 px. The clamp keeps it inside the box, and a
    // negative box gives 0.
    return {std::clamp(boxWidth * _selectionWidth / w, 0.0, std::max(boxWidth, 0.0)),
            std::clamp(boxHeight * _selectionHeight / h, 0.0, std::max(boxHeight, 0.0))};
}
