/*
 * Front ends to selectPages: each writes the selected-pages line, supplies the blank page used for
 * oversize pages and turns failures into PdfError. buildSelectedPagesPdf returns the result as
 * bytes, writeSelectedPagesPdf streams it into a file that is replaced atomically, and
 * generateSelectedPagesPdf opens the source itself and writes it under a new timestamped name.
 */
#include "selected_pages.h"

#include "page_selection.h"
#include "pdf_error.h"
#include "pdf_output.h"
#include "utils/diagnostics.h"

#include <functional>
#include <optional>

namespace PdfEngine {
namespace {

void announce(int fromPage, int toPage) {
    Diagnostics::write(QString::fromStdString(selectedPagesLine(fromPage, toPage)));
}

// The blank page of the application's asset (or any PDF file), read on the first oversize page.
class BlankPage : public BlankPageSource {
public:
    explicit BlankPage(const QString& path) : m_path(path) {}

    const QPDFPageObjectHelper* page() override {
        // Loads once, on the first call, even when that load failed; later calls return the same
        // result without reading again.
        if (!m_tried) {
            m_tried = true;
            load();
        }
        // Null when the file has no page or could not be read, so callers must check before using
        // geometry().
        return m_page ? &*m_page : nullptr;
    }
    // Valid only after page() returned a page; before that, or after a failed load, m_geometry is
    // empty.
    const PageGeometry& geometry() const override { return *m_geometry; }

private:
    void load() {
        try {
            // The opened document is kept as a member because the page handed out belongs to it.
            m_document.emplace(OpenedPdf::readFile(m_path));
            if (m_document->pageCount() == 0)
                return;
            QPDFPageObjectHelper page = m_document->page(0);
            // Geometry is computed before m_page is set, so a failure here leaves page() returning
            // null.
            m_geometry = withPdfErrors([&] { return PageGeometry::of(page); });
            m_page = page;
        } catch (const PdfError& e) {
            // The failure is logged, not rethrown.
            Diagnostics::write(QStringLiteral("Failed to load empty page asset: ") + e.message());
        }
    }

    // A reference to the caller's string: a BlankPage must not outlive the path it was given.
    const QString& m_path;
    bool m_tried = false;
    std::optional<OpenedPdf> m_document;
    std::optional<QPDFPageObjectHelper> m_page;
    std::optional<PageGeometry> m_geometry;
};

// The document built from the source and handed to `save`.
void selectPagesWith(OpenedPdf& source, int fromPage, int toPage, const QString& blankPagePath,
                     const std::function<void(QPDF& result)>& save) {
    BlankPage blank(blankPagePath);
    // `blank` lives for the whole call, so any page it hands out stays valid while selectPages and
    // `save` run.
    withPdfErrors([&] { selectPages(source.document(), fromPage, toPage, blank, save); });
}

// The document as bytes.
QByteArray selectedPagesBytes(OpenedPdf& source, int fromPage, int toPage, const QString& blankPagePath) {
    QByteArray bytes;
    selectPagesWith(source, fromPage, toPage, blankPagePath,
                    [&bytes](QPDF& result) { bytes = savePdfToBytes(result); });
    return bytes;
}

} // namespace

QByteArray buildSelectedPagesPdf(OpenedPdf& source, int fromPage, int toPage, const QString& blankPagePath) {
    announce(fromPage, toPage);
    return selectedPagesBytes(source, fromPage, toPage, blankPagePath);
}

void writeSelectedPagesPdf(OpenedPdf& source, int fromPage, int toPage, const QString& outputPath,
                           const QString& blankPagePath) {
    announce(fromPage, toPage);
    selectPagesWith(source, fromPage, toPage, blankPagePath,
                    [&outputPath](QPDF& result) { writePdfAtomically(outputPath, result); });
}

QString generateSelectedPagesPdf(const QString& sourceFile, int fromPage, int toPage,
                                 const QString& outputFolder, const QString& blankPagePath) {
    // Announces before opening, so even a source that cannot be read writes the line.
    announce(fromPage, toPage);
    OpenedPdf source = OpenedPdf::readFile(sourceFile);
    return writeTimestampedPdf(outputFolder, QStringLiteral("selected_pages_"),
                               selectedPagesBytes(source, fromPage, toPage, blankPagePath));
}

} // namespace PdfEngine
