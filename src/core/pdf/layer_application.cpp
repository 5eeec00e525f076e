#include "layer_application.h"

#include "hidden_content_filter.h"
#include "opened_pdf.h"
#include "pdf_error.h"
#include "pdf_output.h"

#include <qpdf/Pl_String.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <set>

namespace PdfEngine {
namespace {

QString nameOf(QPDFObjectHandle group) {
    QPDFObjectHandle name = group.getKey("/Name");
    return name.isString() ? QString::fromStdString(name.getUTF8Value()) : QString();
}

// Writes the one configuration every reader follows; returns the groups that are off.
std::set<QPDFObjGen> configure(QPDF& pdf, QPDFObjectHandle properties, const LayerChoice& choice) {
    QPDFObjectHandle groups = properties.getKey("/OCGs");
    QPDFObjectHandle on = QPDFObjectHandle::newArray();
    QPDFObjectHandle off = QPDFObjectHandle::newArray();
    std::set<QPDFObjGen> hidden;
    std::set<QPDFObjGen> seen;
    for (QPDFObjectHandle group : groups.aitems()) {
        if (!group.isIndirect() || !group.isDictionary() || !seen.insert(group.getObjGen()).second)
            continue;
        // A layer's own usage (view, print, export states) would let each
        // renderer decide differently; its place in the configuration is enough.
        group.removeKey("/Usage");
        if (choice.isOn(nameOf(group))) {
            on.appendItem(group);
        } else {
            off.appendItem(group);
            hidden.insert(group.getObjGen());
        }
    }
    QPDFObjectHandle old = properties.getKey("/D");
    QPDFObjectHandle config = QPDFObjectHandle::newDictionary();
    for (const char* kept : {"/Name", "/Creator", "/Order", "/RBGroups", "/Locked", "/ListMode"})
        if (old.isDictionary() && old.hasKey(kept))
            config.replaceKey(kept, old.getKey(kept));
    config.replaceKey("/BaseState", QPDFObjectHandle::newName("/ON"));
    config.replaceKey("/ON", on);
    config.replaceKey("/OFF", off);
    properties.replaceKey("/D", pdf.makeIndirectObject(config));
    properties.removeKey("/Configs");
    return hidden;
}

constexpr int deepestNesting = 64;

class ContentRewriter {
public:
    explicit ContentRewriter(const LayerVisibility& visibility) : m_visibility(visibility) {}

    void rewritePage(QPDF& pdf, QPDFPageObjectHelper page) {
        QPDFObjectHandle resources = page.getAttribute("/Resources", false);
        QPDFObjectHandle object = page.getObjectHandle();
        QPDFObjectHandle contents = object.getKey("/Contents");
        if (contents.isStream() || contents.isArray()) {
            std::string data;
            HiddenContentFilter filter(m_visibility, resources);
            Pl_String out("hidden layers", nullptr, data);
            page.filterContents(&filter, &out);
            object.replaceKey("/Contents", pdf.newStream(data));
        }
        rewriteResources(resources, 0);
        dropHiddenAnnotations(object);
    }

private:
    // Every form XObject and tiling pattern the resources reach, once each.
    void rewriteResources(QPDFObjectHandle resources, int depth) {
        // Forms nest as deep as a file likes: stop before the stack would.
        if (!resources.isDictionary() || depth > deepestNesting)
            return;
        for (const char* category : {"/XObject", "/Pattern"}) {
            QPDFObjectHandle named = resources.getKey(category);
            if (!named.isDictionary())
                continue;
            for (const auto& [key, stream] : named.ditems())
                rewriteStream(stream, resources, depth);
        }
    }

    void rewriteStream(QPDFObjectHandle stream, QPDFObjectHandle callerResources, int depth) {
        if (!stream.isStream())
            return;
        QPDFObjectHandle dict = stream.getDict();
        const bool form = dict.getKey("/Subtype").isName() && dict.getKey("/Subtype").getName() == "/Form";
        const bool tiling =
            dict.getKey("/PatternType").isInteger() && dict.getKey("/PatternType").getIntValue() == 1;
        if (!form && !tiling)
            return;
        if (stream.isIndirect() && !m_done.insert(stream.getObjGen()).second)
            return;
        // Old files let a form use its caller's resources.
        QPDFObjectHandle resources = dict.getKey("/Resources");
        if (!resources.isDictionary())
            resources = callerResources;
        std::string data;
        HiddenContentFilter filter(m_visibility, resources);
        Pl_String out("hidden layers", nullptr, data);
        stream.filterAsContents(&filter, &out);
        stream.replaceStreamData(data, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
        rewriteResources(resources, depth + 1);
    }

    void dropHiddenAnnotations(QPDFObjectHandle page) {
        QPDFObjectHandle annotations = page.getKey("/Annots");
        if (!annotations.isArray())
            return;
        QPDFObjectHandle kept = QPDFObjectHandle::newArray();
        bool dropped = false;
        for (QPDFObjectHandle annotation : annotations.aitems()) {
            if (annotation.isDictionary() && !m_visibility.isVisible(annotation.getKey("/OC")))
                dropped = true;
            else
                kept.appendItem(annotation);
        }
        if (dropped)
            page.replaceKey("/Annots", kept);
    }

    const LayerVisibility& m_visibility;
    std::set<QPDFObjGen> m_done;
};

} // namespace

void applyLayerChoice(QPDF& pdf, const LayerChoice& choice) {
    withPdfErrors([&] {
        QPDFObjectHandle properties = pdf.getRoot().getKey("/OCProperties");
        if (!properties.isDictionary() || !properties.getKey("/OCGs").isArray())
            return;
        const LayerVisibility visibility(configure(pdf, properties, choice));
        ContentRewriter rewriter(visibility);
        for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(pdf).getAllPages())
            rewriter.rewritePage(pdf, page);
    });
}

QByteArray applyLayerChoice(const QByteArray& pdf, const LayerChoice& choice) {
    OpenedPdf opened = OpenedPdf::fromBytes(pdf, QStringLiteral("the document"));
    applyLayerChoice(opened.qpdf(), choice);
    return savePdfToBytes(opened.qpdf());
}

void applyLayerChoiceToFile(const QString& path, const LayerChoice& choice) {
    QByteArray bytes;
    {
        OpenedPdf opened = OpenedPdf::readFile(path);
        applyLayerChoice(opened.qpdf(), choice);
        bytes = savePdfToBytes(opened.qpdf());
    }
    writeFileAtomically(path, bytes);
}

QByteArray buildDocumentWithLayers(const QString& path, const LayerChoice& choice) {
    OpenedPdf opened = OpenedPdf::readFile(path);
    applyLayerChoice(opened.qpdf(), choice);
    return savePdfToBytes(opened.qpdf());
}

} // namespace PdfEngine
