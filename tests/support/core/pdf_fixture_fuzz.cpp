#include "pdf_fixture_fuzz.h"

#include "pdf/bookmark_parser.h"
#include "pdf/crop_and_place.h"
#include "pdf/document_layers.h"
#include "pdf/layer_application.h"
#include "pdf/page_copy.h"
#include "pdf/page_geometry.h"
#include "pdf/page_size.h"
#include "pdf/pdf_error.h"
#include "pdf/selected_pages.h"
#include "pdf/tiled_document.h"

#include <functional>

namespace PdfFixture {
namespace {

int attempt(const std::function<void()>& operation) {
    try {
        operation();
        return 0;
    } catch (const PdfError& e) {
        // Every failure must say what went wrong.
        if (e.message().isEmpty())
            __builtin_trap();
        return 1;
    } catch (const PdfFailure& e) {
        // The same from the part of the engine that works without Qt (page geometry here).
        if (*e.what() == '\0')
            __builtin_trap();
        return 1;
    }
}

// Walks the tree so that every node is touched.
int countNodes(const QList<BookmarkNodePtr>& nodes) {
    int count = 0;
    for (const BookmarkNodePtr& node : nodes)
        count += 1 + countNodes(node->children()) + static_cast<int>(node->title().size() > 0);
    return count;
}

} // namespace

static int layersAndTiles(const QByteArray& bytes, OpenedPdf& pdf) {
    int failures = 0;
    // Layers: read as the panel reads them, then the default choice, the same
    // with the first layer toggled, and no layer at all applied (this runs the
    // hidden-content filter over every page, form and pattern).
    failures += attempt([&] {
        const DocumentLayers layers = readDocumentLayers(pdf.qpdf());
        LayerChoice choice = layers.defaultChoice();
        PdfEngine::applyLayerChoice(bytes, choice);
        if (!layers.isEmpty()) {
            const QString& first = layers.layers.first().name;
            layers.toggle(choice, first, !choice.isOn(first));
            PdfEngine::applyLayerChoice(bytes, choice);
        }
        PdfEngine::applyLayerChoice(bytes, LayerChoice{});
    });
    // The first page on A4 sheets, empty ones left out (measures what the page paints).
    failures += attempt([&] {
        const PageGeometry geometry = PageGeometry::of(pdf.page(0));
        Tiling::TileSettings settings;
        settings.skipEmpty = true;
        settings.map = true;
        const Tiling::TileLayout layout =
            Tiling::TileLayout::compute(geometry.displayedWidth(), geometry.displayedHeight(), 595, 842,
                                        Tiling::PaperMargins{}, settings);
        if (layout.sheetCount() <= 16) // enough to reach every part; more only costs time
            PdfEngine::buildTiledPdf(pdf, 0, layout, settings, PdfEngine::TileCaption{});
    });
    return failures;
}

int exerciseLayersAndTiles(const QByteArray& bytes) {
    std::optional<OpenedPdf> pdf;
    if (attempt([&] { pdf.emplace(OpenedPdf::fromBytes(bytes, QStringLiteral("input.pdf"))); }))
        return 1;
    return layersAndTiles(bytes, *pdf);
}

int exercisePdfEngine(const QByteArray& bytes) {
    std::optional<OpenedPdf> pdf;
    if (attempt([&] { pdf.emplace(OpenedPdf::fromBytes(bytes, QStringLiteral("input.pdf"))); }))
        return 1;
    int failures = 0;
    int pages = 0;
    failures += attempt([&] { pages = pdf->pageCount(); });
    for (int i = -1; i <= std::min(pages, 3); ++i)
        failures += attempt([&] {
            PdfEngine::pageSize(*pdf, i);
            PdfEngine::pageInfo(*pdf, i);
        });
    failures += attempt([&] { countNodes(PdfEngine::parseBookmarks(*pdf)); });
    failures += attempt([&] { PdfEngine::buildPageCopy(*pdf, 0); });
    QByteArray cropped;
    failures += attempt([&] { cropped = PdfEngine::buildCroppedPdf(*pdf, false, 3.5, 5.0); });
    failures += attempt([&] { PdfEngine::buildCroppedPdf(*pdf, true, 5.0, 3.5); });
    if (!cropped.isEmpty())
        failures += attempt([&] {
            OpenedPdf croppedPdf = OpenedPdf::fromBytes(cropped, QStringLiteral("cropped.pdf"));
            PdfEngine::buildPaperPdf(croppedPdf, 792, 612, true);
        });
    failures += attempt([&] { PdfEngine::buildSelectedPagesPdf(*pdf, 1, 3); });
    failures += layersAndTiles(bytes, *pdf);
    return failures;
}

} // namespace PdfFixture
