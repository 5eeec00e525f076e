/*
 * Defines both print hooks; each stays empty until something assigns it.
 */
#include "open_print_preview.h"

OpenPrintPreview openPrintPreview;
OpenPrintPreviewMultiple openPrintPreviewMultiple;
