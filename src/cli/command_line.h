#pragma once

#include "pdf/opened_pdf.h"
#include "printing/page_range_print.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <optional>
#include <stdexcept>

// What the commands of tavrel-pdf share: the errors that end them, the values
// their arguments take and the parsing of their arguments.
namespace CommandLine {

inline constexpr int usageError = 2;

// A bad command line: the message and exit status 2.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Work that failed for a reason other than the PDF itself: the message and exit status 1.
class WorkError : public std::runtime_error {
public:
    explicit WorkError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Runs `work` and returns its exit status; a UsageError (2), PdfError or
// WorkError (1) that ends it is written to `err` as "tavrel-pdf: MESSAGE".
int reportingErrors(QTextStream& err, const std::function<int()>& work);

// The paper names, separated by commas.
QString paperNames();
// A positive, finite number of inches; `what` names the argument in the message.
double parseInches(const QString& text, const QString& what);
// A page number from 1; `what` names the argument in the message.
int parsePageNumber(const QString& text, const QString& what);
// "FROM-TO" in decimal, e.g. "3-5"; nothing for any other text.
std::optional<PageRange> parsePageRange(const QString& text);

void requirePageInRange(OpenedPdf& pdf, int page, const QString& file);
// The document a command works on, open until the process ends. Closing a
// parsed document frees its objects one by one (tens of thousands in a long
// manual); at exit the system takes the memory back at once. Held through a
// pointer that is never freed, so that it stays reachable (no leak checker
// counts it).
OpenedPdf& readUntilExit(const QString& path);

// The help of the command `name`, its usage line naming it as "tavrel-pdf NAME".
QString commandHelp(const QCommandLineParser& parser, const QString& name);

// One command's options and positional arguments.
struct Command {
    QCommandLineParser parser;
    QStringList positional;

    Command(const QString& name, const QStringList& positionalNames, const QString& description) {
        parser.setApplicationDescription(description);
        parser.addHelpOption();
        for (const QString& p : positionalNames)
            parser.addPositionalArgument(p, QString());
        m_name = name;
        m_count = positionalNames.size();
    }
    void addOutput() {
        parser.addOption({{QStringLiteral("o"), QStringLiteral("output")}, "Output file.", "OUT"});
    }
    // Parses; returns false when help was asked for (and printed).
    bool parse(const QStringList& arguments, QTextStream& out) {
        if (!parser.parse(QStringList{QStringLiteral("tavrel-pdf ") + m_name} + arguments))
            throw UsageError(parser.errorText());
        if (parser.isSet(QStringLiteral("help"))) {
            out << commandHelp(parser, m_name);
            return false;
        }
        positional = parser.positionalArguments();
        if (positional.size() != m_count)
            throw UsageError(QStringLiteral("%1 takes %2 argument(s), got %3 (see tavrel-pdf %1 --help)")
                                 .arg(m_name)
                                 .arg(m_count)
                                 .arg(positional.size()));
        return true;
    }
    QString output() const {
        const QString out = parser.value(QStringLiteral("o"));
        if (out.isEmpty())
            throw UsageError(QStringLiteral("%1 needs -o OUT").arg(m_name));
        return out;
    }

private:
    QString m_name;
    qsizetype m_count = 0;
};

} // namespace CommandLine
