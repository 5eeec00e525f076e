#pragma once

#include "calibration_job.h"
#include "page_range_print.h"
#include "pdf/layer_choice.h"

#include <QString>

#include <optional>

// A page-range print without a screen (the command line): the same document
// and the same job as the page-range print screen sends.
namespace PageRangeJob {

// "FROM-TO" in decimal, e.g. "3-5"; nothing for any other text.
std::optional<PageRange> parseRange(const QString& text);

// Builds the selected-pages document of the range in `outputFolder` (with only
// the `layers` chosen, when given: its "Layers printed: ..." line is written),
// submits it with the true-size options and the printer's stored scale
// correction (unless `useCalibration` is false) and returns the server's job id; the document is deleted once
// the server has it. The range must be valid for the document's page count (at most 10 pages, within the
// document): otherwise AppError names the page count. Blocks. Throws PdfError
// for a document that cannot be read and PrintError when the server refuses
// the job.
int print(const QString& file, PageRange range, const QString& printer, const QString& paperSize, int copies,
          const QString& outputFolder, const std::optional<LayerChoice>& layers = std::nullopt,
          bool useCalibration = true);

} // namespace PageRangeJob
