#include "preview_page_file.h"

#include "library/path_utils.h"
#include "pdf/page_copy.h"
#include "pdf/pdf_error.h"
#include "pdf/pdf_output.h"
#include "shown_page.h"

#include <QPdfDocument>

namespace PreviewPageFile {

QString write(OpenedPdf& source, int pageIndex) {
    const QByteArray bytes = PdfEngine::buildPageCopy(source, pageIndex);
    const QString path = buildFilePath(appDocumentsDirectory(), fileName);
    writeFileAtomically(path, bytes);
    return path;
}

QString writeShown(OpenedPdf& source, const QString& shownFile, int shownIndex) {
    QPdfDocument shown;
    // A file Qt PDF cannot open is not what the viewer shows: number as the engine does.
    if (shown.load(shownFile) != QPdfDocument::Error::None)
        return write(source, shownIndex);
    return write(source, ShownPage::engineIndex(source, shown, shownIndex));
}

} // namespace PreviewPageFile
