#pragma once

#include <QString>

#include <functional>

class QWidget;

// How the viewer opens the print screens without knowing them. Set once by the
// entry point before the root view starts; empty until then.
using OpenPrintPreview =
    std::function<void(QWidget* context, const QString& pdfFile, const QString& documentId)>;
using OpenPrintPreviewMultiple =
    std::function<void(QWidget* context, const QString& pdfFile, const QString& documentId, int currentPage)>;

extern OpenPrintPreview openPrintPreview;
extern OpenPrintPreviewMultiple openPrintPreviewMultiple;

// Sets both hooks: each pushes its print screen over the caller's screen and
// returns without waiting for it to close.
void installPrintHooks();
