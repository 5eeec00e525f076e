#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

// The commands of tavrel-pdf that work with the print server: printers, print,
// tiles and calibration-sheet. They make a program of their own,
// tavrel-pdf-print, which tavrel-pdf runs in its place for them: the commands
// that only read and write PDFs then start without loading the libraries of
// printing, of the shop's service and of the keychain (which take longer to
// load than a short document takes to copy).
int runPrintCommand(const QString& name, const QStringList& arguments, QTextStream& out, QTextStream& err);
