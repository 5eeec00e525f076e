#pragma once

#include "pdf/tile_layout.h"

#include <QString>

#include <optional>

namespace PrinterMargins {

// The unprintable margins (points) of `paperName` (a PageSize name such as
// "A4") on the queue, from the media information CUPS reports for it; nothing
// when the queue reports no such media or the server cannot be asked. Blocks
// on the server: call it from a worker thread.
std::optional<Tiling::PaperMargins> reported(const QString& printerName, const QString& paperName);

// The reported margins, else the 5 mm minimum on every side (not marked reported).
Tiling::PaperMargins forPaper(const QString& printerName, const QString& paperName);

} // namespace PrinterMargins
