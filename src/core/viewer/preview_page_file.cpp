/*
 * Copies one page of the opened document and writes it under a fixed name in the app's documents
 * folder.
 */
#include "preview_page_file.h"

#include "library/path_utils.h"
#include "pdf/page_copy.h"
#include "pdf/pdf_error.h"
#include "pdf/pdf_output.h"

namespace PreviewPageFile {

QString write(OpenedPdf& source, int pageIndex) {
    const QByteArray bytes = PdfEngine::buildPageCopy(source, pageIndex);
    // The name never changes, so each call replaces the last copy.
    const QString path = buildFilePath(appDocumentsDirectory(), fileName);
    writeFileAtomically(path, bytes);
    return path;
}

} // namespace PreviewPageFile
