/*
 * Runs pdftotext on a file and returns what it writes to standard output as UTF-8 text, or empty
 * text when it fails.
 */
#include "pdf_text.h"

#include <QProcess>

namespace TestSupport {

QString pdfText(const QString& path, const QStringList& options, bool* ok) {
    QProcess process;
    // The trailing "-" makes pdftotext write to standard output, which is read once the process
    // ends.
    process.start(QStringLiteral("pdftotext"), options + QStringList{path, QStringLiteral("-")});
    const bool ended = process.waitForFinished(60000);
    const bool succeeded = ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (ok)
        *ok = succeeded;
    return succeeded ? QString::fromUtf8(process.readAllStandardOutput()) : QString();
}

} // namespace TestSupport
