#pragma once

#include <QString>

#include <stdexcept>

// A PDF operation that failed; what() is the message shown after "Exception: ".
class PdfError : public std::runtime_error {
public:
    explicit PdfError(const QString& message) : std::runtime_error(message.toStdString()) {}

    QString message() const { return QString::fromStdString(what()); }
};
