#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>

// Runs one of the commands that work with the print server (printers, print,
// tiles, calibration-sheet) and returns its exit status; throws the errors of
// command_line.h as the other commands do.
using PrintCommandRunner =
    std::function<int(const QString& name, const QStringList& arguments, QTextStream& out, QTextStream& err)>;

// Whether `name` is one of those commands.
bool isPrintCommand(const QString& name);

// The commands of tavrel-pdf, the print commands through `printCommand`.
// Returns the exit status: 0 done, 1 failed, 2 usage error.
int runPdfTool(const QStringList& arguments, QTextStream& out, QTextStream& err,
               const PrintCommandRunner& printCommand);
