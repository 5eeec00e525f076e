/*
 * Implements the project-check command. run builds a Command with width, height and output options
 * and parses the arguments. It reads each side through side(), then writes the PDF from
 * ProjectionCheckSheet::build atomically and prints the path it wrote. inches() formats the
 * numbers for messages and for the default file name.
 */
#include "project_check_command.h"

#include "command_line.h"

#include "pdf/pdf_output.h"
#include "pdf/projection_check_sheet.h"

using namespace CommandLine;

namespace ProjectCheckCommand {
namespace {

// With 'g' and 15 significant digits there are no trailing zeros: 8.5 gives "8.5" and 12 gives
// "12", so a default name reads projector-check-8.5x11in.pdf.
QString inches(double value) {
    return QString::number(value, 'g', 15);
}

// A missing side gets one message that names both options. The size limit is checked only after
// parseInches has accepted the text.
double side(const Command& command, const char* name) {
    const QString option = QString::fromLatin1(name);
    if (!command.parser.isSet(option))
        throw UsageError(QStringLiteral("project-check needs --width IN and --height IN"));
    const QString what = QStringLiteral("--") + option;
    const double value = parseInches(command.parser.value(option), what);
    if (value > ProjectionCheckSheet::largestSideInches)
        throw UsageError(
            QStringLiteral("%1 must be at most %2 in (with its %3 in margins the page would pass "
                           "the %4 in a PDF page can have), not %5")
                .arg(what, inches(ProjectionCheckSheet::largestSideInches),
                     inches(ProjectionCheckSheet::marginInches),
                     inches(ProjectionCheckSheet::largestSideInches + 2 * ProjectionCheckSheet::marginInches),
                     command.parser.value(option)));
    return value;
}

} // namespace

int run(const QStringList& arguments, QTextStream& out) {
    Command command(
        QStringLiteral("project-check"), {},
        QStringLiteral("Writes the projector calibration grid as a one-page PDF to print at true size "
                       "and lay on the table: the rectangle WIDTH x HEIGHT inches with a %1 in margin, "
                       "1-inch squares from mark 1 with inch labels, the corner marks numbered 1 to 4 "
                       "(top-left, top-right, bottom-right, bottom-left) and the size. Type the same "
                       "width and height in the projector's calibration.")
            .arg(inches(ProjectionCheckSheet::marginInches)));
    command.parser.addOption({QStringLiteral("width"), "Width of the rectangle in inches.", "IN"});
    command.parser.addOption({QStringLiteral("height"), "Height of the rectangle in inches.", "IN"});
    command.addOutput();
    // A false result ends the command with 0 and no sheet is written.
    if (!command.parse(arguments, out))
        return 0;
    const double width = side(command, "width");
    const double height = side(command, "height");
    QString output = command.parser.value(QStringLiteral("output"));
    // The default name is built from the same formatted numbers the user typed, as in the 8.5 by
    // 11 example above.
    if (output.isEmpty())
        output = QStringLiteral("projector-check-%1x%2in.pdf").arg(inches(width), inches(height));
    writeFileAtomically(output, ProjectionCheckSheet::build(width, height));
    out << output << '\n';
    return 0;
}

} // namespace ProjectCheckCommand
