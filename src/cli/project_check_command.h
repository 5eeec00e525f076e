#pragma once

#include <QStringList>
#include <QTextStream>

// tavrel-pdf project-check --width IN --height IN [-o OUT]: the projector
// check sheet, for users who print the calibration grid and lay it on the table.
namespace ProjectCheckCommand {

// The line for the tool's overview.
inline constexpr const char* overviewLine =
    "  project-check --width IN --height IN [-o OUT]\n"
    "                                  the projector calibration grid as a PDF: the\n"
    "                                  rectangle at true size with 1-inch squares and\n"
    "                                  corner marks 1 to 4 (at most 199 in a side;\n"
    "                                  OUT is projector-check-WxHin.pdf unless -o)\n";

// Writes the sheet and prints its path; throws CommandLine::UsageError and PdfError.
int run(const QStringList& arguments, QTextStream& out);

} // namespace ProjectCheckCommand
