// Writes the PDF test fixtures (layered ones too) into a folder, as seeds for fuzz_pdf_engine.
#include "layer_fixture.h"
#include "pdf_fixture.h"

#include <QDir>

#include <cstdio>

using namespace PdfFixture;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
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
    for (const auto& [name, bytes] : seeds)
        if (!writeFile(dir.filePath(name + QStringLiteral(".pdf")), bytes)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
            return 1;
        }
    return 0;
}
