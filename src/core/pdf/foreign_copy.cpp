/*
 * Copies objects of other QPDF documents into one target. Each source object is keyed by its
 * document's unique id and its object number and maps to a single target object. local() makes an
 * empty target counterpart for each indirect container and queues it; fillPending() then drains
 * the queue through fill(), whose translate() calls may queue more. Stream bytes are not read at
 * copy time: fill registers the source stream with the shared RawStreamData, which pipes the
 * stored bytes when the target is written.
 */
#include "foreign_copy.h"

#include <qpdf/Pipeline.hh>

#include <stdexcept>

// The stored data of the copied streams, read from their sources when the target is written.
class RawStreamData : public QPDFObjectHandle::StreamDataProvider {
public:
    // insert_or_assign: if the same target stream is registered again, only its latest source is
    // kept.
    void add(QPDFObjGen local, QPDFObjectHandle foreign) { m_sources.insert_or_assign(local, foreign); }

    void provideStreamData(QPDFObjGen const& og, Pipeline* pipeline) override {
        const auto found = m_sources.find(og);
        if (found == m_sources.end())
            throw std::logic_error("no source for a copied stream");
        bool filtered = false;
        // Encode flags 0 and decode level none pass the stored bytes through unchanged, which
        // matches the /Filter and /DecodeParms copied with the dictionary.
        if (!found->second.pipeStreamData(pipeline, &filtered, 0, qpdf_dl_none, false, false))
            throw std::runtime_error("the data of a copied stream cannot be read");
    }

private:
    std::map<QPDFObjGen, QPDFObjectHandle> m_sources;
};

namespace {

// Objects that would pull in the rest of the source.
bool staysBehind(QPDFObjectHandle object) {
    if (!object.isDictionary())
        return false;
    QPDFObjectHandle type = object.getKey("/Type");
    if (!type.isName())
        return false;
    const std::string name = type.getName();
    return name == "/Page" || name == "/Pages" || name == "/Catalog";
}

} // namespace

ForeignCopier::ForeignCopier(QPDF& target)
    : m_target(target), m_streamData(std::make_shared<RawStreamData>()) {}

ForeignCopier::~ForeignCopier() = default;

QPDFObjectHandle ForeignCopier::copy(QPDFObjectHandle object) {
    // A direct object is rebuilt here, and its indirect members are still mapped through local.
    QPDFObjectHandle result = object.isIndirect() ? local(object) : translate(object, false);
    fillPending();
    return result;
}

QPDFObjectHandle ForeignCopier::copyStreamAlone(QPDFObjectHandle stream) {
    if (!stream.isStream())
        throw std::logic_error("copyStreamAlone needs a stream");
    QPDFObjectHandle result = m_target.newStream();
    // Bypasses m_copies, so copying the same source stream twice yields two new streams; objects
    // the dictionary refers to are still shared through local.
    fill(stream, result);
    fillPending();
    return result;
}

QPDFObjectHandle ForeignCopier::local(QPDFObjectHandle foreign) {
    // The document's unique id keeps equal object numbers from different sources apart.
    const Key key{foreign.getQPDF().getUniqueId(), foreign.getObjGen()};
    if (const auto found = m_copies.find(key); found != m_copies.end())
        return found->second;
    if (staysBehind(foreign))
        return QPDFObjectHandle::newNull();
    // Containers are made empty now and filled later, since objects may refer
    // to each other in cycles. (Not null: a key whose value is null is no key.)
    QPDFObjectHandle copy;
    if (foreign.isStream())
        copy = m_target.newStream();
    else if (foreign.isArray())
        copy = m_target.makeIndirectObject(QPDFObjectHandle::newArray());
    else if (foreign.isDictionary())
        copy = m_target.makeIndirectObject(QPDFObjectHandle::newDictionary());
    else
        return m_copies.emplace(key, m_target.makeIndirectObject(translate(foreign, true))).first->second;
    m_copies.emplace(key, copy);
    // Recorded in m_copies before filling, so a cycle that leads back to this object finds the
    // empty copy instead of looping.
    m_pending.emplace_back(foreign, copy);
    return copy;
}

QPDFObjectHandle ForeignCopier::translate(QPDFObjectHandle foreign, bool resolve) {
    // resolve is true only when local copies a scalar's value; this copies the value itself
    // instead of sending it back to local.
    if (foreign.isIndirect() && !resolve)
        return local(foreign);
    // Direct containers nest no deeper than QPDF's parser allows.
    if (foreign.isArray()) {
        QPDFObjectHandle copy = QPDFObjectHandle::newArray();
        for (QPDFObjectHandle item : foreign.aitems())
            copy.appendItem(translate(item, false));
        return copy;
    }
    if (foreign.isDictionary()) {
        QPDFObjectHandle copy = QPDFObjectHandle::newDictionary();
        for (const auto& [key, value] : foreign.ditems())
            copy.replaceKey(key, translate(value, false));
        return copy;
    }
    if (foreign.isStream() || foreign.isReserved())
        return QPDFObjectHandle::newNull(); // cannot be direct
    return foreign.shallowCopy();
}

void ForeignCopier::fill(QPDFObjectHandle foreign, QPDFObjectHandle localObject) {
    if (foreign.isStream()) {
        QPDFObjectHandle dict = localObject.getDict();
        for (const auto& [key, value] : foreign.getDict().ditems()) {
            if (key != "/Length") // the writer sets it
                dict.replaceKey(key, translate(value, false));
        }
        m_streamData->add(localObject.getObjGen(), foreign);
        // The filter and its parameters stay those of the stored data, because the provider hands
        // back the bytes still encoded.
        localObject.replaceStreamData(m_streamData, dict.getKey("/Filter"), dict.getKey("/DecodeParms"));
    } else if (foreign.isArray()) {
        for (QPDFObjectHandle item : foreign.aitems())
            localObject.appendItem(translate(item, false));
    } else {
        for (const auto& [key, value] : foreign.ditems())
            localObject.replaceKey(key, translate(value, false));
    }
}

void ForeignCopier::fillPending() {
    // A work list, not recursion: chains of references can be long.
    while (!m_pending.empty()) {
        // The pair is copied before pop_back removes it, and fill may push new entries while it
        // runs.
        auto [foreign, localObject] = m_pending.back();
        m_pending.pop_back();
        fill(foreign, localObject);
    }
}
