// libFuzzer entry: arbitrary bytes through every PDF engine operation.
#include "pdf_fixture_fuzz.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>

// Outside any extern "C": the macro declares a C++ function.
static void initAssets() {
    Q_INIT_RESOURCE(tavrel_assets); // the blank page of the selected-pages document
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    initAssets();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PdfFixture::exercisePdfEngine(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    return 0;
}
