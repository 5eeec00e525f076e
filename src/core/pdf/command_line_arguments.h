#pragma once

#include <QString>

#include <stdexcept>

// What every command line of the engine (tavrel-pdf and its tile commands)
// shares: the two errors that end a command, and the values its arguments take.
namespace CommandLine {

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

// The paper names, separated by commas.
QString paperNames();
// A positive, finite number of inches; `what` names the argument in the message.
double parseInches(const QString& text, const QString& what);
// A page number from 1; `what` names the argument in the message.
int parsePageNumber(const QString& text, const QString& what);

} // namespace CommandLine
