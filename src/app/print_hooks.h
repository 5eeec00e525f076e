#pragma once

#include "navigation/open_print_preview.h"

// Sets openPrintPreview and openPrintPreviewMultiple: each pushes its print
// screen over the caller's screen and returns without waiting for it to close.
void installPrintHooks();
