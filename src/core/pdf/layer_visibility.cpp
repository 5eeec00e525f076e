/*
 * Decides whether tagged content shows. A plain group is visible unless it is an indirect object
 * in the hidden set; a membership dictionary is judged by its /VE expression when that is an
 * array, otherwise by how many of its groups are on, weighed by the /P policy. Most malformed
 * input comes out visible.
 */
#include "layer_visibility.h"

#include <algorithm>
#include <vector>

namespace {

bool isNamed(QPDFObjectHandle object, const char* key, const char* name) {
    QPDFObjectHandle value = object.getKey(key);
    return value.isName() && value.getName() == name;
}

} // namespace

bool LayerVisibility::groupOn(QPDFObjectHandle group) const {
    return !group.isIndirect() || !m_hidden.count(group.getObjGen());
}

// Example: with G2 hidden, [/And G1 [/Not G2]] gives true for G1 and true for /Not G2, so the
// content shows. Nesting deeper than 32 counts as visible.
bool LayerVisibility::expression(QPDFObjectHandle ve, int depth) const {
    if (ve.isDictionary())
        return groupOn(ve);
    // A malformed or absurdly deep expression shows its content rather than failing.
    if (!ve.isArray() || ve.getArrayNItems() < 1 || depth > 32)
        return true;
    QPDFObjectHandle op = ve.getArrayItem(0);
    if (!op.isName())
        return true;
    const std::string name = op.getName();
    const int count = ve.getArrayNItems();
    if (name == "/Not")
        return count < 2 || !expression(ve.getArrayItem(1), depth + 1);
    if (name == "/And") {
        for (int i = 1; i < count; ++i)
            if (!expression(ve.getArrayItem(i), depth + 1))
                return false;
        return true;
    }
    if (name == "/Or") {
        if (count < 2)
            return true;
        for (int i = 1; i < count; ++i)
            if (expression(ve.getArrayItem(i), depth + 1))
                return true;
        return false;
    }
    return true;
}

bool LayerVisibility::isVisible(QPDFObjectHandle tag) const {
    if (!tag.isDictionary())
        return true;
    if (isNamed(tag, "/Type", "/OCG"))
        return groupOn(tag);
    if (!isNamed(tag, "/Type", "/OCMD"))
        return true;
    if (QPDFObjectHandle ve = tag.getKey("/VE"); ve.isArray())
        return expression(ve, 0);
    QPDFObjectHandle groups = tag.getKey("/OCGs");
    std::vector<bool> states;
    if (groups.isDictionary())
        states.push_back(groupOn(groups));
    else if (groups.isArray())
        for (QPDFObjectHandle group : groups.aitems())
            if (group.isDictionary())
                states.push_back(groupOn(group));
    if (states.empty())
        return true;
    // Example: three groups with one hidden gives on = 2, so /AllOn hides the content, while the
    // default /AnyOn (2 > 0) shows it.
    const auto on = static_cast<size_t>(std::count(states.begin(), states.end(), true));
    QPDFObjectHandle policy = tag.getKey("/P");
    const std::string p = policy.isName() ? policy.getName() : std::string("/AnyOn");
    if (p == "/AllOn")
        return on == states.size();
    if (p == "/AnyOff")
        return on < states.size();
    if (p == "/AllOff")
        return on == 0;
    return on > 0;
}
