/*
 * Lays out sixteen pages of a source PDF as a four-by-four grid on one new page and writes it.
 * Each cell takes the next source page, starting again from the first when the source has fewer
 * than sixteen. That page becomes a form XObject bounded by its crop box, is copied into the new
 * document and is drawn scaled to fit its cell. The source QPDF stays in scope until the writer
 * has run.
 */
#include "a0_plan.h"

#include "pdf/content_operands.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace A0Plan {

void write(const QString& source, const QString& path) {
    QPDF in;
    in.setSuppressWarnings(true);
    in.processFile(source.toLocal8Bit().constData());
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(in).getAllPages();
    if (pages.empty())
        throw std::runtime_error("the plan's source has no page");
    QPDF out;
    out.emptyPDF();
    // Cells are 596 by 842.5 units: the page split in four both ways.
    const double width = 2384, height = 3370, cellWidth = width / 4, cellHeight = height / 4;
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    std::string content;
    for (int i = 0; i < 16; ++i) {
        QPDFPageObjectHelper page = pages[size_t(i) % pages.size()];
        QPDFObjectHandle form = page.getFormXObjectForPage(false);
        const QPDFObjectHandle::Rectangle box = page.getCropBox(false, false).getArrayAsRectangle();
        // The form's bounds become the crop box, the same rectangle that the scale and offsets
        // below are taken from.
        form.replaceKey("/BBox", page.getCropBox(false, false).shallowCopy());
        const std::string name = "/Fx" + std::to_string(i);
        xobjects.replaceKey(name, out.copyForeignObject(form));
        // Fits the crop box into the cell and keeps its proportions: a 612 by 792 box gives
        // min(596/612, 842.5/792), about 0.974.
        const double scale = std::min(cellWidth / (box.urx - box.llx), cellHeight / (box.ury - box.lly));
        // Locale-free operands: the application has set the user's locale by now.
        const QPDFMatrix placement(scale, 0, 0, scale, (i % 4) * cellWidth - box.llx * scale,
                                   height - (i / 4 + 1) * cellHeight - box.lly * scale);
        // Cell i sits in column i % 4 and row i / 4, counted from the top: i = 5 lands at x 596
        // and y 1685, less the box's scaled lower-left corner. q and Q keep each cm from carrying
        // into the next placement.
        content += "q " + pdfMatrixOperands(placement) + " cm " + name + " Do Q\n";
    }
    QPDFObjectHandle page = out.makeIndirectObject(QPDFObjectHandle::newDictionary());
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox",
                    QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, width, height)));
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&out, content));
    QPDFPageDocumentHelper(out).addPage(QPDFPageObjectHelper(page), false);
    QPDFWriter writer(out, path.toLocal8Bit().constData());
    writer.write();
}

} // namespace A0Plan
