#include "content_operands.h"

#include "utils/number_format.h"

#include <qpdf/QPDFObjectHandle.hh>

#include <cmath>

std::string pdfCoordinate(double value) {
    return formatPdfNumber(std::round(value * 1e6) / 1e6);
}

std::string pdfMatrixOperands(const QPDFMatrix& m) {
    return formatPdfNumber(m.a) + ' ' + formatPdfNumber(m.b) + ' ' + formatPdfNumber(m.c) + ' ' +
           formatPdfNumber(m.d) + ' ' + formatPdfNumber(m.e) + ' ' + formatPdfNumber(m.f);
}

std::string pdfLatin1Text(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.size()));
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        bytes += (u >= 0x20 && u < 0x7f) || (u >= 0xa0 && u <= 0xff) ? static_cast<char>(u) : '?';
    }
    return QPDFObjectHandle::newString(bytes).unparse();
}
