#include "hidden_content_filter.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

namespace {

using Token = QPDFTokenizer::Token;

// Operators that paint the current path: inside a hidden section each becomes
// "n", which ends the path as painting would and keeps a pending clip.
const std::set<std::string> pathPainting{"S", "s", "f", "F", "f*", "B", "B*", "b", "b*"};

bool isOperand(const Token& token) {
    switch (token.getType()) {
    case QPDFTokenizer::tt_word:
    case QPDFTokenizer::tt_eof:
    case QPDFTokenizer::tt_bad:
    case QPDFTokenizer::tt_inline_image:
        return false;
    default:
        return true;
    }
}

bool isSpace(const Token& token) {
    return token.getType() == QPDFTokenizer::tt_space || token.getType() == QPDFTokenizer::tt_comment;
}

bool isNumber(const Token& token) {
    return token.getType() == QPDFTokenizer::tt_integer || token.getType() == QPDFTokenizer::tt_real;
}

double numberOf(const Token& token) {
    return std::strtod(token.getValue().c_str(), nullptr);
}

// A PDF number: no exponent, a few decimals, no "-0".
std::string pdfNumber(double value) {
    if (!std::isfinite(value) || std::fabs(value) < 0.0005)
        return "0";
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    std::string out(text);
    while (out.back() == '0')
        out.pop_back();
    if (out.back() == '.')
        out.pop_back();
    return out;
}

// How deep q may nest before the saved text states are no longer kept; deeper
// saves only count, so that a stream of q alone cannot grow memory.
constexpr size_t deepestSave = 4096;

} // namespace

HiddenContentFilter::HiddenContentFilter(const LayerVisibility& visibility, QPDFObjectHandle resources)
    : m_visibility(visibility), m_resources(resources) {}

bool HiddenContentFilter::insideHidden() const {
    return m_hiddenSections > 0;
}

QPDFObjectHandle HiddenContentFilter::resource(const char* category) const {
    if (!m_resources.isDictionary())
        return QPDFObjectHandle::newNull();
    return m_resources.getKey(category);
}

// The operands of a BDC just read: /OC and a named group or membership that is off.
bool HiddenContentFilter::sectionHidden() const {
    std::vector<const Token*> operands;
    for (const Token& token : m_pending)
        if (!isSpace(token))
            operands.push_back(&token);
    if (operands.size() != 2 || operands[0]->getType() != QPDFTokenizer::tt_name ||
        operands[0]->getValue() != "/OC" || operands[1]->getType() != QPDFTokenizer::tt_name)
        return false;
    QPDFObjectHandle properties = resource("/Properties");
    if (!properties.isDictionary())
        return false;
    return !m_visibility.isVisible(properties.getKey(operands[1]->getValue()));
}

// The XObject that the pending Do calls carries an /OC that is off.
bool HiddenContentFilter::xobjectHidden() const {
    const Token* name = nullptr;
    for (const Token& token : m_pending)
        if (!isSpace(token))
            name = &token;
    if (!name || name->getType() != QPDFTokenizer::tt_name)
        return false;
    QPDFObjectHandle xobjects = resource("/XObject");
    if (!xobjects.isDictionary())
        return false;
    QPDFObjectHandle xobject = xobjects.getKey(name->getValue());
    if (!xobject.isStream())
        return false;
    return !m_visibility.isVisible(xobject.getDict().getKey("/OC"));
}

std::vector<Token> HiddenContentFilter::operands() const {
    std::vector<Token> found;
    for (const Token& token : m_pending)
        if (!isSpace(token))
            found.push_back(token);
    return found;
}

const FontMetrics& HiddenContentFilter::metricsOf(QPDFObjectHandle font) {
    if (!font.isIndirect()) {
        m_directFont = std::make_unique<FontMetrics>(font);
        return *m_directFont;
    }
    auto& metrics = m_fonts[font.getObjGen()];
    if (!metrics)
        metrics = std::make_unique<FontMetrics>(font);
    return *metrics;
}

// Follows the operators that set what text showing depends on, with their operands still pending.
void HiddenContentFilter::trackTextState(const std::string& op) {
    const std::vector<Token> args = operands();
    if (op == "q") {
        if (m_savedText.size() < deepestSave)
            m_savedText.push_back(m_text);
        else
            ++m_unsavedDepth;
    } else if (op == "Q") {
        if (m_unsavedDepth > 0) {
            --m_unsavedDepth;
        } else if (!m_savedText.empty()) {
            m_text = m_savedText.back();
            m_savedText.pop_back();
        }
    } else if (op == "Tf" && args.size() == 2 && args[0].getType() == QPDFTokenizer::tt_name &&
               isNumber(args[1])) {
        QPDFObjectHandle fonts = resource("/Font");
        m_text.fontName = args[0];
        m_text.font = fonts.isDictionary() ? fonts.getKey(args[0].getValue()) : QPDFObjectHandle::newNull();
        m_text.size = numberOf(args[1]);
    } else if (op == "gs" && args.size() == 1 && args[0].getType() == QPDFTokenizer::tt_name) {
        QPDFObjectHandle states = resource("/ExtGState");
        QPDFObjectHandle state = states.isDictionary() ? states.getKey(args[0].getValue()) : states;
        QPDFObjectHandle font = state.isDictionary() ? state.getKey("/Font") : state;
        if (font.isArray() && font.getArrayNItems() == 2 && font.getArrayItem(1).isNumber()) {
            // The font has no resource name here: a zero size cannot be worked around.
            m_text.fontName = Token();
            m_text.font = font.getArrayItem(0);
            m_text.size = font.getArrayItem(1).getNumericValue();
        }
    } else if (op == "Tc" && args.size() == 1 && isNumber(args[0])) {
        m_text.charSpacing = numberOf(args[0]);
    } else if (op == "Tw" && args.size() == 1 && isNumber(args[0])) {
        m_text.wordSpacing = numberOf(args[0]);
    } else if (op == "Tr" && args.size() == 1 && args[0].getType() == QPDFTokenizer::tt_integer) {
        m_text.render = static_cast<int>(numberOf(args[0]));
    } else if (op == "\"" && args.size() == 3 && isNumber(args[0]) && isNumber(args[1])) {
        m_text.wordSpacing = numberOf(args[0]);
        m_text.charSpacing = numberOf(args[1]);
    }
}

// Writes, instead of a hidden text-showing operator, a TJ of numbers only
// that moves as far along the line (down the column, for vertical writing).
// Each glyph moves by (w * size + Tc + Tw) scaled by Tz; a number n in a
// TJ by -n / 1000 * size, scaled the same way, so Tz drops out.
void HiddenContentFilter::replaceHiddenText(const std::string& op) {
    const std::vector<Token> args = operands();
    m_pending.clear();
    const FontMetrics& metrics = metricsOf(m_text.font);
    double charSpacing = m_text.charSpacing, wordSpacing = m_text.wordSpacing;
    if (op == "'") {
        write(" T*");
    } else if (op == "\"") {
        if (args.size() != 3)
            return write(" T*");
        write(" ");
        writeToken(args[0]);
        write(" Tw ");
        writeToken(args[1]);
        write(" Tc T*");
        wordSpacing = numberOf(args[0]);
        charSpacing = numberOf(args[1]);
    }
    double widths = 0, adjustments = 0;
    int glyphs = 0, spaces = 0;
    for (const Token& arg : args) {
        if (arg.getType() == QPDFTokenizer::tt_string) {
            const std::optional<FontMetrics::Shown> shown = metrics.measure(arg.getValue());
            if (!shown)
                continue;
            widths += shown->displacement;
            glyphs += shown->glyphs;
            spaces += shown->spaces;
        } else if (op == "TJ" && isNumber(arg)) {
            adjustments += numberOf(arg);
        }
    }
    const double spacing = glyphs * charSpacing + spaces * wordSpacing;
    if (m_text.size != 0) {
        const double move = -1000 * widths + adjustments - 1000 * spacing / m_text.size;
        // PDFium moves a TJ of numbers alone along the line even in vertical
        // writing; an empty string first makes it move down the column.
        if (pdfNumber(move) != "0")
            write((metrics.vertical() ? " [() " : " [") + pdfNumber(move) + "] TJ");
    } else if (spacing != 0 && m_text.fontName.getType() == QPDFTokenizer::tt_name) {
        // At size 0 only the spacing moves; a TJ number moves nothing, so at size 1 for the moment.
        write(" ");
        writeToken(m_text.fontName);
        write(" 1 Tf [" + pdfNumber(-1000 * spacing) + "] TJ ");
        writeToken(m_text.fontName);
        write(" 0 Tf");
    }
    write("\n");
}

void HiddenContentFilter::writePending() {
    for (const Token& token : m_pending)
        writeToken(token);
    m_pending.clear();
}

void HiddenContentFilter::handleToken(Token const& token) {
    if (m_droppingInlineImage) {
        // BI ... ID <data> EI, all of it.
        if (token.isWord("EI")) {
            m_droppingInlineImage = false;
            write("\n");
        }
        return;
    }
    if (isOperand(token)) {
        m_pending.push_back(token);
        return;
    }
    if (token.getType() == QPDFTokenizer::tt_word) {
        handleOperator(token);
        return;
    }
    // A bad token or stray image data: pass everything on as it came.
    writePending();
    if (token.getType() != QPDFTokenizer::tt_eof)
        writeToken(token);
}

void HiddenContentFilter::handleOperator(Token const& op) {
    const std::string& name = op.getValue();
    if (name == "BDC" || name == "BMC") {
        const bool hidden = name == "BDC" && sectionHidden();
        m_sections.push_back(hidden);
        m_hiddenSections += hidden ? 1 : 0;
    } else if (name == "EMC") {
        if (!m_sections.empty()) {
            m_hiddenSections -= m_sections.back() ? 1 : 0;
            m_sections.pop_back();
        }
    }

    if (!insideHidden()) {
        trackTextState(name);
        if (name == "Do" && xobjectHidden()) {
            m_changed = true;
            m_pending.clear();
            write("\n");
            return;
        }
        writePending();
        writeToken(op);
        return;
    }

    if (pathPainting.count(name) || name == "sh" || name == "Do" || name == "Tj" || name == "TJ" ||
        name == "'" || name == "\"" || name == "BI")
        m_changed = true;
    if (pathPainting.count(name)) {
        m_pending.clear();
        write(" n");
    } else if (name == "sh" || name == "Do") {
        m_pending.clear();
        write("\n");
    } else if (name == "Tj" || name == "TJ" || name == "'" || name == "\"") {
        if (metricsOf(m_text.font).known()) {
            trackTextState(name);
            replaceHiddenText(name);
        } else {
            // No widths to move by: the renderer moves, the text draws nothing.
            trackTextState(name);
            write(" 3 Tr");
            writePending();
            writeToken(op);
            write(" " + std::to_string(m_text.render) + " Tr");
        }
    } else if (name == "BI") {
        m_pending.clear();
        m_droppingInlineImage = true;
    } else {
        trackTextState(name);
        writePending();
        writeToken(op);
    }
}

void HiddenContentFilter::handleEOF() {
    writePending();
}
