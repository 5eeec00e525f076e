#include "command_line.h"

#include "pdf/pdf_error.h"

#include <memory>
#include <vector>

namespace CommandLine {

void requirePageInRange(OpenedPdf& pdf, int page, const QString& file) {
    if (!pdf.hasPage(page - 1))
        throw PdfError(QStringLiteral("%1 has %2 page(s): page %3 is out of range")
                           .arg(file)
                           .arg(pdf.pageCount())
                           .arg(page));
}

OpenedPdf& readUntilExit(const QString& path) {
    static auto* const kept = new std::vector<std::unique_ptr<OpenedPdf>>;
    kept->push_back(std::make_unique<OpenedPdf>(OpenedPdf::readFile(path)));
    return *kept->back();
}

} // namespace CommandLine
