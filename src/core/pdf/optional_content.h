#pragma once

#include "foreign_copy.h"

#include <qpdf/QPDF.hh>

// Gives the copier's target the optional-content configuration (layers) of `source`: its
// groups, its default configuration /D (which layers are on and off, their
// order and radio-button groups, the print and view states) and its other
// configurations. Content copied from `source` keeps referring to the same
// groups, so layers hidden by default in the source stay hidden in the target,
// on screen and on paper. Nothing happens when the source has no layers.
void carryOptionalContent(QPDF& source, ForeignCopier& into);

// The lowest PDF version that can hold what carryOptionalContent added.
inline constexpr const char* optionalContentPdfVersion = "1.5";
