// libFuzzer entry: arbitrary bytes through reading and applying layers (the
// hidden-content filter over pages, forms and patterns) and the measure of
// what a page paints; the engine target reaches these too, among much else.
#include "pdf_fixture_fuzz.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PdfFixture::exerciseLayersAndTiles(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    return 0;
}
