/*
 * Turns command-line text into the values the commands take, throwing UsageError with a message
 * that names the argument whenever the text is rejected.
 */
#include "command_line_arguments.h"

#include "paper_sizes.h"

#include <QStringList>

#include <cmath>

namespace CommandLine {

QString paperNames() {
    QStringList names;
    for (const PaperSize& paper : paperSizes())
        names << paper.name;
    return names.join(QStringLiteral(", "));
}

double parseInches(const QString& text, const QString& what) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // The text is trimmed first, so surrounding spaces pass. Text that does not parse, an infinite
    // or NaN result, zero and negatives all end the command.
    if (!ok || !std::isfinite(value) || value <= 0)
        throw UsageError(
            QStringLiteral("%1 must be a positive number of inches, not \"%2\"").arg(what, text));
    return value;
}

int parsePageNumber(const QString& text, const QString& what) {
    bool ok = false;
    // Whole numbers only: "1.5" fails to parse and "0" is below 1, while " 3 " gives 3.
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 1)
        throw UsageError(QStringLiteral("%1 must be a page number from 1, not \"%2\"").arg(what, text));
    return value;
}

} // namespace CommandLine
