// Writes the PDF test fixtures (layered ones too) into a folder, as seeds for
// the fuzz targets; with a second folder, also the layered documents of other
// producers found there and a lean variant of each (font programs left out,
// streams uncompressed), so that mutations reach the layers and the content
// rather than compressed font data.
#include "layer_fixture.h"
#include "pdf_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>

using namespace PdfFixture;

namespace {

QByteArray lean(const QByteArray& bytes) {
    QPDF pdf;
    pdf.processMemoryFile("seed", bytes.constData(), static_cast<size_t>(bytes.size()));
    for (QPDFObjectHandle object : pdf.getAllObjects())
        if (object.isDictionary() && object.getKey("/Type").isNameAndEquals("/FontDescriptor"))
            for (const char* program : {"/FontFile", "/FontFile2", "/FontFile3"})
                object.removeKey(program);
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setStreamDataMode(qpdf_s_uncompress);
    writer.setObjectStreamMode(qpdf_o_disable);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                      static_cast<qsizetype>(buffer->getSize()));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER [LAYERED_DOCUMENTS_FOLDER]\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(dir.path());

    PageRecipe offset = PageRecipe::sized(612, 792);
    offset.mediaBox = Box{-36, -72, 648, 828};
    offset.cropBox = Box{36, 72, 576, 756};
    offset.trimBox = Box{72, 108, 540, 720};
    PageRecipe inherited = PageRecipe::sized(612, 792, 90);
    inherited.inheritRotate = true;

    const QList<OutlineRecipe> outline{
        {"Explicit", Destination::Explicit, 0, {{"Child", Destination::NamedInTree, 1, {}}}},
        {"Dests", Destination::NamedInDests, 2, {}},
        {"Wrapped", Destination::NamedWrapped, 1, {}},
        {"String in Dests", Destination::StringInDests, 0, {}},
        {"Action", Destination::GoToAction, 2, {}},
        {"Index", Destination::PageIndex, 1, {}},
        {"Outside", Destination::OutsideDocument, 0, {}},
        {"Broken", Destination::Broken, 0, {}},
        {"Broken array", Destination::BrokenArray, 0, {}},
        {"None", Destination::None, 0, {}},
    };
    const QList<QPair<QString, QByteArray>> seeds{
        {"letter", makePdf({PageRecipe::sized(612, 792)})},
        {"offset_crop", makePdf({offset})},
        {"rotated", makePdf({PageRecipe::sized(612, 792, 90), PageRecipe::sized(792, 612, 180),
                             PageRecipe::sized(612, 792, 270)})},
        {"inherited_rotation", makePdf({inherited})},
        {"oversize",
         makePdf({PageRecipe::sized(936, 936), PageRecipe::sized(612, 1008), PageRecipe::sized(1224, 792)})},
        {"outline",
         makePdf({PageRecipe::sized(612, 792), PageRecipe::sized(612, 792), PageRecipe::sized(612, 792)},
                 outline)},
        {"heavy", makeHeavyPage(612, 792, 200)},
        // Layers as pattern makers use them: marked content, forms with their
        // own layer, radio groups, text and an annotation on a layer.
        {"layered", LayerFixture::makeLayeredPdf()},
        {"layered_pages", LayerFixture::makeLayeredPdf(3)},
    };
    QList<QPair<QString, QByteArray>> all = seeds;
    if (argc == 3) {
        const QDir layered(QString::fromLocal8Bit(argv[2]));
        for (const QString& name : layered.entryList({QStringLiteral("*.pdf")}, QDir::Files)) {
            QFile file(layered.filePath(name));
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
                return 1;
            }
            const QByteArray bytes = file.readAll();
            all.append({QStringLiteral("real_") + QFileInfo(name).completeBaseName(), bytes});
            all.append({QStringLiteral("real_lean_") + QFileInfo(name).completeBaseName(), lean(bytes)});
        }
    }
    for (const auto& [name, bytes] : all)
        if (!writeFile(dir.filePath(name + QStringLiteral(".pdf")), bytes)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
            return 1;
        }
    return 0;
}
