/*
 * Finds the tavrel-pdf binary under the build directory and runs it to completion, collecting its
 * exit code and output into a ToolRun.
 */
#include "pdf_tool_run.h"

#include <QProcess>

namespace TestSupport {

QString pdfToolPath() {
    return qEnvironmentVariable("TAVREL_BUILD_DIR") + QStringLiteral("/src/cli/tavrel-pdf");
}

ToolRun runPdfTool(const QStringList& arguments, const QProcessEnvironment& environment, int timeoutMs) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(pdfToolPath(), arguments);
    ToolRun run;
    // On timeout the run keeps its default exit code of -1 and empty output.
    if (!process.waitForFinished(timeoutMs))
        return run;
    // A crash yields -2, since exitCode() means nothing after an abnormal exit.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace TestSupport
