/*
 * Reads the optional content groups from the catalog's /OCProperties. Each indirect group listed
 * in /OCGs gets an index by object id, and every later reference in the default configuration /D
 * resolves through that index, so anything not listed there is ignored. The configuration then
 * sets default visibility (BaseState, then /ON, then /OFF), locks, radio-button groups and the
 * display order tree. The DocumentLayers members turn that result into LayerChoice values, which
 * work by layer name.
 */
#include "document_layers.h"

#include "pdf_error.h"

#include <map>

namespace {

using GroupIndex = std::map<QPDFObjGen, int>;

// The tree's nesting is the file's to choose: stop well before the stack would.
constexpr int deepestOrder = 32;

QString textOf(QPDFObjectHandle string) {
    return string.isString() ? QString::fromStdString(string.getUTF8Value()) : QString();
}

// Direct objects have no object id and so never match; -1 means the item is not a listed layer.
int indexOf(const GroupIndex& groups, QPDFObjectHandle item) {
    if (!item.isIndirect())
        return -1;
    const auto found = groups.find(item.getObjGen());
    return found == groups.end() ? -1 : found->second;
}

QList<LayerOrderEntry> readOrder(QPDFObjectHandle array, const GroupIndex& groups, const QList<Layer>& layers,
                                 int depth) {
    QList<LayerOrderEntry> entries;
    // Non-arrays and nesting beyond deepestOrder give an empty level, cutting off anything deeper.
    if (!array.isArray() || depth > deepestOrder)
        return entries;
    const int count = array.getArrayNItems();
    for (int i = 0; i < count; ++i) {
        QPDFObjectHandle item = array.getArrayItem(i);
        if (const int layer = indexOf(groups, item); layer >= 0) {
            entries.append(LayerOrderEntry{layers[layer].name, layer, {}});
            continue;
        }
        if (!item.isArray())
            continue;
        // Three shapes: [(Heading) A B] gives an entry with no layer (-1) and children A, B. [A [B
        // C]] gives A with children B and C. An array with no layer just before it, as in [[A B]],
        // flattens into this level.
        if (item.getArrayNItems() > 0 && item.getArrayItem(0).isString()) {
            // [(Heading) layers...]
            LayerOrderEntry heading{textOf(item.getArrayItem(0)), -1, {}};
            // The heading's remaining items are copied into a new array, so the same routine reads
            // them as a level.
            QPDFObjectHandle rest = QPDFObjectHandle::newArray();
            for (int j = 1; j < item.getArrayNItems(); ++j)
                rest.appendItem(item.getArrayItem(j));
            heading.children = readOrder(rest, groups, layers, depth + 1);
            entries.append(heading);
        } else if (!entries.isEmpty() && entries.last().layer >= 0) {
            // An array right after a layer holds that layer's children.
            entries.last().children += readOrder(item, groups, layers, depth + 1);
        } else {
            entries += readOrder(item, groups, layers, depth + 1);
        }
    }
    return entries;
}

// Only listed layers are touched, and a later call overrides an earlier one.
void setState(QPDFObjectHandle list, const GroupIndex& groups, QList<Layer>& layers, bool on) {
    if (!list.isArray())
        return;
    for (QPDFObjectHandle item : list.aitems())
        if (const int layer = indexOf(groups, item); layer >= 0)
            layers[layer].defaultOn = on;
}

} // namespace

DocumentLayers readDocumentLayers(QPDF& pdf) {
    return withPdfErrors([&] {
        DocumentLayers result;
        QPDFObjectHandle properties = pdf.getRoot().getKey("/OCProperties");
        if (!properties.isDictionary())
            return result;
        QPDFObjectHandle list = properties.getKey("/OCGs");
        if (!list.isArray())
            return result;
        GroupIndex groups;
        for (QPDFObjectHandle group : list.aitems()) {
            // Non-indirect and non-dictionary entries are skipped. A group listed twice keeps the
            // index of its first listing, so each object appears once in layers.
            if (!group.isIndirect() || !group.isDictionary() || groups.count(group.getObjGen()))
                continue;
            groups.emplace(group.getObjGen(), static_cast<int>(result.layers.size()));
            result.layers.append(Layer{textOf(group.getKey("/Name")), true, false, {}});
        }
        QPDFObjectHandle config = properties.getKey("/D");
        // A missing configuration becomes an empty dictionary, so every lookup below yields null
        // and changes nothing.
        if (!config.isDictionary())
            config = QPDFObjectHandle::newDictionary();
        QPDFObjectHandle base = config.getKey("/BaseState");
        // The order matters: BaseState /OFF first, then /ON, then /OFF, so a layer listed in both
        // /ON and /OFF ends up off.
        if (base.isName() && base.getName() == "/OFF")
            for (Layer& layer : result.layers)
                layer.defaultOn = false;
        setState(config.getKey("/ON"), groups, result.layers, true);
        setState(config.getKey("/OFF"), groups, result.layers, false);
        if (QPDFObjectHandle locked = config.getKey("/Locked"); locked.isArray())
            for (QPDFObjectHandle item : locked.aitems())
                if (const int layer = indexOf(groups, item); layer >= 0)
                    result.layers[layer].locked = true;
        // Within a group each listed layer counts once, and groups with fewer than two listed
        // layers are dropped. A layer can belong to several groups. The index it records equals
        // the group's position, because it is taken before the group is appended.
        if (QPDFObjectHandle radio = config.getKey("/RBGroups"); radio.isArray()) {
            for (QPDFObjectHandle group : radio.aitems()) {
                if (!group.isArray())
                    continue;
                QList<int> members;
                for (QPDFObjectHandle item : group.aitems())
                    if (const int layer = indexOf(groups, item); layer >= 0 && !members.contains(layer))
                        members.append(layer);
                if (members.size() < 2)
                    continue;
                for (int layer : members)
                    result.layers[layer].radioGroups.append(static_cast<int>(result.radioGroups.size()));
                result.radioGroups.append(members);
            }
        }
        if (QPDFObjectHandle order = config.getKey("/Order"); order.isArray()) {
            result.order = readOrder(order, groups, result.layers, 0);
        } else {
            // Without /Order the layers are listed flat, in /OCGs order.
            for (int i = 0; i < result.layers.size(); ++i)
                result.order.append(LayerOrderEntry{result.layers[i].name, i, {}});
        }
        return result;
    });
}

LayerChoice DocumentLayers::defaultChoice() const {
    LayerChoice choice;
    // Choices work by name, so layers that share a name become one entry.
    for (const Layer& layer : layers)
        if (layer.defaultOn)
            choice.setOn(layer.name, true);
    return choice;
}

LayerChoice DocumentLayers::allOn() const {
    LayerChoice choice;
    for (const Layer& layer : layers)
        choice.setOn(layer.name, true);
    return choice;
}

// A name counts as unknown when no layer has exactly that name. Each name is checked against every
// layer.
QStringList DocumentLayers::unknownNames(const LayerChoice& choice) const {
    QStringList unknown;
    for (const QString& name : choice.on) {
        bool known = false;
        for (const Layer& layer : layers)
            known = known || layer.name == name;
        if (!known)
            unknown.append(name);
    }
    return unknown;
}

void DocumentLayers::toggle(LayerChoice& choice, const QString& name, bool shown) const {
    // Showing a layer turns off, by name, every other layer in each of its radio groups; hiding
    // one leaves the others alone. Example: with group {A, B, C} and A shown, showing B turns A
    // and C off and B on.
    if (shown) {
        for (const Layer& layer : layers) {
            if (layer.name != name)
                continue;
            for (int group : layer.radioGroups)
                for (int other : radioGroups[group])
                    if (layers[other].name != name)
                        choice.setOn(layers[other].name, false);
        }
    }
    choice.setOn(name, shown);
}
