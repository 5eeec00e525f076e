#pragma once

#include <QStringList>
#include <QTextStream>

// The commands of tavrel-pdf. Returns the exit status: 0 done, 1 failed, 2 usage error.
int runPdfTool(const QStringList& arguments, QTextStream& out, QTextStream& err);
