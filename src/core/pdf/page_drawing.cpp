/*
 * Builds pages of a target PDF out of source pages. makePageTemplate turns a page's content and
 * resources into a form XObject clipped to its visible box, addPageWithTemplate draws such a form
 * through a placement matrix on a new page, and addContentPage writes the page dictionary itself.
 * appendPageCopy chains the three for a one-to-one copy. Several content streams are joined only
 * when the target is written, so the source must stay open until then.
 */
#include "page_drawing.h"

#include "content_operands.h"
#include "foreign_copy.h"
#include "pdf_failure.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <charconv>
#include <cmath>

namespace {

QPDFObjectHandle pdfNumber(double value) {
    return QPDFObjectHandle::newReal(formatPdfNumber(value));
}

// A box anchored at the origin: 595 x 842 gives [0 0 595 842], the corners as integers and the
// size as formatted reals.
QPDFObjectHandle pdfRectangle(double width, double height) {
    QPDFObjectHandle box = QPDFObjectHandle::newArray();
    box.appendItem(QPDFObjectHandle::newInteger(0));
    box.appendItem(QPDFObjectHandle::newInteger(0));
    box.appendItem(pdfNumber(width));
    box.appendItem(pdfNumber(height));
    return box;
}

// A page's content streams, decoded and joined, provided when the document
// that holds them is written (the source is open until then).
class JoinedContents : public QPDFObjectHandle::StreamDataProvider {
public:
    explicit JoinedContents(QPDFPageObjectHelper page) : m_page(std::move(page)) {}
    // Called while the target is being written: QPDF joins the page's decoded content streams into
    // the pipeline, so the source page must still be readable then.
    void provideStreamData(QPDFObjGen const&, Pipeline* pipeline) override { m_page.pipeContents(pipeline); }

private:
    QPDFPageObjectHelper m_page;
};

} // namespace

namespace {

// As printf's %g writes it, whatever the locale.
std::string sixDigits(double value) {
    char buffer[64];
    // General format with precision 6 matches %g without consulting the locale; 64 characters hold
    // any such result, such as -1.23457e-308.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

} // namespace

void requireValidPageSize(double width, double height) {
    // The finiteness checks are needed for NaN, which passes both comparisons with zero.
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0)
        throw PdfFailure("Invalid page size " + sixDigits(width) + " x " + sixDigits(height) + " points");
}

QPDFObjectHandle makePageTemplate(QPDFPageObjectHelper sourcePage, const PageGeometry& geometry,
                                  ForeignCopier& into) {
    try {
        QPDF& target = into.target();
        QPDFObjectHandle page = sourcePage.getObjectHandle();
        QPDFObjectHandle contents = page.getKey("/Contents");
        QPDFObjectHandle form;
        if (contents.isStream()) {
            // One content stream: its data is copied as stored (still compressed)
            // instead of being decoded and encoded again; a stream of its own,
            // so that pages sharing a content stream never share a template.
            form = into.copyStreamAlone(contents);
        } else {
            // Several content streams (or none): joined when the document is written.
            form = target.newStream();
            // Null filter and decode parameters declare the provided data as unencoded, which
            // matches the decoded contents the provider writes.
            form.replaceStreamData(std::make_shared<JoinedContents>(sourcePage), QPDFObjectHandle::newNull(),
                                   QPDFObjectHandle::newNull());
        }
        QPDFObjectHandle dict = form.getDict();
        dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
        // Inherited /Resources from parent nodes count too; a page with none gets an empty
        // dictionary so the form still has the key.
        QPDFObjectHandle resources = sourcePage.getAttribute("/Resources", false);
        dict.replaceKey("/Resources",
                        resources.isDictionary() ? into.copy(resources) : QPDFObjectHandle::newDictionary());
        // A copied stream's own /Group is removed when the page has none, so the form never claims
        // a group the page lacks.
        if (QPDFObjectHandle group = page.getKey("/Group"); group.isDictionary())
            dict.replaceKey("/Group", into.copy(group));
        else
            dict.removeKey("/Group");
        // The reader sees the crop box (not the trim box). No /Matrix: the
        // caller's placement does it all.
        dict.replaceKey("/BBox", QPDFObjectHandle::newFromRectangle(geometry.box()));
        dict.removeKey("/Matrix");
        return form;
    } catch (const PdfFailure&) {
        // A PdfFailure already has its message and passes unchanged instead of being wrapped by
        // the handler below.
        throw;
    } catch (const std::exception& e) {
        // Other exceptions, such as QPDF's errors on damaged objects, become PdfFailure with this
        // prefix.
        throw PdfFailure(std::string("The page's content cannot be read: ") + e.what());
    }
}

void addPageWithTemplate(QPDF& target, double width, double height, int rotation,
                         QPDFObjectHandle pageTemplate, const QPDFMatrix& placement) {
    requireValidPageSize(width, height);
    std::string content;
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    if (!pageTemplate.isNull()) {
        // Saves the state, clips to the new page's rectangle (for 612 x 792: 0 0 612 792 re W n),
        // applies the placement, draws the form as /Fx0 and restores.
        content = "q\n0 0 " + formatPdfNumber(width) + ' ' + formatPdfNumber(height) + " re W n\n" +
                  pdfMatrixOperands(placement) + " cm\n/Fx0 Do\nQ\n";
        QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
        xobjects.replaceKey("/Fx0", pageTemplate);
        resources.replaceKey("/XObject", xobjects);
    }
    // With a null template the content stays empty and the resources an empty dictionary.
    addContentPage(target, width, height, rotation, resources, content);
}

void addContentPage(QPDF& target, double width, double height, int rotation, QPDFObjectHandle resources,
                    const std::string& content) {
    requireValidPageSize(width, height);
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", pdfRectangle(width, height));
    // Zero is the default, so /Rotate is written only otherwise; the value is not checked here.
    if (rotation != 0)
        page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(rotation));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", target.newStream(content));
    // The page is made indirect first; false appends it after the existing pages.
    QPDFPageDocumentHelper(target).addPage(QPDFPageObjectHelper(target.makeIndirectObject(page)), false);
}

QPDFObjectHandle standardFont(QPDF& pdf, const char* baseFont) {
    QPDFObjectHandle font = QPDFObjectHandle::newDictionary();
    font.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
    font.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1"));
    font.replaceKey("/BaseFont", QPDFObjectHandle::newName(baseFont));
    font.replaceKey("/Encoding", QPDFObjectHandle::newName("/WinAnsiEncoding"));
    return pdf.makeIndirectObject(font);
}

void appendPageCopy(ForeignCopier& into, QPDFPageObjectHelper sourcePage) {
    // Read first: a page without a usable media box throws before anything is added to the target.
    const PageGeometry geometry = PageGeometry::of(sourcePage);
    QPDFObjectHandle pageTemplate = makePageTemplate(sourcePage, geometry, into);
    // boxToOrigin scales by /UserUnit and moves the box's corner to 0,0: crop box 10 20 110 220
    // with unit 1 maps (10,20) to (0,0) on a 100 x 200 page.
    addPageWithTemplate(into.target(), geometry.width(), geometry.height(), geometry.rotation(), pageTemplate,
                        geometry.boxToOrigin());
}
