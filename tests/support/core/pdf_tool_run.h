#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace TestSupport {

// How a run of tavrel-pdf ended: its exit code (-1 when it did not end in
// time, -2 when it crashed) and what it wrote.
struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// tavrel-pdf of this build (TAVREL_BUILD_DIR).
QString pdfToolPath();

// Runs tavrel-pdf with `arguments` in `environment` and waits at most `timeoutMs`.
ToolRun runPdfTool(const QStringList& arguments,
                   const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                   int timeoutMs = 120000);

} // namespace TestSupport
