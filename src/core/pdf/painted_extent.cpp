/*
 * Measures where a page paints by replaying its content through ExtentCollector, a QPDF parser
 * callback that follows the transformation matrix, line width, path and text matrices, and records
 * each painted path, text run, image or form as a padded rectangle in reader coordinates.
 * PaintedExtent::of first charges the decoded size of the page's streams to a ContentBudget
 * through CountingPipeline, and only then parses. Forms are charged and parsed in turn against the
 * same budget, with a shared set of open forms that stops cycles. Any failure, an exceeded budget
 * included, replaces the rectangles with the whole displayed page.
 */
#include "painted_extent.h"

#include "utils/diagnostics.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFMatrix.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace {

// Forms nested deeper than this are not parsed: the page's collector is depth 0, and a collector
// at depth 12 records a form it draws as its whole /BBox, or fails when the form has none.
constexpr int maximumFormDepth = 12;
// Anti-aliasing and rounding around painted edges.
constexpr double edgePadding = 1.0;
// Past this many rectangles a list is folded into the one rectangle around
// them: larger, never smaller, and a page of millions of strokes stays small.
constexpr qsizetype foldedRectangles = 4096;
// What a form call costs at least, so that many calls of tiny forms end too.
constexpr long long formCallCost = 1024;

// The decoded content a page may still have measured, shared by its forms.
struct ContentBudget {
    // One budget serves the page and every form it draws, so nested forms cannot each claim the
    // full amount.
    long long remaining = PaintedExtent::maximumContentBytes;
    // Once set it stays set: handleObject and drawXObject check it before doing more work.
    bool exceeded = false;
};

// Counts decoded bytes as they pass and stops the decoding past the budget,
// so that a compressed stream of gigabytes is never held, nor even decoded.
class CountingPipeline : public Pipeline {
public:
    // No next pipeline: the bytes are counted and dropped, never kept.
    CountingPipeline(ContentBudget& budget) : Pipeline("content size", nullptr), m_budget(budget) {}
    // The throw is what stops the decoding midway; charge catches it and reads the flag. Example:
    // with 2 MiB left, a 3 MiB write leaves -1 MiB and ends the stream.
    void write(unsigned char const*, size_t length) override {
        m_budget.remaining -= static_cast<long long>(length);
        if (m_budget.remaining < 0) {
            m_budget.exceeded = true;
            throw std::length_error("content larger than measured");
        }
    }
    // Nothing is buffered, so there is nothing to flush.
    void finish() override {}

private:
    ContentBudget& m_budget;
};

// Charges the decoded size of `streams` to the budget, reading them as a
// stream. False when the budget is exceeded (or a stream cannot be decoded,
// which the parser would then report anyway).
bool charge(const std::vector<QPDFObjectHandle>& streams, ContentBudget& budget) {
    for (QPDFObjectHandle stream : streams) {
        // Entries that are not streams, such as a null /Contents, cost nothing.
        if (!stream.isStream())
            continue;
        CountingPipeline counter(budget);
        try {
            // The third argument is the decode level, the fourth keeps QPDF's warnings quiet; the
            // counter's length_error lands in the catch below like any decoding error.
            stream.pipeStreamData(&counter, 0, qpdf_dl_specialized, true);
        } catch (const std::exception&) {
        }
        // A decoding error below the budget does not stop the loop: the next stream is still
        // charged.
        if (budget.exceeded)
            return false;
    }
    return true;
}

// Replaces the list with its union, which always covers every rectangle it had; uniting with the
// initial null rectangle yields the first rectangle.
void fold(QList<QRectF>& rectangles) {
    QRectF around;
    for (const QRectF& r : rectangles)
        around = around.united(r);
    rectangles = {around};
}

// Bounding box of points added one by one; the first point sets all four edges, and empty tells a
// box with no points apart from one at the origin.
struct Bounds {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty = true;

    void add(double x, double y) {
        if (empty) {
            x0 = x1 = x;
            y0 = y1 = y;
            empty = false;
            return;
        }
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
};

// What q saves and Q restores; the text state is kept apart and is not saved.
struct GraphicsState {
    QPDFMatrix ctm;
    double lineWidth = 1.0;
};

// Reset by BT; Td, TD, T*, ' and " move lineMatrix, and showing text advances matrix.
struct TextState {
    QPDFMatrix matrix;
    QPDFMatrix lineMatrix;
    double fontSize = 0;
    double leading = 0;
};

// Follows a content stream's graphics state and records the bounds of what it paints.
class ExtentCollector : public QPDFObjectHandle::ParserCallbacks {
public:
    // The page's collector starts with the identity matrix; a form's starts with the drawing
    // matrix and the form's /Matrix. Rectangles go to `out`, which may be a temporary list the
    // caller clips.
    ExtentCollector(QList<QRectF>& out, QPDFMatrix toReader, QPDFObjectHandle resources, QPDFMatrix ctm,
                    int depth, std::set<QPDFObjGen>& openForms, ContentBudget& budget)
        : m_out(out), m_toReader(toReader), m_resources(resources), m_depth(depth), m_openForms(openForms),
          m_budget(budget) {
        m_state.ctm = ctm;
    }

    bool failed() const { return m_failed; }

    // Operands pile up until an operator arrives, which then sees exactly the operands written
    // since the previous operator.
    void handleObject(QPDFObjectHandle object) override {
        // Past the budget the answer is known: the whole page.
        if (m_budget.exceeded) {
            m_failed = true;
            terminateParsing();
        }
        if (!object.isOperator()) {
            m_operands.push_back(object);
            return;
        }
        operate(object.getOperatorValue());
        m_operands.clear();
    }
    void handleEOF() override {}

private:
    // A missing, non-numeric or non-finite operand reads as 0, so a damaged operand cannot put NaN
    // into the matrices.
    double number(size_t i) const {
        if (i >= m_operands.size() || !m_operands[i].isNumber())
            return 0.0;
        const double value = m_operands[i].getNumericValue();
        return std::isfinite(value) ? value : 0.0;
    }
    // Only the last `count` operands are checked; extra operands earlier on are ignored, as the
    // operator uses the final ones.
    bool hasNumbers(size_t count) const {
        if (m_operands.size() < count)
            return false;
        for (size_t i = m_operands.size() - count; i < m_operands.size(); ++i)
            if (!m_operands[i].isNumber())
                return false;
        return true;
    }
    // last(1) is the final operand: for "1 0 0 1 50 60 cm", last(6) is 1 and last(2), last(1) are
    // 50, 60.
    double last(size_t fromEnd) const { return number(m_operands.size() - fromEnd); }

    // Points are taken to page space as they are added, so a later cm does not move the path
    // already built.
    void pathPoint(double x, double y) {
        double px = 0, py = 0;
        m_state.ctm.transform(x, y, px, py);
        m_path.add(px, py);
    }

    // A rectangle of user space (after `matrix`) as displayed, padded.
    void record(const QPDFMatrix& matrix, double x0, double y0, double x1, double y1, double pad) {
        // All four corners are mapped, so a rotated or skewed box is still fully covered by the
        // bounds of its images.
        Bounds bounds;
        for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}}) {
            double px = 0, py = 0;
            matrix.transform(x, y, px, py);
            double rx = 0, ry = 0;
            m_toReader.transform(px, py, rx, ry);
            bounds.add(rx, ry);
        }
        recordReader(bounds, pad);
    }
    // No points means nothing to record; a non-finite corner means the content cannot be placed,
    // so the collector fails and the page counts as painted everywhere.
    void recordReader(const Bounds& b, double pad) {
        if (b.empty || !std::isfinite(b.x0) || !std::isfinite(b.x1) || !std::isfinite(b.y0) ||
            !std::isfinite(b.y1)) {
            if (!b.empty)
                m_failed = true;
            return;
        }
        append(QRectF(QPointF(b.x0 - pad, b.y0 - pad), QPointF(b.x1 + pad, b.y1 + pad)));
    }
    void append(const QRectF& r) {
        // Folding before appending keeps the list at no more than 4096: at 4096 the list becomes
        // one rectangle, and the new one makes two.
        if (m_out.size() >= foldedRectangles)
            fold(m_out);
        m_out.append(r);
    }

    // The current path, already in page space, with half the line width around it.
    void paintPath(bool stroked) {
        // A path built and not painted leaves nothing, and neither does painting with no path.
        if (m_path.empty)
            return;
        // Half the line width in page space: the longer axis of the matrix.
        const QPDFMatrix& m = m_state.ctm;
        // Example: a matrix scaling by 2 with line width 3 gives a pad of 1 + 3 × 2 / 2 = 4
        // points; widths under 1 count as 1, since thin lines still show.
        const double scale = std::max(std::hypot(m.a, m.b), std::hypot(m.c, m.d));
        const double pad = edgePadding + (stroked ? std::max(m_state.lineWidth, 1.0) * scale / 2 : 0.0);
        // The identity matrix, as the path's points are already in page space.
        record(QPDFMatrix(), m_path.x0, m_path.y0, m_path.x1, m_path.y1, pad);
    }

    // Example: 5 characters at size 12 give x 0 to 60 and y -4 to 12 in text space; the text
    // matrix then moves 60 along, so the next string starts after it. A negative font size counts
    // by its magnitude.
    void showText(double characters) {
        const double size = std::abs(m_text.fontSize);
        if (characters <= 0 || size <= 0)
            return;
        // Glyphs keep within an em across and from a third below the baseline to an em above.
        QPDFMatrix matrix = m_state.ctm;
        matrix.concat(m_text.matrix);
        record(matrix, 0, -size / 3, characters * size, size, edgePadding);
        m_text.matrix.concat(QPDFMatrix(1, 0, 0, 1, characters * size, 0));
    }
    // Counts bytes, each byte taken as one character; the numbers within a TJ array count nothing.
    static double stringLength(QPDFObjectHandle s) {
        return s.isString() ? static_cast<double>(s.getStringValue().size()) : 0.0;
    }
    // As Td: the line matrix moves by (tx, ty) and the text matrix starts again from it.
    void nextLine(double tx, double ty) {
        m_text.lineMatrix.concat(QPDFMatrix(1, 0, 0, 1, tx, ty));
        m_text.matrix = m_text.lineMatrix;
    }

    // The name is looked up in the current resources; an unknown name or an object that is not a
    // stream records nothing.
    void drawXObject(const std::string& name) {
        QPDFObjectHandle xobjects =
            m_resources.isDictionary() ? m_resources.getKey("/XObject") : QPDFObjectHandle::newNull();
        QPDFObjectHandle xobject =
            xobjects.isDictionary() ? xobjects.getKey(name) : QPDFObjectHandle::newNull();
        if (!xobject.isStream())
            return;
        QPDFObjectHandle dict = xobject.getDict();
        QPDFObjectHandle subtype = dict.getKey("/Subtype");
        if (subtype.isNameAndEquals("/Image")) {
            // An image fills the unit square of user space.
            record(m_state.ctm, 0, 0, 1, 1, edgePadding);
            return;
        }
        if (!subtype.isNameAndEquals("/Form"))
            return;
        QPDFMatrix matrix = m_state.ctm;
        // The form's own /Matrix applies before the drawing matrix.
        if (QPDFObjectHandle formMatrix = dict.getKey("/Matrix"); formMatrix.isMatrix())
            matrix.concat(QPDFMatrix(formMatrix.getArrayAsMatrix()));
        QPDFObjectHandle bbox = dict.getKey("/BBox");
        const bool known = bbox.isRectangle();
        // Only indirect forms can be tracked; a form already open up the chain is a cycle.
        const bool repeated = xobject.isIndirect() && m_openForms.count(xobject.getObjGen()) > 0;
        // Too deep or a cycle: the form's whole box is recorded instead of its content, and
        // without a box the page is taken as painted everywhere.
        if (m_depth >= maximumFormDepth || repeated) {
            if (known) {
                const auto r = bbox.getArrayAsRectangle();
                record(matrix, r.llx, r.lly, r.urx, r.ury, edgePadding);
            } else {
                m_failed = true;
            }
            return;
        }
        QPDFObjectHandle resources = dict.getKey("/Resources");
        // A form without its own resources uses the ones of the content that draws it.
        if (!resources.isDictionary())
            resources = m_resources;
        // Opened before parsing and closed after, so only the forms on the current chain count:
        // one form drawn twice side by side is parsed both times.
        if (xobject.isIndirect())
            m_openForms.insert(xobject.getObjGen());
        QList<QRectF> inner;
        ExtentCollector collector(inner, m_toReader, resources, matrix, m_depth + 1, m_openForms, m_budget);
        // Example: with the full 32 MiB budget, 32768 calls of empty forms use it up.
        m_budget.remaining -= formCallCost;
        if (m_budget.remaining < 0)
            m_budget.exceeded = true;
        // The form's stream is decoded once to be counted, and parsed only when it fits.
        if (m_budget.exceeded || !charge({xobject}, m_budget)) {
            collector.m_failed = true;
        } else {
            try {
                xobject.parseAsContents(&collector);
            } catch (const std::exception&) {
                collector.m_failed = true;
            }
        }
        if (xobject.isIndirect())
            m_openForms.erase(xobject.getObjGen());
        // A failure inside a form makes the whole page count as painted.
        if (collector.failed()) {
            m_failed = true;
            return;
        }
        // The form paints nothing outside its box.
        if (known) {
            const auto r = bbox.getArrayAsRectangle();
            Bounds box;
            for (auto [x, y] : {std::pair{r.llx, r.lly}, {r.urx, r.lly}, {r.llx, r.ury}, {r.urx, r.ury}}) {
                double px = 0, py = 0, rx = 0, ry = 0;
                matrix.transform(x, y, px, py);
                m_toReader.transform(px, py, rx, ry);
                box.add(rx, ry);
            }
            const QRectF limit(QPointF(box.x0 - edgePadding, box.y0 - edgePadding),
                               QPointF(box.x1 + edgePadding, box.y1 + edgePadding));
            for (const QRectF& rect : inner)
                if (QRectF clipped = rect.intersected(limit); !clipped.isEmpty())
                    append(clipped);
        } else {
            // Without a box (only reachable when the form was parsed) nothing bounds the inner
            // rectangles, so they are kept as they are.
            for (const QRectF& rect : inner)
                append(rect);
        }
    }

    // Operators not listed here change nothing that is measured and are ignored; so is an operator
    // whose operands are missing or not numbers.
    void operate(const std::string& op) {
        if (op == "q") {
            m_stack.push_back(m_state);
        } else if (op == "Q") {
            // A Q without a matching q is ignored.
            if (!m_stack.empty()) {
                m_state = m_stack.back();
                m_stack.pop_back();
            }
        } else if (op == "cm" && hasNumbers(6)) {
            m_state.ctm.concat(QPDFMatrix(last(6), last(5), last(4), last(3), last(2), last(1)));
        } else if (op == "w" && hasNumbers(1)) {
            m_state.lineWidth = std::abs(last(1));
        } else if (op == "m" && hasNumbers(2)) {
            pathPoint(last(2), last(1));
        } else if (op == "l" && hasNumbers(2)) {
            pathPoint(last(2), last(1));
        } else if ((op == "v" || op == "y") && hasNumbers(4)) {
            pathPoint(last(4), last(3));
            pathPoint(last(2), last(1));
        } else if (op == "c" && hasNumbers(6)) {
            pathPoint(last(6), last(5));
            pathPoint(last(4), last(3));
            pathPoint(last(2), last(1));
        } else if (op == "re" && hasNumbers(4)) {
            // Every corner is added, as the matrix may rotate the rectangle.
            const double x = last(4), y = last(3), w = last(2), h = last(1);
            pathPoint(x, y);
            pathPoint(x + w, y);
            pathPoint(x, y + h);
            pathPoint(x + w, y + h);
        } else if (op == "S" || op == "s") {
            paintPath(true);
            m_path = Bounds();
        } else if (op == "f" || op == "F" || op == "f*") {
            paintPath(false);
            m_path = Bounds();
        } else if (op == "B" || op == "B*" || op == "b" || op == "b*") {
            paintPath(true);
            m_path = Bounds();
        } else if (op == "n") {
            // n ends a path without painting it, as after a clip (W n).
            m_path = Bounds();
        } else if (op == "sh") {
            m_failed = true; // fills the clip, which is not followed
        } else if (op == "EI") {
            // An inline image, like an image form, fills the unit square.
            record(m_state.ctm, 0, 0, 1, 1, edgePadding);
        } else if (op == "Do" && !m_operands.empty() && m_operands.back().isName()) {
            drawXObject(m_operands.back().getName());
        } else if (op == "BT") {
            m_text.matrix = QPDFMatrix();
            m_text.lineMatrix = QPDFMatrix();
        } else if (op == "Tf" && hasNumbers(1)) {
            // Tf's first operand is the font's name; only the size, the last operand, is kept.
            m_text.fontSize = last(1);
        } else if (op == "TL" && hasNumbers(1)) {
            m_text.leading = last(1);
        } else if (op == "Td" && hasNumbers(2)) {
            nextLine(last(2), last(1));
        } else if (op == "TD" && hasNumbers(2)) {
            // TD also sets the leading to -ty, which later T*, ' and " use.
            m_text.leading = -last(1);
            nextLine(last(2), last(1));
        } else if (op == "Tm" && hasNumbers(6)) {
            m_text.lineMatrix = QPDFMatrix(last(6), last(5), last(4), last(3), last(2), last(1));
            m_text.matrix = m_text.lineMatrix;
        } else if (op == "T*") {
            nextLine(0, -m_text.leading);
        } else if (op == "Tj" && !m_operands.empty()) {
            showText(stringLength(m_operands.back()));
        } else if ((op == "'" || op == "\"") && !m_operands.empty()) {
            nextLine(0, -m_text.leading);
            showText(stringLength(m_operands.back()));
        } else if (op == "TJ" && !m_operands.empty() && m_operands.back().isArray()) {
            double characters = 0;
            // Strings in a TJ array are summed; the kerning numbers between them are not measured.
            for (QPDFObjectHandle item : m_operands.back().aitems())
                characters += stringLength(item);
            showText(characters);
        }
    }

    QList<QRectF>& m_out;
    QPDFMatrix m_toReader;
    QPDFObjectHandle m_resources;
    int m_depth;
    std::set<QPDFObjGen>& m_openForms;
    ContentBudget& m_budget;
    // Only the operands since the last operator: handleObject clears it after each one.
    mutable std::vector<QPDFObjectHandle> m_operands;
    GraphicsState m_state;
    // States saved by q, restored and dropped by Q.
    std::vector<GraphicsState> m_stack;
    TextState m_text;
    Bounds m_path;
    bool m_failed = false;
};

} // namespace

// Example: with a displayed height of 792, a point displayed at y 700 from the bottom lands at y
// 92 from the top.
PaintedExtent PaintedExtent::of(QPDFPageObjectHelper page, const PageGeometry& geometry) {
    PaintedExtent extent;
    // Page space to the displayed page, then y down from its top.
    QPDFMatrix toReader(1, 0, 0, -1, 0, geometry.displayedHeight());
    toReader.concat(geometry.toDisplayed());
    std::set<QPDFObjGen> openForms;
    ContentBudget budget;
    // The page's /Resources is taken as an attribute, which may be inherited from the page tree.
    ExtentCollector collector(extent.m_rectangles, toReader, page.getAttribute("/Resources", false),
                              QPDFMatrix(), 0, openForms, budget);
    bool failed = false;
    try {
        // Measured first, as a stream: QPDF's parser holds a page's whole content.
        QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
        std::vector<QPDFObjectHandle> streams;
        // /Contents is a single stream or an array of them; charge skips anything else.
        if (contents.isArray())
            streams = contents.getArrayAsVector();
        else
            streams.push_back(contents);
        // When the budget is already exceeded, the content is never parsed.
        if (charge(streams, budget))
            page.parseContents(&collector);
        failed = budget.exceeded || collector.failed();
    } catch (const std::exception&) {
        failed = true;
    }
    if (budget.exceeded) {
        extent.m_tooLarge = true;
        // maximumContentBytes / (1024 × 1024) gives 32 for the message.
        Diagnostics::write(QStringLiteral("The page's content is larger than %1 MB: it counts as painted "
                                          "everywhere, no sheet is left out as empty")
                               .arg(maximumContentBytes / (1024 * 1024)));
    }
    // A failure of any kind replaces all rectangles with the whole displayed page.
    if (failed)
        extent.m_rectangles = {QRectF(0, 0, geometry.displayedWidth(), geometry.displayedHeight())};
    return extent;
}

// QRectF::intersects needs an overlap of some area, so a rectangle that only touches the region's
// edge does not count; with no rectangles the answer is false.
bool PaintedExtent::paintsWithin(const QRectF& region) const {
    return std::any_of(m_rectangles.begin(), m_rectangles.end(),
                       [&](const QRectF& r) { return r.intersects(region); });
}
