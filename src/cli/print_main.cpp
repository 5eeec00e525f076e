// tavrel-pdf-print: tavrel-pdf with its print commands, which tavrel-pdf runs
// in its place for them (see print_commands.h).
#include "pdf_tool.h"
#include "print_commands.h"

#include "utils/app_info.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    AppInfo::setUpApplicationIdentity();
    AppInfo::initAssets();
    QTextStream out(stdout);
    QTextStream err(stderr);
    return runPdfTool(app.arguments().mid(1), out, err, runPrintCommand);
}
