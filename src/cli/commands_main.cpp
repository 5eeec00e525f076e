// tavrel-pdf-commands: the commands of tavrel-pdf that need Qt, which
// tavrel-pdf runs in its place for them (see tool_handoff.h). The print
// commands go on to tavrel-pdf-print, next to it.
#include "command_line.h"
#include "pdf_tool.h"
#include "tool_handoff.h"

#include "utils/app_info.h"

#include <QCoreApplication>

#include <vector>

int main(int argc, char** argv) {
    std::vector<char*> arguments(argv, argv + argc); // as given, for tavrel-pdf-print
    arguments.push_back(nullptr);
    QCoreApplication app(argc, argv);
    AppInfo::setUpApplicationIdentity();
    AppInfo::initAssets();
    QTextStream out(stdout);
    QTextStream err(stderr);
    return runPdfTool(
        app.arguments().mid(1), out, err,
        [&arguments](const QString&, const QStringList&, QTextStream& out, QTextStream& err) -> int {
            const std::string tool = ToolHandoff::findTool("tavrel-pdf-print");
            if (tool.empty())
                throw CommandLine::WorkError(
                    QStringLiteral("the print commands are missing: tavrel-pdf-print is not "
                                   "installed with tavrel-pdf"));
            out.flush();
            err.flush();
            const std::string why = ToolHandoff::replaceProcessWith(tool, arguments.data());
            throw CommandLine::WorkError(
                QStringLiteral("Cannot start %1: %2")
                    .arg(QString::fromStdString(tool), QString::fromLocal8Bit(why.c_str())));
        });
}
