#pragma once

#include "pdf_fixture_render.h"

#include <QByteArray>
#include <QRect>

#include <string>

// A page with one black square, for measuring the scale a print path applies:
// a 72 pt square must come out 72 px wide at 72 dpi.
namespace PdfFixture {

// One page of `width` x `height` pt drawn by `content` (a content stream).
QByteArray makeContentPage(double width, double height, const std::string& content);

// One page of `width` x `height` pt, white, with a black square of `side` pt
// whose top-left corner is (`left`, `top`) pt from the page's top-left corner.
QByteArray makeMarkPage(double width, double height, double left, double top, double side);

// The bounding box of the pixels darker than mid-grey; a null rect when none.
QRect darkBounds(const Raster& image);

} // namespace PdfFixture
