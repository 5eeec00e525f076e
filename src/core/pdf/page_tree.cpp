#include "page_tree.h"

#include <climits>
#include <set>
#include <vector>

namespace PageTree {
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

// A node's kids with their page counts, when they add up to the node's own count.
struct Kid {
    QPDFObjectHandle object;
    long long pages;
};
std::optional<std::vector<Kid>> consistentKids(QPDFObjectHandle node) {
    const std::optional<long long> declared = pagesUnder(node);
    if (!declared || !isNamed(node, "/Type", "/Pages"))
        return std::nullopt;
    std::vector<Kid> kids;
    long long total = 0;
    for (QPDFObjectHandle kid : node.getKey("/Kids").aitems()) {
        const std::optional<long long> pages = pagesUnder(kid);
        if (!pages)
            return std::nullopt;
        total += *pages;
        if (total > *declared)
            return std::nullopt;
        kids.push_back({kid, *pages});
    }
    if (total != *declared)
        return std::nullopt;
    return kids;
}

QPDFObjectHandle treeRoot(QPDF& pdf) {
    return pdf.getRoot().getKey("/Pages");
}

} // namespace

std::optional<int> pageCount(QPDF& pdf) {
    QPDFObjectHandle root = treeRoot(pdf);
    if (!consistentKids(root))
        return std::nullopt;
    return static_cast<int>(*pagesUnder(root));
}

std::optional<QPDFObjectHandle> pageAt(QPDF& pdf, int index) {
    QPDFObjectHandle node = treeRoot(pdf);
    std::set<QPDFObjGen> path;
    long long remaining = index;
    while (static_cast<int>(path.size()) < deepestTree) {
        if (!path.insert(node.getObjGen()).second)
            return std::nullopt;
        const std::optional<std::vector<Kid>> kids = consistentKids(node);
        if (!kids)
            return std::nullopt;
        bool descended = false;
        for (Kid kid : *kids) {
            if (remaining >= kid.pages) {
                remaining -= kid.pages;
                continue;
            }
            if (!kid.object.hasKey("/Kids"))
                return kid.object; // a page: remaining is 0
            node = kid.object;
            descended = true;
            break;
        }
        if (!descended)
            return std::nullopt; // the index is past the node's pages
    }
    return std::nullopt;
}

std::optional<int> indexOf(QPDF& pdf, QPDFObjectHandle page) {
    if (!page.isIndirect() || pagesUnder(page) != 1 || page.hasKey("/Kids"))
        return std::nullopt;
    const QPDFObjGen rootId = treeRoot(pdf).getObjGen();
    long long index = 0;
    QPDFObjectHandle child = page;
    std::set<QPDFObjGen> path{page.getObjGen()};
    while (static_cast<int>(path.size()) < deepestTree) {
        QPDFObjectHandle parent = child.getKey("/Parent");
        if (!parent.isIndirect() || !path.insert(parent.getObjGen()).second)
            return std::nullopt;
        const std::optional<std::vector<Kid>> kids = consistentKids(parent);
        if (!kids)
            return std::nullopt;
        bool found = false;
        for (Kid kid : *kids) {
            if (kid.object.getObjGen() == child.getObjGen()) {
                found = true;
                break;
            }
            index += kid.pages;
        }
        if (!found)
            return std::nullopt;
        if (parent.getObjGen() == rootId)
            return static_cast<int>(index);
        child = parent;
    }
    return std::nullopt;
}

} // namespace PageTree
