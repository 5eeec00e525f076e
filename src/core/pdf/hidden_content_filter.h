#pragma once

#include "layer_visibility.h"

#include <qpdf/QPDFObjectHandle.hh>

#include <vector>

// Rewrites one content stream (a page's or a form XObject's) so that the
// content of hidden layers is gone while everything else stays where it was.
// Inside a hidden marked-content section (/OC /name BDC ... EMC, nested
// sections counted) painting operators end their path without painting (so a
// clip still clips), shadings, images, inline images and form calls are
// dropped, and text is not shown (' and " keep their move to the next line);
// graphics-state, path-building and text-position operators stay. Outside
// such sections, calls of XObjects whose own /OC is hidden are dropped.
class HiddenContentFilter : public QPDFObjectHandle::TokenFilter {
public:
    // `resources`: the stream's resources, for /Properties and /XObject names.
    HiddenContentFilter(const LayerVisibility& visibility, QPDFObjectHandle resources);

    void handleToken(QPDFTokenizer::Token const& token) override;
    void handleEOF() override;

private:
    void handleOperator(QPDFTokenizer::Token const& op);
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
};
