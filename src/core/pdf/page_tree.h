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
// nodes it passes (types, kids' counts within the node's, no cycles) and is
// none when they are inconsistent: the caller then falls back to QPDF's list,
// which repairs damaged trees. A page is found by checking the kids of each
// node on its path up to the one that holds it (the kids after it cannot move
// it); the count checks every kid of the root, and is none unless they add up
// to its /Count. Nodes listed by a node other than their /Parent, and counts
// above the number of objects in the file, are inconsistent: a tree whose
// nodes are shared declares pages it does not hold, and QPDF's list refuses
// it. A node with more kids than the file has objects lists pages again and
// again: PdfFailure, as QPDF's list would copy each. The kids checked are kept,
// so that going through every page of a flat tree stays linear.
class PageTree {
public:
    explicit PageTree(QPDF& pdf) : m_pdf(pdf) {}

    // The number of pages, when the root's /Count agrees with its kids.
    std::optional<int> pageCount();
    // The page object at a 0-based index, when the nodes down to it are consistent.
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
        QPDFObjGen id;
        QPDFObjectHandle kidArray;
        int listed = 0;         // entries of /Kids
        long long declared = 0; // its /Count
        std::vector<Kid> kids;  // the kids checked so far, in their order
        std::map<QPDFObjGen, size_t> positions;
        long long total = 0; // pages under the kids checked so far
        bool broken = false; // a kid checked does not fit the node
    };
    // A node of the tree, its kids not checked yet; null when it is no node
    // or more than the file could hold.
    Node* readNode(QPDFObjectHandle node);
    // Checks the node's next kid; false when there is none or it breaks the node.
    bool readNextKid(Node& node);
    // A node whose kids are all checked and add up to its count; null otherwise.
    const Node* consistentNode(QPDFObjectHandle node);
    // A number of objects in the file that is at least `wanted` when the file
    // has that many: the entries of its cross-reference table, or, when
    // `wanted` is more, every object counted (which reads the whole file).
    long long objectCountAtLeast(long long wanted);

    QPDF& m_pdf;
    std::optional<long long> m_xrefEntries;
    std::optional<long long> m_objectCount; // every object QPDF holds
    std::map<QPDFObjGen, std::optional<Node>> m_nodes;
};
