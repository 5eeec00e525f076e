#pragma once

#include "foreign_copy.h"
#include "page_geometry.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFMatrix.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <string>

// A source page's content as a form XObject of the copier's target: the page's content
// streams with the resources they need, in the page's own user space (its
// rotation not applied), clipped to the page's visible box. Annotations (links,
// form fields, comments) are not part of it. The source document must stay open
// until the target has been saved, since the content is copied then.
QPDFObjectHandle makePageTemplate(QPDFPageObjectHelper sourcePage, const PageGeometry& geometry,
                                  ForeignCopier& into);

// Appends to `target` a page exactly `width` x `height` points (never turned
// upright), declaring `rotation` (0, 90, 180 or 270), on which `pageTemplate`
// is drawn through `placement` (source user space to the new page's PDF space)
// at its own size. A null template leaves the page empty.
void addPageWithTemplate(QPDF& target, double width, double height, int rotation,
                         QPDFObjectHandle pageTemplate, const QPDFMatrix& placement);

// Appends to the copier's target a copy of `sourcePage` at its stored size (crop box,
// before rotation) declaring the same rotation, so it shows and prints as the
// source page does. The source must stay open until the target is saved.
void appendPageCopy(ForeignCopier& into, QPDFPageObjectHelper sourcePage);

// Appends to `target` a page exactly `width` x `height` points declaring
// `rotation` (0, 90, 180 or 270), drawn by `content` with `resources`.
void addContentPage(QPDF& target, double width, double height, int rotation, QPDFObjectHandle resources,
                    const std::string& content);

// One of the standard 14 fonts (such as "/Helvetica") with WinAnsiEncoding, as
// an object of `pdf` that the pages' resources can share.
QPDFObjectHandle standardFont(QPDF& pdf, const char* baseFont);

// Throws PdfFailure unless the size can be a page: finite and above zero.
void requireValidPageSize(double width, double height);
