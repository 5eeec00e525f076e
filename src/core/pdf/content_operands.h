#pragma once

#include <qpdf/QPDFMatrix.hh>

#include <string>
#include <string_view>

// Operands of the content streams the application draws itself (sheets,
// tiles, placed pages): numbers never depend on the locale, text is written
// by QPDF with its escapes.

// A number in fixed notation, never an exponent: the shortest digits that
// read back as the same double.
std::string formatPdfNumber(double value);

// A coordinate rounded to a millionth of a point: exact enough, and the
// stream stays short.
std::string pdfCoordinate(double value);

// The six numbers of a `cm` operator, unrounded.
std::string pdfMatrixOperands(const QPDFMatrix& matrix);

// A string operand for the standard fonts with WinAnsiEncoding: Latin-1, any
// other character as "?".
std::string pdfLatin1Text(std::u16string_view text);
