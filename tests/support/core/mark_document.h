#pragma once

#include <QByteArray>
#include <QList>
#include <QSizeF>

// Multi-page documents for the page-range tests.
namespace PdfFixture {

// `pageCount` pages of `width` x `height` pt, each white with one black square
// of `side` pt whose top-left corner lies one inch from the page's top-left
// corner: printed at true size the square measures `side` px at 72 dpi.
QByteArray makeMarkDocument(int pageCount, double width, double height, double side = 72.0);

// Pages of the given sizes in pt, each with the page grid of makePdf, so that
// a page of a generated document tells by its size which source page it is.
QByteArray makeSizedDocument(const QList<QSizeF>& pageSizes);

} // namespace PdfFixture
