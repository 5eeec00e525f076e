#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <set>

// Whether content tagged with an optional-content group or membership
// dictionary shows, given the set of groups that are off.
class LayerVisibility {
public:
    explicit LayerVisibility(std::set<QPDFObjGen> hiddenGroups) : m_hidden(std::move(hiddenGroups)) {}

    // `tag` is what /OC names: a group (/Type /OCG) or a membership dictionary
    // (/Type /OCMD, with /VE or /OCGs and /P). Anything else shows.
    bool isVisible(QPDFObjectHandle tag) const;
    bool hidesAnything() const { return !m_hidden.empty(); }

private:
    bool groupOn(QPDFObjectHandle group) const;
    bool expression(QPDFObjectHandle ve, int depth) const;

    std::set<QPDFObjGen> m_hidden;
};
