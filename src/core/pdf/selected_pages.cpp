#include "selected_pages.h"

#include "optional_content.h"
#include "page_copy.h"
#include "page_drawing.h"
#include "paper_sizes.h"
#include "pdf_error.h"
#include "pdf_output.h"
#include "utils/diagnostics.h"

#include <QFile>

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <optional>

namespace PdfEngine {
namespace {

void announce(int fromPage, int toPage) {
    Diagnostics::write(QStringLiteral("Generating PDF for pages %1 to %2").arg(fromPage).arg(toPage));
}

// The blank page that stands in for oversize pages, read on the first one:
// most ranges have none, and the asset is a document of its own to parse.
class BlankPage {
public:
    explicit BlankPage(const QString& path) : m_path(path) {}

    // The page and its geometry, or none (with the console line) when the asset cannot be had.
    const QPDFPageObjectHelper* get() {
        if (!m_tried) {
            m_tried = true;
            load();
        }
        return m_page ? &*m_page : nullptr;
    }
    const PageGeometry& geometry() const { return *m_geometry; }

private:
    void load() {
        try {
            m_document.emplace(OpenedPdf::readFile(m_path));
            if (m_document->pageCount() == 0)
                return;
            QPDFPageObjectHelper page = m_document->page(0);
            m_geometry = PageGeometry::of(page);
            m_page = page;
        } catch (const PdfError& e) {
            Diagnostics::write(QStringLiteral("Failed to load empty page asset: ") + e.message());
        }
    }

    const QString& m_path;
    bool m_tried = false;
    std::optional<OpenedPdf> m_document;
    std::optional<QPDFPageObjectHelper> m_page;
    std::optional<PageGeometry> m_geometry;
};

// Builds the document and hands it to `save` while what it copies from is still open.
template <typename Save>
auto selectPages(OpenedPdf& source, int fromPage, int toPage, const QString& blankPagePath, Save&& save) {
    return withPdfErrors([&] {
        if (fromPage < 1)
            throw PdfError(QStringLiteral("Invalid page range: the first page is %1").arg(fromPage));
        auto target = newEmptyPdf();
        ForeignCopier copier(*target);
        carryOptionalContent(source.qpdf(), copier);

        BlankPage blank(blankPagePath);

        // Pages after the source's last are skipped.
        for (int i = fromPage - 1; i < toPage && source.hasPage(i); ++i) {
            QPDFPageObjectHelper page = source.page(i);
            const PageGeometry geometry = PageGeometry::of(page);
            // Any paper the screens offer, turned either way, will do: the page prints
            // whole on it. Only a page larger than all of them is left blank.
            const bool oversize = !fitsSomePaper(geometry.width(), geometry.height());
            const QPDFPageObjectHelper* blankPage = oversize ? blank.get() : nullptr;
            if (blankPage) {
                // An empty page of the oversize page's size with the blank drawn in its top-left corner.
                const PageGeometry& blankGeometry = blank.geometry();
                QPDFObjectHandle blankTemplate = makePageTemplate(*blankPage, blankGeometry, copier);
                QPDFMatrix placement =
                    placeAtTopLeft(0, 0, blankGeometry.displayedHeight(), geometry.height());
                placement.concat(blankGeometry.toDisplayed());
                addPageWithTemplate(*target, geometry.width(), geometry.height(), geometry.rotation(),
                                    blankTemplate, placement);
            } else {
                appendPageCopy(copier, page);
            }
        }
        if (QPDFPageDocumentHelper(*target).getAllPages().empty())
            addPageWithTemplate(*target, 595, 842, 0, QPDFObjectHandle::newNull(), QPDFMatrix());
        return save(*target);
    });
}

} // namespace

QByteArray buildSelectedPagesPdf(OpenedPdf& source, int fromPage, int toPage, const QString& blankPagePath) {
    announce(fromPage, toPage);
    return selectPages(source, fromPage, toPage, blankPagePath,
                       [](QPDF& result) { return savePdfToBytes(result); });
}

void writeSelectedPagesPdf(OpenedPdf& source, int fromPage, int toPage, const QString& outputPath,
                           const QString& blankPagePath) {
    announce(fromPage, toPage);
    selectPages(source, fromPage, toPage, blankPagePath,
                [&outputPath](QPDF& result) { writePdfAtomically(outputPath, result); });
}

QString generateSelectedPagesPdf(const QString& sourceFile, int fromPage, int toPage,
                                 const QString& outputFolder, const QString& blankPagePath) {
    announce(fromPage, toPage);
    OpenedPdf source = OpenedPdf::readFile(sourceFile);
    return writeTimestampedPdf(outputFolder, QStringLiteral("selected_pages_"),
                               selectPages(source, fromPage, toPage, blankPagePath,
                                           [](QPDF& result) { return savePdfToBytes(result); }));
}

} // namespace PdfEngine
