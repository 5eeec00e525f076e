#pragma once

#include "cups_printing.h"
#include "pdf/scale_correction.h"
#include "pdf/tile_layout.h"
#include "pdf/tiled_document.h"

#include <QDate>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <optional>

// One print of a page area across several sheets, with every value it uses
// taken when the user asked for it.
struct TiledPrintJob {
    QString pdfFile;
    int pageIndex = 0;     // 0-based
    QString documentId;    // for the action log
    QString documentName;  // for the labels and the map
    QString printer;       // may be empty when only the document is built
    QString paperSize;     // table name, also the PageSize option
    double areaWidth = 0;  // inches from the page's top-left corner as shown; 0: the whole width
    double areaHeight = 0; // inches; 0: the whole height
    Tiling::TileSettings settings;
    // The printer's margins when already known (the screen asked CUPS once);
    // otherwise the runner asks CUPS for them, falling back to 5 mm.
    std::optional<Tiling::PaperMargins> margins;
    int copies = 1;
    bool useCalibration = true; // apply the printer's stored correction, if any
    QDate date = QDate::currentDate();
    QString outputFolder; // where the tiles_ file goes
    // Copies made for this job only (a layers_ file): removed once submitted.
    QStringList temporaries;

    // The PRINT_SINGLE details, in their order, for the area printed (inches)
    // on sheets laid out in that orientation, followed by the sheet count.
    nlohmann::ordered_json logDetails(double width, double height, bool landscape, int sheets) const;
};

namespace TiledPrint {

struct Built {
    PdfEngine::TiledPdf pdf;
    Tiling::TileLayout layout;
};

// The layout for the job's area (clamped to the page, the whole page when not
// given) on its paper with these margins. Reads the page's size. Throws
// PdfError (also for a paper the table does not know).
Tiling::TileLayout layoutFor(const TiledPrintJob& job, const Tiling::PaperMargins& margins);

// The tiled document of the job, in memory. Blocking; throws PdfError.
Built build(const TiledPrintJob& job, const Tiling::PaperMargins& margins);

struct Result {
    QString tiledPath;                          // the tiled document as built
    std::optional<ScaleCorrection> calibration; // the printer's correction, when one was applied
    int jobId = 0;
    int sheets = 0;
    int columns = 0;
    int rows = 0;
    bool landscape = false;
    double areaWidth = 0; // inches, as printed (the whole page when the job gave none)
    double areaHeight = 0;
};

// Builds the tiled document (off the user-interface thread), writes it as
// "tiles_<ms>.pdf" in the output folder, submits it (a corrected copy when the
// printer has a stored calibration and the job allows it)
// with the true-size options of the paper and returns the job id; with
// `logAction` reports PRINT_SINGLE (a failed report only reaches the
// console). A failing step throws SinglePagePrintFailure with its text.
QCoro::Task<Result> run(TiledPrintJob job, bool logAction);

} // namespace TiledPrint
