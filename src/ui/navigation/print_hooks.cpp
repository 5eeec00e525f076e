#include "print_hooks.h"

#include "navigator.h"
#include "screens/placeholder_page.h"
#include "screens/print_preview.h"
#include "screens/print_preview_multiple.h"

OpenPrintPreview openPrintPreview;
OpenPrintPreviewMultiple openPrintPreviewMultiple;

void installPrintHooks() {
    openPrintPreview = [](QWidget* context, const QString& pdfFile, const QString& documentId) {
        if (Navigator* navigator = Navigator::of(context))
            navigator->push(new PrintPreviewPage(pdfFile, documentId));
    };
    openPrintPreviewMultiple = [](QWidget* context, const QString& pdfFile, const QString& documentId,
                                  int currentPage) {
        if (Navigator* navigator = Navigator::of(context))
            navigator->push(new PrintPreviewMultiplePage(pdfFile, documentId, currentPage));
    };
}
