/*
 * Writes the sandbox's PDF documents with QPDF and draws their PNG covers with Qt. generate adds
 * one page per count in each group, with a frame, inch ticks and captions. While adding pages it
 * collects outline sections and chapter entries, then links them through linkOutline as direct or
 * named destinations. writeBulkPdf instead fills pages with large uncompressed noise images, which
 * NoiseImage produces only while QPDFWriter writes, so a planned size is reached without holding
 * the file in memory. writeEdition rewrites an existing PDF with a new subject, and every writer
 * uses deterministic IDs.
 */
#include "sample_documents.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <qpdf/Pipeline.hh>

#include <charconv>
#include <cmath>
#include <vector>

namespace {

std::string number(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::round(value * 100) / 100,
                                      std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

std::string pdfString(const std::string& text) {
    std::string out = "(";
    for (unsigned char c : text) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
    }
    return out + ")";
}

// Page content: a frame half an inch in, inch ticks along the top and left
// edges (to check true-size prints with a ruler) and a caption.
std::string pageContent(const std::string& title, const PageGroup& group, int pageNumber, int pageCount) {
    const double w = group.width;
    const double h = group.height;
    // PDF space is in points, 72 to the inch, with the origin at the bottom left; the red frame
    // sits 36 points, half an inch, inside every edge.
    std::string s = "q 0.8 0.1 0.1 RG 1 w 36 36 " + number(w - 72) + " " + number(h - 72) + " re S Q\n";
    s += "q 0 0 0 RG 0.5 w\n";
    // Top ticks run 18 points down from the top edge at every inch from the left; on a page 612
    // points wide they fall at 0, 72 and so on up to 576.
    for (double x = 0; x <= w; x += 72)
        s += number(x) + " " + number(h) + " m " + number(x) + " " + number(h - 18) + " l S\n";
    // Left ticks are counted down from the top edge, so they measure from the same corner as the
    // top ticks.
    for (double y = h; y >= 0; y -= 72)
        s += "0 " + number(y) + " m 18 " + number(y) + " l S\n";
    s += "Q\n";
    // The page size in inches, formatted by number, so a 612x792 page reads 8.5 x 11 in.
    const std::string size = number(w / 72) + " x " + number(h / 72) + " in";
    s += "BT /F1 18 Tf 54 " + number(h - 72) + " Td " + pdfString(title) + " Tj ET\n";
    s += "BT /F1 12 Tf 54 " + number(h - 96) + " Td " +
         pdfString("Page " + std::to_string(pageNumber) + " of " + std::to_string(pageCount) + " - " +
                   group.label + " - " + size +
                   (group.rotate ? " - rotated " + std::to_string(group.rotate) : std::string())) +
         " Tj ET\n";
    s += "BT /F1 72 Tf 54 " + number(h / 2) + " Td " + pdfString(std::to_string(pageNumber)) + " Tj ET\n";
    return s;
}

// pageIndex is a zero-based index into the pages vector; kids are the entries nested under this
// one.
struct OutlineEntry {
    std::string title;
    int pageIndex;
    std::vector<OutlineEntry> kids;
};

// Links a list of outline entries under a parent; returns the number of visible items.
int linkOutline(QPDF& pdf, QPDFObjectHandle parent, const std::vector<OutlineEntry>& entries,
                const std::vector<QPDFObjectHandle>& pages, bool named, QPDFObjectHandle nameArray,
                int& nameCounter) {
    // items holds this level's entries in order, so each one can be chained to the previous one by
    // /Next and /Prev.
    std::vector<QPDFObjectHandle> items;
    int visible = 0;
    for (const OutlineEntry& entry : entries) {
        QPDFObjectHandle item = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(entry.title));
        item.replaceKey("/Parent", parent);
        QPDFObjectHandle destination = QPDFObjectHandle::newArray();
        destination.appendItem(pages[static_cast<size_t>(entry.pageIndex)]);
        destination.appendItem(QPDFObjectHandle::newName("/Fit"));
        // Named mode stores the destination in the name array as a name followed by its
        // destination, and points the item at the name. The counter is shared across all levels,
        // so the names stay unique: dest-0001, dest-0002 and so on.
        if (named) {
            char name[32];
            std::snprintf(name, sizeof name, "dest-%04d", ++nameCounter);
            nameArray.appendItem(QPDFObjectHandle::newString(name));
            nameArray.appendItem(destination);
            item.replaceKey("/Dest", QPDFObjectHandle::newString(name));
        } else {
            item.replaceKey("/Dest", destination);
        }
        if (!entry.kids.empty()) {
            const int kids = linkOutline(pdf, item, entry.kids, pages, named, nameArray, nameCounter);
            // A negative /Count marks the entry as closed, with its children hidden.
            item.replaceKey("/Count", QPDFObjectHandle::newInteger(-kids)); // closed
        }
        if (!items.empty()) {
            items.back().replaceKey("/Next", item);
            item.replaceKey("/Prev", items.back());
        }
        items.push_back(item);
        ++visible;
    }
    if (!items.empty()) {
        parent.replaceKey("/First", items.front());
        parent.replaceKey("/Last", items.back());
    }
    // Counts direct entries only, since the children of closed items are not visible.
    return visible;
}

void generate(const SeedDocument& document, const std::filesystem::path& target) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper pageHelper(pdf);
    QPDFObjectHandle font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    // The total comes first, because every page caption shows it as "of pageCount".
    int pageCount = 0;
    for (const PageGroup& group : document.pdf.groups)
        pageCount += group.count;

    std::vector<QPDFObjectHandle> pages;
    std::vector<OutlineEntry> outline;
    int pageNumber = 0;
    for (const PageGroup& group : document.pdf.groups) {
        // Each group becomes one outline section that points at its first page. pageNumber still
        // holds the page count before this group, which is that page's zero-based index.
        OutlineEntry section{group.label.empty() ? "Section" : group.label, pageNumber, {}};
        for (int i = 0; i < group.count; ++i) {
            ++pageNumber;
            QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
            page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
            page.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 " + number(group.width) + " " +
                                                                 number(group.height) + "]"));
            if (group.rotate)
                page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(group.rotate));
            QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
            QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
            fonts.replaceKey("/F1", font);
            resources.replaceKey("/Font", fonts);
            page.replaceKey("/Resources", resources);
            page.replaceKey(
                "/Contents",
                QPDFObjectHandle::newStream(&pdf, pageContent(document.title, group, pageNumber, pageCount)));
            QPDFObjectHandle indirect = pdf.makeIndirectObject(page);
            // The handle kept for destinations is read back from the helper after adding, so it is
            // the object the document holds.
            pageHelper.addPage(QPDFPageObjectHelper(indirect), false);
            pages.push_back(pageHelper.getAllPages().back().getObjectHandle());
            // A chapter entry starts every chapterEvery pages, with its range cut at the group's
            // last page. With count 10 and chapterEvery 4 starting at page 1, this gives Pages 1-4
            // and Pages 5-8. Then, at i 8, min(12, 9 - 8 + 9) gives Pages 9-10.
            if (group.chapterEvery > 0 && i % group.chapterEvery == 0)
                section.kids.push_back({"Pages " + std::to_string(pageNumber) + "-" +
                                            std::to_string(std::min(pageNumber + group.chapterEvery - 1,
                                                                    pageNumber - i + group.count - 1)),
                                        pageNumber - 1,
                                        {}});
        }
        outline.push_back(section);
    }

    QPDFObjectHandle root = pdf.getRoot();
    // The outline is none, named or anything else; any other value links direct destinations.
    if (document.pdf.outline != "none") {
        const bool named = document.pdf.outline == "named";
        QPDFObjectHandle outlines = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
        QPDFObjectHandle nameArray = QPDFObjectHandle::newArray();
        int nameCounter = 0;
        const int count = linkOutline(pdf, outlines, outline, pages, named, nameArray, nameCounter);
        outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(count));
        root.replaceKey("/Outlines", outlines);
        // Asks viewers to open the document with the outline panel showing.
        root.replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));
        if (named) {
            QPDFObjectHandle tree = QPDFObjectHandle::newDictionary();
            tree.replaceKey("/Names", nameArray);
            QPDFObjectHandle names = QPDFObjectHandle::newDictionary();
            // Named destinations go into the catalog's /Names dictionary under /Dests, as a name
            // tree holding one flat /Names array.
            names.replaceKey("/Dests", pdf.makeIndirectObject(tree));
            root.replaceKey("/Names", names);
        }
    }
    QPDFObjectHandle info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(document.title));
    pdf.getTrailer().replaceKey("/Info", info);

    QPDFWriter writer(pdf, target.c_str());
    // Deterministic IDs make the same document produce byte-identical files on every run.
    writer.setDeterministicID(true);
    writer.write();
}

// One page's image of pseudo-random bytes, made while QPDF writes it.
class NoiseImage : public QPDFObjectHandle::StreamDataProvider {
public:
    NoiseImage(std::uint64_t seed, size_t bytes) : m_seed(seed), m_bytes(bytes) {}
    void provideStreamData(QPDFObjGen const&, Pipeline* pipeline) override {
        // Regenerated from the seed on every call, so the stream holds the same bytes however
        // often QPDF asks for it.
        std::uint64_t state = m_seed * 0x9E3779B97F4A7C15ull + 1;
        std::vector<unsigned char> block(64 * 1024);
        for (size_t written = 0; written < m_bytes;) {
            const size_t length = std::min(block.size(), m_bytes - written);
            // Eight bytes per step, lowest byte first; the inner bound trims the last step when
            // length is not a multiple of 8.
            for (size_t i = 0; i < length; i += 8) {
                // xorshift64*: fast, and deflate gains nothing on it
                state ^= state >> 12;
                state ^= state << 25;
                state ^= state >> 27;
                const std::uint64_t value = state * 0x2545F4914F6CDD1Dull;
                for (size_t b = 0; b < 8 && i + b < length; ++b)
                    block[i + b] = static_cast<unsigned char>(value >> (8 * b));
            }
            // Handed over 64 KiB at a time, so a whole image never sits in memory.
            pipeline->write(block.data(), length);
            written += length;
        }
        pipeline->finish();
    }

private:
    std::uint64_t m_seed;
    size_t m_bytes;
};

} // namespace

void writeBulkPdf(const SeedDocument& document, const std::filesystem::path& target) {
    // Each page carries one 1024x1024 RGB image of 3,145,728 bytes.
    constexpr int side = 1024;
    constexpr size_t imageBytes = size_t(side) * side * 3;
    // The page count is the planned size divided by the size of one image, and at least 1. For
    // example, 100,000,000 bytes give 31 pages, about 97.5 MB of image data, so the file lands
    // somewhat under the plan.
    const std::uint64_t pageCount = std::max<std::uint64_t>(1, document.pdf.bulkBytes / imageBytes);
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper pageHelper(pdf);
    QPDFObjectHandle font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    for (std::uint64_t index = 0; index < pageCount; ++index) {
        QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf);
        image.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Image /Width " +
                                                  std::to_string(side) + " /Height " + std::to_string(side) +
                                                  " /ColorSpace /DeviceRGB /BitsPerComponent 8 >>"));
        // Seeds 1, 2, 3 and so on give each page different noise; the null filter and decode
        // parameters mark the data as raw.
        image.replaceStreamData(std::make_shared<NoiseImage>(index + 1, imageBytes),
                                QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
        QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
        fonts.replaceKey("/F1", font);
        resources.replaceKey("/Font", fonts);
        QPDFObjectHandle images = QPDFObjectHandle::newDictionary();
        images.replaceKey("/Im0", image);
        resources.replaceKey("/XObject", images);
        page.replaceKey("/Resources", resources);
        const std::string caption = "Page " + std::to_string(index + 1) + " of " + std::to_string(pageCount);
        // The image fills a 540-point square, 7.5 inches wide, at (36, 180) on a letter-size page,
        // with the title above it and the caption below.
        const std::string content = "q 540 0 0 540 36 180 cm /Im0 Do Q\n"
                                    "BT /F1 18 Tf 54 740 Td " +
                                    pdfString(document.title) +
                                    " Tj ET\n"
                                    "BT /F1 12 Tf 54 90 Td " +
                                    pdfString(caption) + " Tj ET\n";
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
        pageHelper.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    }
    QPDFObjectHandle info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(document.title));
    pdf.getTrailer().replaceKey("/Info", info);
    QPDFWriter writer(pdf, target.c_str());
    writer.setCompressStreams(false); // noise does not compress; deflating it only costs time
    writer.setDeterministicID(true);
    writer.write();
}

void writeEdition(const std::filesystem::path& source, const std::filesystem::path& target,
                  const std::string& edition) {
    QPDF pdf;
    // Reads the whole source; only the document information changes before it is written to
    // target.
    pdf.processFile(source.c_str());
    QPDFObjectHandle trailer = pdf.getTrailer();
    QPDFObjectHandle info = trailer.getKey("/Info");
    // A source without an information dictionary gets a new one, linked from the trailer.
    if (!info.isDictionary()) {
        info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        trailer.replaceKey("/Info", info);
    }
    info.replaceKey("/Subject", QPDFObjectHandle::newUnicodeString("Edition of " + edition));
    QPDFWriter writer(pdf, target.c_str());
    writer.setDeterministicID(true);
    writer.write();
}

std::filesystem::path writeSamplePdf(const SeedDocument& document, const std::filesystem::path& folder) {
    // Named from a hash of the document's id, so the same document writes to the same path and
    // overwrites it.
    const std::filesystem::path target =
        folder / ("document-" + std::to_string(std::hash<std::string>{}(document.idText)) + ".pdf");
    // A seed file given for the document is copied as it is; otherwise a PDF is generated from its
    // page groups.
    if (document.pdf.file)
        std::filesystem::copy_file(*document.pdf.file, target,
                                   std::filesystem::copy_options::overwrite_existing);
    else
        generate(document, target);
    return target;
}

std::string coverPng(int index) {
    QImage image(120, 160, QImage::Format_RGB32);
    // The hue steps 47 degrees per index, so index 3 gets hue 141; a darker band across rows 20 to
    // 59 forms a title block.
    const QColor base = QColor::fromHsv((index * 47) % 360, 140, 200);
    image.fill(base);
    for (int y = 20; y < 60; ++y)
        for (int x = 12; x < 108; ++x)
            image.setPixelColor(x, y, base.darker(160));
    // Four white lines, each 6 pixels high and 14 apart, and each 18 pixels shorter than the last:
    // 96 pixels wide at row 80, down to 42 at row 122.
    for (int stripe = 0; stripe < 4; ++stripe)
        for (int x = 12; x < 108 - stripe * 18; ++x)
            for (int y = 80 + stripe * 14; y < 86 + stripe * 14; ++y)
                image.setPixelColor(x, y, Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The PNG bytes go into a std::string, which keeps any zero bytes they contain.
    return bytes.toStdString();
}

std::string numberedCoverPng(int number, int edition) {
    QImage image(120, 160, QImage::Format_RGB32);
    // The edition shifts the hue by 120 degrees, so editions of one number differ in colour;
    // number 2, edition 1 gives (94 + 120) % 360 = 214.
    image.fill(QColor::fromHsv((number * 47 + edition * 120) % 360, 140, 200));
    // The number in binary as white squares along the bottom: no two alike.
    for (int bit = 0; bit < 24; ++bit) {
        if (!((number >> bit) & 1))
            continue;
        // Twelve bits per row, 9 pixels apart, in two rows at y 130 and 142; only the low 24 bits
        // are drawn. Number 5 sets bits 0 and 2, giving squares at x 6 and 24 on the first row.
        const int x = 6 + (bit % 12) * 9;
        const int y = 130 + (bit / 12) * 12;
        for (int dy = 0; dy < 8; ++dy)
            for (int dx = 0; dx < 7; ++dx)
                image.setPixelColor(x + dx, y + dy, Qt::white);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}
