/*
 * Applies a layer choice to a loaded PDF. configure rewrites /OCProperties so that one default
 * configuration lists the chosen groups as ON and the others as OFF, and returns the off groups
 * that make up a LayerVisibility. ContentRewriter then walks every page: its content parts are
 * decompressed one after the other through a HiddenContentFilter, and a new stream replaces them
 * only when the filter changed something. Next come the forms, tiling patterns and annotation
 * appearances the page reaches, each indirect stream once, and annotations on hidden layers are
 * removed. The public functions wrap this in opening a file or bytes and writing the result to
 * bytes, back to the file, or to a temporary file.
 */
#include "layer_application.h"

#include "hidden_content_filter.h"
#include "opened_pdf.h"
#include "optional_content.h"
#include "pdf_error.h"
#include "pdf_output.h"

#include "document_layers.h"

#include <QDir>
#include <QTemporaryFile>

#include <qpdf/Pl_Concatenate.hh>
#include <qpdf/Pl_QPDFTokenizer.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <set>

namespace PdfEngine {
namespace {

// A group without a /Name string gets an empty name, which counts as on only if the choice
// contains an empty name; LayerChoice::parse never adds one.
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
        // Direct or non-dictionary entries are skipped, so they land in neither ON nor OFF and
        // show under the /ON base state; groupOn treats direct groups as on too. A group listed
        // twice is put in one array once.
        if (!group.isIndirect() || !group.isDictionary() || !seen.insert(group.getObjGen()).second)
            continue;
        // A layer's own usage (view, print, export states) would let each
        // renderer decide differently; its place in the configuration is enough.
        group.removeKey("/Usage");
        // Matching is by name, so every group sharing a name follows the same decision.
        if (choice.isOn(nameOf(group))) {
            on.appendItem(group);
        } else {
            off.appendItem(group);
            hidden.insert(group.getObjGen());
        }
    }
    QPDFObjectHandle old = properties.getKey("/D");
    QPDFObjectHandle config = QPDFObjectHandle::newDictionary();
    // The new configuration starts empty, so only these keys of the old /D survive; anything else
    // in it, such as /AS or /Intent, is left behind.
    for (const char* kept : {"/Name", "/Creator", "/Order", "/RBGroups", "/Locked", "/ListMode"})
        if (old.isDictionary() && old.hasKey(kept))
            config.replaceKey(kept, old.getKey(kept));
    // Every group that was kept has an explicit state in ON or OFF, so the base state only decides
    // the groups skipped above.
    config.replaceKey("/BaseState", QPDFObjectHandle::newName("/ON"));
    config.replaceKey("/ON", on);
    config.replaceKey("/OFF", off);
    properties.replaceKey("/D", pdf.makeIndirectObject(config));
    // With /Configs gone, no alternate configuration is left for a reader to pick instead of /D.
    properties.removeKey("/Configs");
    return hidden;
}

// Caps the depth that rewriteResources follows through nested forms and patterns.
constexpr int deepestNesting = 64;

// A content stream is filtered as it is decompressed, and one that grows past
// this is refused: a small file can inflate to gigabytes.
constexpr size_t largestContent = size_t(64) << 20;
// What the rewritten streams of one document may hold in memory until written.
constexpr size_t largestRewrite = size_t(256) << 20;

QString tooLarge() {
    return QStringLiteral("A content stream is larger than %1 MB once decompressed; the document's layers "
                          "cannot be applied")
        .arg(largestContent >> 20);
}

// Passes data on until more than `limit` bytes have gone through, then stops the stream.
class Limited : public Pipeline {
public:
    // `exceeded` is shared by both limits in filtered() and set before throwing, so filtered() can
    // tell a size refusal apart from any other failure of pipeStreamData.
    Limited(const char* identifier, Pipeline* next, size_t limit, bool& exceeded)
        : Pipeline(identifier, next), m_limit(limit), m_exceeded(exceeded) {}
    void write(unsigned char const* data, size_t length) override {
        m_seen += length;
        // m_seen adds up across all writes: with a 64 MB limit, writes of 40 MB and then 30 MB
        // reach 70 MB, and the second write throws without forwarding any of its bytes.
        if (m_seen > m_limit) {
            m_exceeded = true;
            throw PdfError(tooLarge());
        }
        getNext()->write(data, length);
    }
    void finish() override { getNext()->finish(); }

private:
    size_t m_limit;
    size_t m_seen = 0;
    bool& m_exceeded;
};

// The streams decompressed one after the other (a newline between them, as
// readers join a page's parts) through the filter, never whole in memory.
std::string filtered(const std::vector<QPDFObjectHandle>& streams, QPDFObjectHandle::TokenFilter& filter) {
    // The pipeline runs joined, then read (capped at 64 MB of decompressed input), then the
    // tokenizer that drives the filter, then written (capped at 128 MB of output), then `data`;
    // each stage is built before the one that feeds it, because it takes a pointer to its
    // successor.
    std::string data;
    bool exceeded = false;
    Pl_String out("hidden layers", nullptr, data);
    // The filter's output can differ in length from its input, so it gets its own cap, twice the
    // input cap.
    Limited written("hidden layers", &out, 2 * largestContent, exceeded);
    Pl_QPDFTokenizer tokenizer("hidden layers", &filter, &written);
    Limited read("content", &tokenizer, largestContent, exceeded);
    // Pl_Concatenate ignores the finish that each pipeStreamData call sends, so the tokenizer
    // keeps its state across the parts until manualFinish.
    Pl_Concatenate joined("content", &read);
    bool first = true;
    for (QPDFObjectHandle stream : streams) {
        // The newline keeps the last token of one part from running into the first token of the
        // next.
        if (!first)
            joined.write(reinterpret_cast<unsigned char const*>("\n"), 1);
        first = false;
        const bool ok = stream.pipeStreamData(&joined, 0, qpdf_dl_specialized);
        // The size flag is checked before `ok`, so a stream refused for its size reports that size
        // and not a decompression failure.
        if (exceeded)
            throw PdfError(tooLarge());
        if (!ok)
            throw PdfError(QStringLiteral("A content stream cannot be decompressed"));
    }
    // Only now does finish reach the tokenizer, which ends the token stream for the filter and
    // flushes its last output into `data`.
    joined.manualFinish();
    if (exceeded)
        throw PdfError(tooLarge());
    return data;
}

class ContentRewriter {
public:
    explicit ContentRewriter(const LayerVisibility& visibility) : m_visibility(visibility) {}

    void rewritePage(QPDF& pdf, QPDFPageObjectHelper page) {
        // Passing false looks up /Resources, inherited from the page tree if need be, without
        // copying shared resources onto the page.
        QPDFObjectHandle resources = page.getAttribute("/Resources", false);
        QPDFObjectHandle object = page.getObjectHandle();
        QPDFObjectHandle contents = object.getKey("/Contents");
        if (contents.isStream() || contents.isArray()) {
            std::vector<QPDFObjectHandle> streams;
            if (contents.isStream())
                streams.push_back(contents);
            else
                for (QPDFObjectHandle part : contents.aitems())
                    if (part.isStream())
                        streams.push_back(part);
            // One filter runs over all the parts, so a marked-content section opened in one part
            // and closed in a later one is still tracked; entries of the array that are not
            // streams are ignored.
            HiddenContentFilter filter(m_visibility, resources);
            std::string data = filtered(streams, filter);
            // An unchanged page keeps its original streams; a changed one gets a single new stream
            // in place of the whole array.
            if (filter.changedAnything()) {
                hold(data.size());
                object.replaceKey("/Contents", pdf.newStream(std::move(data)));
            }
        }
        rewriteResources(resources, 0);
        // Hidden annotations are removed first, so rewriteAppearances, which reads /Annots again,
        // only rewrites the ones that stay.
        dropHiddenAnnotations(object);
        rewriteAppearances(object, resources);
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
            // Each stream gets these resources as its fallback when it has none of its own.
            for (const auto& [key, stream] : named.ditems())
                rewriteStream(stream, resources, depth);
        }
    }

    void rewriteStream(QPDFObjectHandle stream, QPDFObjectHandle callerResources, int depth,
                       bool appearance = false) {
        if (!stream.isStream())
            return;
        QPDFObjectHandle dict = stream.getDict();
        const bool form = dict.getKey("/Subtype").isName() && dict.getKey("/Subtype").getName() == "/Form";
        const bool tiling =
            dict.getKey("/PatternType").isInteger() && dict.getKey("/PatternType").getIntValue() == 1;
        // An appearance stream is a form whether it says so or not.
        if (!form && !tiling && !appearance)
            return;
        // Recording the stream before filtering it also stops a form whose resources name itself
        // from being entered again.
        if (stream.isIndirect() && !m_done.insert(stream.getObjGen()).second)
            return;
        // Old files let a form use its caller's resources.
        QPDFObjectHandle resources = dict.getKey("/Resources");
        if (!resources.isDictionary())
            resources = callerResources;
        HiddenContentFilter filter(m_visibility, resources);
        std::string data = filtered({stream}, filter);
        // The null filter and decode parameters mark the new data as not encoded.
        if (filter.changedAnything()) {
            hold(data.size());
            stream.replaceStreamData(std::move(data), QPDFObjectHandle::newNull(),
                                     QPDFObjectHandle::newNull());
        }
        // Nested resources are visited even when this stream was unchanged, since hidden content
        // may sit only in a form it calls.
        rewriteResources(resources, depth + 1);
    }

    // The normal, rollover and down appearances of every annotation, each a
    // form or a dictionary of forms by state.
    void rewriteAppearances(QPDFObjectHandle page, QPDFObjectHandle pageResources) {
        QPDFObjectHandle annotations = page.getKey("/Annots");
        if (!annotations.isArray())
            return;
        for (QPDFObjectHandle annotation : annotations.aitems()) {
            QPDFObjectHandle appearances = annotation.isDictionary() ? annotation.getKey("/AP") : annotation;
            if (!appearances.isDictionary())
                continue;
            for (const char* kind : {"/N", "/R", "/D"}) {
                QPDFObjectHandle appearance = appearances.getKey(kind);
                if (appearance.isStream()) {
                    // Appearance streams start over at depth 0 and fall back on the page's
                    // resources.
                    rewriteStream(appearance, pageResources, 0, true);
                } else if (appearance.isDictionary()) {
                    for (const auto& [state, stream] : appearance.ditems())
                        rewriteStream(stream, pageResources, 0, true);
                }
            }
        }
    }

    // Rewritten streams stay in memory until the document is written.
    void hold(size_t bytes) {
        // m_held adds up over the whole document and counts only changed streams: 200 MB held plus
        // a 60 MB rewrite makes 260 MB, more than 256, and throws.
        m_held += bytes;
        if (m_held > largestRewrite)
            throw PdfError(
                QStringLiteral("The document's content is larger than %1 MB once decompressed; its "
                               "layers cannot be applied")
                    .arg(largestRewrite >> 20));
    }

    void dropHiddenAnnotations(QPDFObjectHandle page) {
        QPDFObjectHandle annotations = page.getKey("/Annots");
        if (!annotations.isArray())
            return;
        QPDFObjectHandle kept = QPDFObjectHandle::newArray();
        bool dropped = false;
        for (QPDFObjectHandle annotation : annotations.aitems()) {
            // An annotation without /OC passes a null tag to isVisible, which shows it; /Annots is
            // replaced only when something was dropped.
            if (annotation.isDictionary() && !m_visibility.isVisible(annotation.getKey("/OC")))
                dropped = true;
            else
                kept.appendItem(annotation);
        }
        if (dropped)
            page.replaceKey("/Annots", kept);
    }

    // Referenced, not copied, so the LayerVisibility must outlive the rewriter.
    const LayerVisibility& m_visibility;
    std::set<QPDFObjGen> m_done;
    size_t m_held = 0;
};

} // namespace

void applyLayerChoice(QPDF& pdf, const LayerChoice& choice) {
    withPdfErrors([&] {
        QPDFObjectHandle properties = pdf.getRoot().getKey("/OCProperties");
        // A document without a /OCProperties dictionary or a /OCGs array is left as it is.
        if (!properties.isDictionary() || !properties.getKey("/OCGs").isArray())
            return;
        // configure has to run first: its off groups are what the filters hide. Pages are still
        // walked when nothing is hidden, and their streams are then kept as they were.
        const LayerVisibility visibility(configure(pdf, properties, choice));
        ContentRewriter rewriter(visibility);
        for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(pdf).getAllPages())
            rewriter.rewritePage(pdf, page);
    });
}

std::optional<LayerChoice> layersToApply(QPDF& pdf, const std::optional<LayerChoice>& chosen) {
    return withPdfErrors([&]() -> std::optional<LayerChoice> {
        const DocumentLayers layers = readDocumentLayers(pdf);
        if (layers.isEmpty())
            return std::nullopt;
        // Without an explicit choice, the document's default configuration is applied.
        return chosen ? *chosen : layers.defaultChoice();
    });
}

std::optional<LayerChoice> layersToPrint(const QString& path, const std::optional<LayerChoice>& chosen) {
    OpenedPdf opened = OpenedPdf::readFile(path);
    return layersToApply(opened.qpdf(), chosen);
}

std::optional<LayerChoice> applyLayerChoiceToFile(const QString& path,
                                                  const std::optional<LayerChoice>& chosen) {
    QByteArray bytes;
    std::optional<LayerChoice> applied;
    {
        OpenedPdf opened = OpenedPdf::readFile(path);
        applied = layersToApply(opened.qpdf(), chosen);
        if (!applied)
            return applied; // nothing to choose from: the document goes out as it is
        applyLayerChoice(opened.qpdf(), *applied);
        bytes = savePdfToBytes(opened.qpdf());
    }
    writeFileAtomically(path, bytes);
    return applied;
}

QString writeDocumentWithLayers(const QString& path, const std::optional<LayerChoice>& chosen) {
    OpenedPdf opened = OpenedPdf::readFile(path);
    if (const std::optional<LayerChoice> applied = layersToApply(opened.qpdf(), chosen))
        applyLayerChoice(opened.qpdf(), *applied);
    // Auto-removal is off so the file outlives `file`, and it is closed so that QPDFWriter can
    // open it by name; if writing fails, it is removed before the error goes on.
    QTemporaryFile file(QDir(QDir::tempPath()).filePath(QStringLiteral("tavrel-layers-XXXXXX.pdf")));
    file.setAutoRemove(false);
    if (!file.open())
        throw PdfError(QStringLiteral("No temporary file for the chosen layers: ") + file.errorString());
    const QString written = file.fileName();
    file.close();
    try {
        withPdfErrors([&] {
            QPDFWriter writer(opened.qpdf(), QFile::encodeName(written).constData());
            // A deterministic ID makes the same input give the same /ID.
            writer.setDeterministicID(true);
            if (opened.qpdf().getRoot().hasKey("/OCProperties"))
                writer.setMinimumPDFVersion(optionalContentPdfVersion);
            writer.write();
        });
    } catch (...) {
        QFile::remove(written);
        throw;
    }
    return written;
}

QByteArray applyLayerChoice(const QByteArray& pdf, const LayerChoice& choice) {
    OpenedPdf opened = OpenedPdf::fromBytes(pdf, QStringLiteral("the document"));
    applyLayerChoice(opened.qpdf(), choice);
    return savePdfToBytes(opened.qpdf());
}

void applyLayerChoiceToFile(const QString& path, const LayerChoice& choice) {
    QByteArray bytes;
    {
        // Unlike the optional-choice overload, a document without layers is still saved and
        // written back.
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
