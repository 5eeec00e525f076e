#pragma once

#include "pdf/layer_choice.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// How a screen opens the print screens without knowing them: the application
// installs both (installPrintHooks); empty until then. The caller passes all a
// print screen needs, the layers chosen in it included (none: the document's
// own configuration).
using OpenPrintPreview =
    std::function<void(QWidget* context, const QString& pdfFile, const QString& documentId,
                       const std::optional<LayerChoice>& layers)>;
using OpenPrintPreviewMultiple =
    std::function<void(QWidget* context, const QString& pdfFile, const QString& documentId, int currentPage,
                       const std::optional<LayerChoice>& layers)>;

extern OpenPrintPreview openPrintPreview;
extern OpenPrintPreviewMultiple openPrintPreviewMultiple;
