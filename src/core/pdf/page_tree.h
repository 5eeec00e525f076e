#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <optional>

// Pages found through the counts of the page tree, as readers find them: one
// path from the root to the page, not the whole tree. QPDF's own page list
// reads every page object, and in a document that keeps its objects in object
// streams that means decoding nearly the whole file. Each answer checks the
// nodes it passes (types, kids' counts adding up to the node's, no cycles) and
// is none when they are inconsistent: the caller then falls back to QPDF's
// list, which repairs damaged trees.
namespace PageTree {

// The number of pages, when the root's /Count agrees with its kids.
std::optional<int> pageCount(QPDF& pdf);
// The page object at a 0-based index below pageCount.
std::optional<QPDFObjectHandle> pageAt(QPDF& pdf, int index);
// The 0-based index of a page object, climbing its /Parent chain to the root.
std::optional<int> indexOf(QPDF& pdf, QPDFObjectHandle page);

} // namespace PageTree
