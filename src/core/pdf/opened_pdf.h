#pragma once

#include "pdf_document.h"

#include <QByteArray>
#include <QString>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

// A PDF opened with QPDF (a PdfDocument), from a file (read as needed while it
// is open), a compiled-in resource or bytes in memory (which QPDF reads
// without copying, so they live and die together here). Its failures are
// PdfError. Not shared between threads: every operation opens its own.
class OpenedPdf {
public:
    // Throws PdfError when the file cannot be read or is not a PDF.
    static OpenedPdf readFile(const QString& path);
    // Parses bytes already in memory; `name` appears in messages.
    static OpenedPdf fromBytes(QByteArray bytes, const QString& name);

    QPDF& qpdf() { return m_document.qpdf(); }
    PdfDocument& document() { return m_document; }
    int pageCount();
    // The page at a 0-based index; throws PdfError when there is none.
    QPDFPageObjectHelper page(int index);
    // Whether page(index) finds a page; where the page tree allows, without
    // reading the pages after it (pageCount() reads every kid of the root).
    bool hasPage(int index);
    // The 0-based index of a page object in the page tree, -1 when it is not one of its pages.
    int pageIndexOf(QPDFObjectHandle pageObject);

private:
    OpenedPdf(QByteArray bytes, PdfDocument document);

    QByteArray m_bytes;     // what m_document reads, when it came from memory
    PdfDocument m_document; // destroyed before the bytes
};

// The whole document as PDF bytes; throws PdfError when QPDF cannot write it.
QByteArray savePdfToBytes(QPDF& pdf);
