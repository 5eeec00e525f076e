#include "preview_page_file.h"

#include "pdf/page_copy.h"
#include "pdf/pdf_error.h"
#include "pdf/pdf_output.h"

#include <QDir>
#include <QStandardPaths>

namespace PreviewPageFile {

QString documentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString folder = QDir(documents).filePath(QStringLiteral("tavrel_docs"));
    if (documents.isEmpty() || !QDir().mkpath(folder))
        throw PdfError(QStringLiteral("Cannot create the folder %1").arg(folder));
    return folder;
}

QString write(OpenedPdf& source, int pageIndex) {
    const QByteArray bytes = PdfEngine::buildPageCopy(source, pageIndex);
    const QString path = QDir(documentsFolder()).filePath(fileName);
    writeFileAtomically(path, bytes);
    return path;
}

} // namespace PreviewPageFile
