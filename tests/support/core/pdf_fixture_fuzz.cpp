#include "pdf_fixture_fuzz.h"

#include "pdf/bookmark_parser.h"
#include "pdf/crop_and_place.h"
#include "pdf/page_copy.h"
#include "pdf/page_size.h"
#include "pdf/pdf_error.h"
#include "pdf/selected_pages.h"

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
    return failures;
}

} // namespace PdfFixture
