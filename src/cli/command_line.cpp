/*
 * Shared helpers of the tavrel-pdf commands: an error wrapper that turns thrown errors into exit
 * statuses and messages, and help text renaming. Checks turn argument text into inches, page
 * numbers and ranges, throwing UsageError for bad input. Opened PDFs stay in a process-wide list
 * until exit.
 */
#include "command_line.h"

#include "pdf/paper_sizes.h"
#include "pdf/pdf_error.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <cmath>
#include <memory>
#include <vector>

namespace CommandLine {

int reportingErrors(QTextStream& err, const std::function<int()>& work) {
    try {
        return work();
    } catch (const UsageError& e) {
        err << "tavrel-pdf: " << e.what() << '\n';
        return usageError;
    } catch (const PdfError& e) {
        err << "tavrel-pdf: " << e.message() << '\n';
        return 1;
    } catch (const WorkError& e) {
        err << "tavrel-pdf: " << e.what() << '\n';
        return 1;
    }
}

QString commandHelp(const QCommandLineParser& parser, const QString& name) {
    // Qt names the program as it was started: a path, and no command.
    const QString started = QCoreApplication::instance() ? QCoreApplication::arguments().constFirst()
                                                         : QStringLiteral("<executable_name>");
    // Example: started as /usr/bin/tavrel-pdf-commands with name "layers", the line becomes
    // "Usage: tavrel-pdf layers [options]"; a usage line that does not match is left as it is.
    return parser.helpText().replace(QStringLiteral("Usage: %1 [options]").arg(started),
                                     QStringLiteral("Usage: tavrel-pdf %1 [options]").arg(name));
}

QString paperNames() {
    QStringList names;
    for (const PaperSize& paper : paperSizes())
        names << paper.name;
    return names.join(QStringLiteral(", "));
}

double parseInches(const QString& text, const QString& what) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // isfinite rejects infinite and NaN results, and zero and negatives are refused too.
    if (!ok || !std::isfinite(value) || value <= 0)
        throw UsageError(
            QStringLiteral("%1 must be a positive number of inches, not \"%2\"").arg(what, text));
    return value;
}

int parsePageNumber(const QString& text, const QString& what) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 1)
        throw UsageError(QStringLiteral("%1 must be a page number from 1, not \"%2\"").arg(what, text));
    return value;
}

std::optional<PageRange> parsePageRange(const QString& text) {
    // At most nine digits each, so toInt cannot overflow; "3-5" gives {3, 5}. FROM may exceed TO
    // and zero passes here, so callers check the values.
    static const QRegularExpression shape(QStringLiteral("^([0-9]{1,9})-([0-9]{1,9})$"));
    const QRegularExpressionMatch match = shape.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    return PageRange{match.captured(1).toInt(), match.captured(2).toInt()};
}

void requirePageInRange(OpenedPdf& pdf, int page, const QString& file) {
    // Pages are counted from 1 here and from 0 in OpenedPdf, so page 1 is checked as index 0.
    if (!pdf.hasPage(page - 1))
        throw PdfError(QStringLiteral("%1 has %2 page(s): page %3 is out of range")
                           .arg(file)
                           .arg(pdf.pageCount())
                           .arg(page));
}

OpenedPdf& readUntilExit(const QString& path) {
    // Each call adds another entry; reading the same path twice keeps two copies.
    static auto* const kept = new std::vector<std::unique_ptr<OpenedPdf>>;
    kept->push_back(std::make_unique<OpenedPdf>(OpenedPdf::readFile(path)));
    return *kept->back();
}

} // namespace CommandLine
