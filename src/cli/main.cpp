#include "command_line.h"
#include "pdf_tool.h"

#include "utils/app_info.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

// tavrel-pdf-print: next to this program in a build folder, in the
// application's folder under libexec once installed.
QString printToolPath() {
    const QDir here(QCoreApplication::applicationDirPath());
    const QString candidates[] = {
        here.filePath(QStringLiteral("tavrel-pdf-print")),
        QDir::cleanPath(here.filePath(QStringLiteral(TAVREL_PRINT_TOOL_FROM_BINDIR)))};
    for (const QString& candidate : candidates)
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    return QString();
}

// Replaces this process with tavrel-pdf-print, given the same arguments;
// returns only by throwing, when it cannot be started.
int runInPrintTool(const std::vector<char*>& arguments, QTextStream& out, QTextStream& err) {
    const QString tool = printToolPath();
    if (tool.isEmpty())
        throw CommandLine::WorkError(QStringLiteral(
            "the print commands are missing: tavrel-pdf-print is not installed with tavrel-pdf"));
    out.flush();
    err.flush();
    const QByteArray path = QFile::encodeName(tool);
    // The same first argument: messages and help name the program as it was called.
    std::vector<char*> argv = arguments;
    argv.push_back(nullptr);
    execv(path.constData(), argv.data());
    throw CommandLine::WorkError(
        QStringLiteral("Cannot start %1: %2").arg(tool, QString::fromLocal8Bit(std::strerror(errno))));
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<char*> arguments(argv, argv + argc); // as given, for tavrel-pdf-print
    QCoreApplication app(argc, argv);
    AppInfo::setUpApplicationIdentity();
    AppInfo::initAssets();
    QTextStream out(stdout);
    QTextStream err(stderr);
    return runPdfTool(app.arguments().mid(1), out, err,
                      [&arguments](const QString&, const QStringList&, QTextStream& out, QTextStream& err) {
                          return runInPrintTool(arguments, out, err);
                      });
}
