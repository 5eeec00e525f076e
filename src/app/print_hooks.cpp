/*
 * Fills the two print-preview hooks with functions that find the navigator holding the caller's
 * widget and push a new preview page onto it.
 */
#include "print_hooks.h"

#include "navigation/navigator.h"
#include "printing/print_preview_multiple_page.h"
#include "printing/print_preview_page.h"

void installPrintHooks() {
    openPrintPreview = [](QWidget* context, const QString& pdfFile, const QString& documentId,
                          const std::optional<LayerChoice>& layers) {
        // When the context widget has no navigator above it, the request is dropped and nothing
        // opens.
        if (Navigator* navigator = Navigator::of(context))
            navigator->push(new PrintPreviewPage(pdfFile, documentId, layers));
    };
    openPrintPreviewMultiple = [](QWidget* context, const QString& pdfFile, const QString& documentId,
                                  int currentPage, const std::optional<LayerChoice>& layers) {
        if (Navigator* navigator = Navigator::of(context))
            navigator->push(new PrintPreviewMultiplePage(pdfFile, documentId, currentPage, layers));
    };
}
