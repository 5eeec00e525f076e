// libFuzzer entry: arbitrary bytes through every PDF engine operation.
#include "pdf_fixture_fuzz.h"

#include "utils/app_info.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    AppInfo::initAssets(); // the blank page of the selected-pages document
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PdfFixture::exercisePdfEngine(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    return 0;
}
