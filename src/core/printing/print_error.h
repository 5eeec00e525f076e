#pragma once

#include "utils/app_error.h"

// A failure of the printing service, shown with the service's own text.
class PrintError : public AppError {
public:
    explicit PrintError(QString text) : AppError(std::move(text), false) {}
};
