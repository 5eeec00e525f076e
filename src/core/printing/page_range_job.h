#pragma once

#include "page_range_print.h"
#include "pdf/layer_choice.h"
#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

// A page-range print without a screen (tavrel-pdf print --pages): the same
// document and the same job as the page-range print screen sends.
namespace PageRangeJob {

// Builds the selected-pages document of the range in `outputFolder` (with only
// the `layers` chosen, when given: its "Layers printed: ..." line is written)
// and hands it to PrintSubmission (the printer's stored correction unless
// `useCalibration` is false), which deletes it once the server has it; returns
// the server's job id. The range must be valid for the document's page count
// (at most 10 pages, within the document): otherwise AppError names the page
// count. Throws PdfError for a document that cannot be read and PrintError when
// the server refuses the job.
QCoro::Task<int> print(QString file, PageRange range, QString printer, QString paperSize, int copies,
                       QString outputFolder, std::optional<LayerChoice> layers = std::nullopt,
                       bool useCalibration = true);

} // namespace PageRangeJob
