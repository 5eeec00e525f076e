#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <map>
#include <memory>
#include <utility>
#include <vector>

class RawStreamData;

// Copies objects of other documents into one target document, each shared
// object once per target (fonts used by several copied pages are written once).
// Stream data is copied as stored, still compressed, when the target is
// written: the source documents must stay open until then.
//
// QPDF::copyForeignObject would do this, but it first lists every page of the
// source (to stop at page objects), and in a document that keeps its objects in
// object streams that decodes nearly the whole file. This copier reads only the
// objects it copies. Like QPDF it does not cross into pages, the page tree or
// the catalog: a reference to one of those becomes null.
class ForeignCopier {
public:
    explicit ForeignCopier(QPDF& target);
    ~ForeignCopier();
    ForeignCopier(const ForeignCopier&) = delete;
    ForeignCopier& operator=(const ForeignCopier&) = delete;

    QPDF& target() { return m_target; }
    // `object` (direct or indirect) of another document as an object of the target.
    QPDFObjectHandle copy(QPDFObjectHandle object);
    // A new stream of the target, not shared with any other copy, holding the
    // dictionary and data of a stream of another document.
    QPDFObjectHandle copyStreamAlone(QPDFObjectHandle stream);

private:
    using Key = std::pair<unsigned long long, QPDFObjGen>;

    QPDFObjectHandle local(QPDFObjectHandle foreign);
    QPDFObjectHandle translate(QPDFObjectHandle foreign, bool resolve);
    void fill(QPDFObjectHandle foreign, QPDFObjectHandle local);
    void fillPending();

    QPDF& m_target;
    std::map<Key, QPDFObjectHandle> m_copies;
    std::vector<std::pair<QPDFObjectHandle, QPDFObjectHandle>> m_pending; // foreign, local
    std::shared_ptr<RawStreamData> m_streamData;
};
