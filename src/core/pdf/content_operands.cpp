/*
 * Formats the numbers and strings written into content streams, independent of the locale.
 */
#include "content_operands.h"

#include <qpdf/QPDFObjectHandle.hh>

#include <charconv>
#include <cmath>

std::string formatPdfNumber(double value) {
    if (value == 0.0)
        return "0"; // also folds -0
    // 400 bytes hold the longest fixed-notation form any double can take.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

std::string pdfCoordinate(double value) {
    // Example: 1.23456789 becomes 1.234568.
    return formatPdfNumber(std::round(value * 1e6) / 1e6);
}

std::string pdfMatrixOperands(const QPDFMatrix& m) {
    return formatPdfNumber(m.a) + ' ' + formatPdfNumber(m.b) + ' ' + formatPdfNumber(m.c) + ' ' +
           formatPdfNumber(m.d) + ' ' + formatPdfNumber(m.e) + ' ' + formatPdfNumber(m.f);
}

std::string pdfLatin1Text(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (const char16_t u : text) {
        // Control characters, DEL, 0x7f–0x9f and anything above 0xff become '?'.
        bytes += (u >= 0x20 && u < 0x7f) || (u >= 0xa0 && u <= 0xff) ? static_cast<char>(u) : '?';
    }
    // unparse yields the complete string literal, delimiters and escapes included.
    return QPDFObjectHandle::newString(bytes).unparse();
}
