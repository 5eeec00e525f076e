#pragma once

#include <QString>

#include <stdexcept>

// A PDF operation that failed; what() is the message shown after "Exception: ".
class PdfError : public std::runtime_error {
public:
    explicit PdfError(const QString& message) : std::runtime_error(message.toStdString()) {}

    QString message() const { return QString::fromStdString(what()); }
};

// Runs `work` and turns any other exception (QPDF reports damage in files it
// reads lazily, at any access) into a PdfError, so that callers catch one type.
template <typename Work> auto withPdfErrors(Work&& work) -> decltype(work()) {
    try {
        return work();
    } catch (const PdfError&) {
        throw;
    } catch (const std::exception& e) {
        throw PdfError(QStringLiteral("The PDF cannot be processed: %1").arg(QString::fromUtf8(e.what())));
    }
}
