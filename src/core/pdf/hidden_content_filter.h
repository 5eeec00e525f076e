#pragma once

#include "font_metrics.h"
#include "layer_visibility.h"

#include <qpdf/QPDFObjectHandle.hh>

#include <map>
#include <memory>
#include <vector>

// Rewrites one content stream (a page's or a form XObject's) so that the
// content of hidden layers is gone while everything else stays where it was.
// Inside a hidden marked-content section (/OC /name BDC ... EMC, nested
// sections counted) painting operators end their path without painting (so a
// clip still clips), shadings, images, inline images and form calls are
// dropped, and each text-showing operator becomes a numbers-only TJ that moves
// the text position exactly as far as the text would have (' and " keep their
// move to the next line and their spacing settings), so that visible text
// after it stays in place. Text in a font whose widths cannot be had is kept
// but drawn invisibly (render mode 3) instead. Graphics-state, path-building
// and text-position operators stay. Outside such sections, calls of XObjects
// whose own /OC is hidden are dropped.
class HiddenContentFilter : public QPDFObjectHandle::TokenFilter {
public:
    // `resources`: the stream's resources, for /Properties, /XObject, /Font and /ExtGState names.
    HiddenContentFilter(const LayerVisibility& visibility, QPDFObjectHandle resources);

    void handleToken(QPDFTokenizer::Token const& token) override;
    void handleEOF() override;

    // Whether anything was taken out: otherwise the stream can stay as it was.
    bool changedAnything() const { return m_changed; }

private:
    // What the text-showing operators depend on; saved and restored by q and Q.
    struct TextState {
        QPDFTokenizer::Token fontName;
        QPDFObjectHandle font;
        double size = 0;
        double charSpacing = 0;
        double wordSpacing = 0;
        int render = 0;
    };

    void handleOperator(QPDFTokenizer::Token const& op);
    void trackTextState(const std::string& op);
    void replaceHiddenText(const std::string& op);
    const FontMetrics& metricsOf(QPDFObjectHandle font);
    std::vector<QPDFTokenizer::Token> operands() const;
    bool insideHidden() const;
    bool sectionHidden() const;
    bool xobjectHidden() const;
    QPDFObjectHandle resource(const char* category) const;
    void writePending();

    const LayerVisibility& m_visibility;
    mutable QPDFObjectHandle m_resources;        // QPDF's accessors are not const
    std::vector<QPDFTokenizer::Token> m_pending; // operands and the space between them
    std::vector<bool> m_sections;                // open marked-content sections: hidden or not
    int m_hiddenSections = 0;
    bool m_droppingInlineImage = false;
    bool m_changed = false;
    TextState m_text;
    std::vector<TextState> m_savedText;
    int m_unsavedDepth = 0; // q beyond the depth kept
    std::map<QPDFObjGen, std::unique_ptr<FontMetrics>> m_fonts;
    std::unique_ptr<FontMetrics> m_directFont; // a font that is not an indirect object
};
