#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <map>
#include <optional>
#include <vector>

// Pages found through the counts of the page tree, as readers find them: one
// path from the root to the page, not the whole tree. QPDF's own page list
// reads every page object, and in a document that keeps its objects in object
// streams that means decoding nearly the whole file. Each answer checks the
// nodes it passes (types, kids' counts adding up to the node's, no cycles) and
// is none when they are inconsistent: the caller then falls back to QPDF's
// list, which repairs damaged trees. Nodes listed by a node other than their
// /Parent, and counts above the number of objects in the file, are
// inconsistent: a tree whose nodes are shared declares pages it does not hold,
// and QPDF's list refuses it. A node with more kids than the file has objects
// lists pages again and again: PdfError, as QPDF's list would copy each. The nodes read are kept, so that
// going through every page of a flat tree stays linear.
class PageTree {
public:
    explicit PageTree(QPDF& pdf) : m_pdf(pdf) {}

    // The number of pages, when the root's /Count agrees with its kids.
    std::optional<int> pageCount();
    // The page object at a 0-based index below pageCount.
    std::optional<QPDFObjectHandle> pageAt(int index);
    // The 0-based index of a page object, climbing its /Parent chain to the root.
    std::optional<int> indexOf(QPDFObjectHandle page);

private:
    struct Kid {
        QPDFObjectHandle object;
        long long before; // pages under the earlier kids of the node
        long long pages;  // pages under this kid
    };
    struct Node {
        std::vector<Kid> kids;
        std::map<QPDFObjGen, size_t> positions;
    };
    // A node's kids, when their counts add up to the node's; null otherwise.
    const Node* consistentNode(QPDFObjectHandle node);

    QPDF& m_pdf;
    std::optional<long long> m_objectCount; // a bound on the number of pages
    std::map<QPDFObjGen, std::optional<Node>> m_nodes;
};
