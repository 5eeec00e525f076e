#pragma once

#include "pdf_failure.h"
#include "utils/app_error.h"

#include <QByteArray>
#include <QString>

// A PDF operation that failed, shown as "Exception: " + message. Its what() is
// the bare message, as the console lines that quote a reader's failure and the
// command line write it.
class PdfError : public AppError {
public:
    explicit PdfError(QString message) : AppError(std::move(message)), m_bareWhat(this->message().toUtf8()) {}

    const char* what() const noexcept override { return m_bareWhat.constData(); }

private:
    QByteArray m_bareWhat;
};

// Runs `work` and turns any other exception into a PdfError, so that callers
// catch one type: a PdfFailure keeps its message, and anything else (QPDF
// reports damage in files it reads lazily, at any access) is named as such.
template <typename Work> auto withPdfErrors(Work&& work) -> decltype(work()) {
    try {
        return work();
    } catch (const PdfError&) {
        throw;
    } catch (const PdfFailure& e) {
        throw PdfError(QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        throw PdfError(QStringLiteral("The PDF cannot be processed: %1").arg(QString::fromUtf8(e.what())));
    }
}
