/*
 * Fills the two print hooks with lambdas that find the calling widget's Navigator and push a new
 * print screen onto it, along with the layers chosen in the calling viewer. installPrintHooks must
 * run before either hook is called, because calling an empty std::function throws
 * std::bad_function_call.
 */
#include "print_hooks.h"

#include "navigator.h"
#include "screens/document_viewer_page.h"
#include "screens/print_preview.h"
#include "screens/print_preview_multiple.h"

OpenPrintPreview openPrintPreview;
OpenPrintPreviewMultiple openPrintPreviewMultiple;

namespace {

// The layers chosen in the viewer that asks; nothing from any other screen.
std::optional<LayerChoice> layersOf(QWidget* context) {
    // qobject_cast yields null for a null context and for any widget that is not a PdfPreviewPage,
    // so those callers get no layer choice.
    if (auto* viewer = qobject_cast<PdfPreviewPage*>(context))
        return viewer->layerChoice();
    return std::nullopt;
}

} // namespace

void installPrintHooks() {
    openPrintPreview = [](QWidget* context, const QString& pdfFile, const QString& documentId) {
        const std::optional<LayerChoice> layers = layersOf(context);
        // With no Navigator among the context's ancestors nothing is pushed and the hook returns
        // quietly; push is called without a route, so the print screen has an empty route name.
        if (Navigator* navigator = Navigator::of(context))
            navigator->push(new PrintPreviewPage(pdfFile, documentId, layers));
    };
    openPrintPreviewMultiple = [](QWidget* context, const QString& pdfFile, const QString& documentId,
                                  int currentPage) {
        const std::optional<LayerChoice> layers = layersOf(context);
        if (Navigator* navigator = Navigator::of(context))
            navigator->push(new PrintPreviewMultiplePage(pdfFile, documentId, currentPage, layers));
    };
}
