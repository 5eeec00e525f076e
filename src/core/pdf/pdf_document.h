#pragma once

#include "page_tree.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A PDF opened with QPDF, from a file (read as needed while it is open) or
// from bytes in memory that outlive it. Finds pages through the page tree
// where it can (PageTree), through QPDF's repaired list where it cannot. Not
// shared between threads: every operation opens its own. Its failures are
// PdfFailure; OpenedPdf is the same for the rest of the application.
class PdfDocument {
public:
    // `path` as the system takes it; messages name the file by its last part.
    // Throws PdfFailure when the file cannot be read or is not a PDF.
    static PdfDocument openFile(const std::string& path);
    // Parses `size` bytes at `data`, which QPDF reads without copying: they
    // must outlive the document. `name` appears in messages.
    static PdfDocument openMemory(const char* data, std::size_t size, const std::string& name);

    PdfDocument(PdfDocument&&) noexcept;
    PdfDocument& operator=(PdfDocument&&) noexcept;
    ~PdfDocument();

    QPDF& qpdf() { return *m_qpdf; }
    int pageCount();
    // The page at a 0-based index; throws PdfFailure when there is none.
    QPDFPageObjectHelper page(int index);
    // Whether page(index) finds a page; where the page tree allows, without
    // reading the pages after it (pageCount() reads every kid of the root).
    bool hasPage(int index);
    // The 0-based index of a page object in the page tree, -1 when it is not one of its pages.
    int pageIndexOf(QPDFObjectHandle pageObject);
    // Whether pages now come from QPDF's repaired list (the tree could not be followed).
    bool usesRepairedPageList() const { return m_allPagesRead; }

private:
    explicit PdfDocument(std::unique_ptr<QPDF> qpdf);
    // QPDF's list of every page, which repairs damaged page trees but reads
    // every page object: only when the tree's counts cannot be followed.
    const std::vector<QPDFPageObjectHelper>& allPages();
    PageTree& tree();
    // The page at `index` found through the page tree, while QPDF's list is not in use.
    std::optional<QPDFPageObjectHelper> pageFromTree(int index);

    std::unique_ptr<QPDF> m_qpdf;
    std::unique_ptr<PageTree> m_tree;
    std::optional<int> m_pageCount;
    std::vector<QPDFPageObjectHelper> m_allPages;
    std::map<QPDFObjGen, int> m_pageIndexes;
    bool m_allPagesRead = false;
};

// A new, empty document to build output in, with warnings kept off the console.
std::unique_ptr<QPDF> newEmptyPdf();

// Writes the whole document as PDF into `output` (which QPDF finishes), the
// same document always as the same bytes; throws PdfFailure when QPDF cannot write it.
void savePdf(QPDF& pdf, Pipeline& output);
