#include "hidden_content_filter.h"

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
        if (name == "Do" && xobjectHidden()) {
            m_pending.clear();
            write("\n");
            return;
        }
        writePending();
        writeToken(op);
        return;
    }

    if (pathPainting.count(name)) {
        m_pending.clear();
        write(" n");
    } else if (name == "sh" || name == "Do" || name == "Tj" || name == "TJ") {
        m_pending.clear();
        write("\n");
    } else if (name == "'") {
        m_pending.clear();
        write(" T*");
    } else if (name == "\"") {
        // aw ac string " sets word and character spacing, then moves to the next line.
        std::vector<Token> operands;
        for (const Token& token : m_pending)
            if (!isSpace(token))
                operands.push_back(token);
        m_pending.clear();
        if (operands.size() == 3) {
            write(" ");
            writeToken(operands[0]);
            write(" Tw ");
            writeToken(operands[1]);
            write(" Tc T*");
        } else {
            write(" T*");
        }
    } else if (name == "BI") {
        m_pending.clear();
        m_droppingInlineImage = true;
    } else {
        writePending();
        writeToken(op);
    }
}

void HiddenContentFilter::handleEOF() {
    writePending();
}
