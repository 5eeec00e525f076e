#pragma once

#include <exception>
#include <stdexcept>
#include <string>

// A failed PDF operation in the part of the engine that needs no Qt (the page
// selection that tavrel-pdf runs on its own). The message is UTF-8. The rest
// of the application sees it as a PdfError with the same message: see
// withPdfErrors.
class PdfFailure : public std::runtime_error {
public:
    explicit PdfFailure(const std::string& message) : std::runtime_error(message) {}
};

// Runs `work` and turns any other exception (QPDF reports damage in files it
// reads lazily, at any access) into a PdfFailure, so that callers catch one type.
template <typename Work> auto withPdfFailures(Work&& work) -> decltype(work()) {
    try {
        return work();
    } catch (const PdfFailure&) {
        throw;
    } catch (const std::exception& e) {
        throw PdfFailure(std::string("The PDF cannot be processed: ") + e.what());
    }
}
