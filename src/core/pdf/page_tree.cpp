#include "page_tree.h"

#include "pdf_failure.h"

#include <algorithm>
#include <climits>
#include <set>

namespace {

// Deeper trees are damaged (a balanced tree of this depth holds far more pages than a PDF can).
constexpr int deepestTree = 64;

bool isNamed(QPDFObjectHandle dict, const char* key, const char* name) {
    QPDFObjectHandle value = dict.getKey(key);
    return value.isName() && value.getName() == name;
}

// The number of pages under a kid of the tree: 1 for a page, the declared count for a node.
std::optional<long long> pagesUnder(QPDFObjectHandle kid) {
    if (!kid.isIndirect() || !kid.isDictionary())
        return std::nullopt;
    if (isNamed(kid, "/Type", "/Page") && !kid.hasKey("/Kids"))
        return 1;
    QPDFObjectHandle count = kid.getKey("/Count");
    if (isNamed(kid, "/Type", "/Pages") && kid.getKey("/Kids").isArray() && count.isInteger() &&
        count.getIntValue() >= 0 && count.getIntValue() <= INT_MAX)
        return count.getIntValue();
    return std::nullopt;
}

bool isPage(QPDFObjectHandle object) {
    return !object.hasKey("/Kids");
}

} // namespace

long long PageTree::objectCountAtLeast(long long wanted) {
    // The entries of the file's cross-reference table, read without resolving
    // any object, are enough for a sound file.
    if (!m_xrefEntries)
        m_xrefEntries = static_cast<long long>(m_pdf.getXRefTable().size());
    if (wanted <= *m_xrefEntries)
        return *m_xrefEntries;
    // Beyond them, the objects QPDF holds, objects made since it read the file
    // included. Counting them resolves every object of the file (it nulls the
    // references to missing objects first): only for damaged or modified files.
    if (!m_objectCount)
        m_objectCount = std::max(*m_xrefEntries, static_cast<long long>(m_pdf.getObjectCount()));
    return *m_objectCount;
}

PageTree::Node* PageTree::readNode(QPDFObjectHandle node) {
    if (!node.isIndirect())
        return nullptr;
    const QPDFObjGen id = node.getObjGen();
    if (const auto known = m_nodes.find(id); known != m_nodes.end())
        return known->second ? &*known->second : nullptr;
    std::optional<Node>& entry = m_nodes[id];
    const std::optional<long long> declared = pagesUnder(node);
    if (!declared || !isNamed(node, "/Type", "/Pages"))
        return nullptr;
    QPDFObjectHandle kids = node.getKey("/Kids");
    // More kids than objects: one page listed over and over. QPDF's list would
    // copy the page for every repeat (a few kilobytes make millions of pages).
    if (const int listed = kids.getArrayNItems(); listed > objectCountAtLeast(listed))
        throw PdfFailure("The PDF's page tree is damaged: a node lists " + std::to_string(listed) +
                         " pages in a file of " + std::to_string(objectCountAtLeast(listed)) + " objects");
    // Every page is an object of its own: a count beyond the file's objects
    // comes from nodes listed under several parents (a few objects can then
    // declare billions of pages).
    if (*declared > objectCountAtLeast(*declared))
        return nullptr;
    entry = Node{id, kids, kids.getArrayNItems(), *declared};
    return &*entry;
}

bool PageTree::readNextKid(Node& node) {
    if (node.broken || node.kids.size() >= static_cast<size_t>(node.listed))
        return false;
    QPDFObjectHandle kid = node.kidArray.getArrayItem(static_cast<int>(node.kids.size()));
    const std::optional<long long> pages = pagesUnder(kid);
    node.broken = !pages || node.total + *pages > node.declared ||
                  // A kid listed twice would stand for two places at once.
                  !node.positions.emplace(kid.getObjGen(), node.kids.size()).second ||
                  // A node is the kid of its /Parent only: one listed by another node too is shared.
                  (!isPage(kid) && kid.getKey("/Parent").getObjGen() != node.id);
    if (node.broken)
        return false;
    node.kids.push_back({kid, node.total, *pages});
    node.total += *pages;
    return true;
}

const PageTree::Node* PageTree::consistentNode(QPDFObjectHandle object) {
    Node* node = readNode(object);
    if (!node)
        return nullptr;
    while (readNextKid(*node)) {
    }
    return !node->broken && node->total == node->declared ? node : nullptr;
}

std::optional<int> PageTree::pageCount() {
    QPDFObjectHandle root = m_pdf.getRoot().getKey("/Pages");
    if (!consistentNode(root))
        return std::nullopt;
    return static_cast<int>(*pagesUnder(root));
}

std::optional<QPDFObjectHandle> PageTree::pageAt(int index) {
    QPDFObjectHandle object = m_pdf.getRoot().getKey("/Pages");
    std::set<QPDFObjGen> path;
    long long remaining = index;
    while (static_cast<int>(path.size()) < deepestTree) {
        if (!path.insert(object.getObjGen()).second)
            return std::nullopt;
        Node* node = readNode(object);
        if (!node)
            return std::nullopt;
        // The kids are checked as far as the one that holds the page: the
        // pages before it do not depend on the kids after it.
        while (node->total <= remaining && readNextKid(*node)) {
        }
        if (node->broken)
            return std::nullopt;
        // The last kid that starts at or before the page; kids without pages start where the next does.
        auto kid = std::upper_bound(node->kids.begin(), node->kids.end(), remaining,
                                    [](long long value, const Kid& k) { return value < k.before; });
        if (kid == node->kids.begin())
            return std::nullopt;
        --kid;
        if (remaining >= kid->before + kid->pages)
            return std::nullopt; // the index is past the node's pages
        remaining -= kid->before;
        if (isPage(kid->object))
            return kid->object; // remaining is 0
        object = kid->object;
    }
    return std::nullopt;
}

std::optional<int> PageTree::indexOf(QPDFObjectHandle page) {
    if (!page.isIndirect() || pagesUnder(page) != 1 || !isPage(page))
        return std::nullopt;
    const QPDFObjGen rootId = m_pdf.getRoot().getKey("/Pages").getObjGen();
    long long index = 0;
    QPDFObjectHandle child = page;
    std::set<QPDFObjGen> path{page.getObjGen()};
    while (static_cast<int>(path.size()) < deepestTree) {
        QPDFObjectHandle parent = child.getKey("/Parent");
        if (!parent.isIndirect() || !path.insert(parent.getObjGen()).second)
            return std::nullopt;
        const Node* read = consistentNode(parent);
        if (!read)
            return std::nullopt;
        const auto position = read->positions.find(child.getObjGen());
        if (position == read->positions.end())
            return std::nullopt;
        index += read->kids[position->second].before;
        if (parent.getObjGen() == rootId)
            return static_cast<int>(index);
        child = parent;
    }
    return std::nullopt;
}
