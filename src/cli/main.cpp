#include "pdf_tool.h"

#include "utils/app_info.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    AppInfo::setUpApplicationIdentity();
    AppInfo::initAssets();
    QTextStream out(stdout);
    QTextStream err(stderr);
    return runPdfTool(app.arguments().mid(1), out, err);
}
