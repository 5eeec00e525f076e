#pragma once

#include "page_tree.h"

#include <QByteArray>
#include <QString>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <map>
#include <memory>
#include <optional>
#include <vector>

// A PDF opened with QPDF, from a file (read as needed while it is open) or from
// bytes in memory (which QPDF reads without copying, so they live and die
// together here). Not shared between threads: every operation opens its own.
class OpenedPdf {
public:
    // Throws PdfError when the file cannot be read or is not a PDF.
    static OpenedPdf readFile(const QString& path);
    // Parses bytes already in memory; `name` appears in messages.
    static OpenedPdf fromBytes(QByteArray bytes, const QString& name);

    OpenedPdf(OpenedPdf&&) noexcept;
    OpenedPdf& operator=(OpenedPdf&&) noexcept;
    ~OpenedPdf();

    QPDF& qpdf() { return *m_qpdf; }
    int pageCount();
    // The page at a 0-based index; throws PdfError when there is none.
    QPDFPageObjectHelper page(int index);
    // Whether page(index) finds a page; where the page tree allows, without
    // reading the pages after it (pageCount() reads every kid of the root).
    bool hasPage(int index);
    // The 0-based index of a page object in the page tree, -1 when it is not one of its pages.
    int pageIndexOf(QPDFObjectHandle pageObject);

private:
    OpenedPdf(QByteArray bytes, std::unique_ptr<QPDF> qpdf);
    // QPDF's list of every page, which repairs damaged page trees but reads
    // every page object: only when the tree's counts cannot be followed.
    const std::vector<QPDFPageObjectHelper>& allPages();
    PageTree& tree();
    // The page at `index` found through the page tree, while QPDF's list is not in use.
    std::optional<QPDFPageObjectHelper> pageFromTree(int index);

    QByteArray m_bytes;
    std::unique_ptr<QPDF> m_qpdf;
    std::unique_ptr<PageTree> m_tree;
    std::optional<int> m_pageCount;
    std::vector<QPDFPageObjectHelper> m_allPages;
    std::map<QPDFObjGen, int> m_pageIndexes;
    bool m_allPagesRead = false;
};

// A new, empty document to build output in, with warnings kept off the console.
std::unique_ptr<QPDF> newEmptyPdf();

// Writes the whole document as PDF into `output` (which QPDF finishes);
// throws PdfError when QPDF cannot write it.
void savePdf(QPDF& pdf, Pipeline& output);
// The whole document as PDF bytes; throws PdfError when QPDF cannot write it.
QByteArray savePdfToBytes(QPDF& pdf);
