#pragma once

#include "pdf/pdf_error.h"

// The page the viewer shows has no counterpart among the engine's pages:
// nothing is printed. The message is for the user.
class PageNotShown : public PdfError {
public:
    using PdfError::PdfError;
};
