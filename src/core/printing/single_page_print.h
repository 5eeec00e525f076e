#pragma once

#include "cups_printing.h"
#include "pdf/layer_choice.h"
#include "pdf/scale_correction.h"
#include "print_step.h"
#include "tiled_print.h"

#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

// One single-page true-size print, with every value it uses taken when the
// user asked for it, so that changes on the screen afterwards cannot mix two
// settings into one sheet.
struct SinglePagePrintJob {
    QString pdfFile; // the PDF the area is cut from
    // The page's file as it was when Print was pressed; when given, the area
    // is cut from these bytes and `pdfFile` is not read again.
    QByteArray pageBytes;
    int pageIndex = 0;  // its page, 0-based (the screen's file has one)
    QString documentId; // for the action log
    QString printer;
    QString paperSize;      // table name, also the PageSize option
    double paperWidth = 0;  // inches, as oriented
    double paperHeight = 0; // inches, as oriented
    bool isLandscape = false;
    double selectionWidth = 0;  // inches
    double selectionHeight = 0; // inches
    int copies = 1;
    QString outputFolder; // where the cropped_ and paper_ files go
    // Apply the printer's stored scale correction to what is sent (never to
    // the cropped_ and paper_ files themselves).
    bool useCalibration = true;
    // The layers to print (the rest are removed from the cropped_ and paper_
    // files); nothing prints the page as it is.
    std::optional<LayerChoice> layers;

    // The PRINT_SINGLE details, in their order.
    nlohmann::ordered_json logDetails() const;
};

namespace SinglePagePrint {

// "Please enter at least 1 copy." when the count is below 1, else nothing.
std::optional<QString> copiesProblem(int copies);

struct Result {
    bool croppedMissing = false; // the cropped file vanished: nothing was sent
    QString croppedPath;
    QString paperPath;
    int jobId = 0;
    std::optional<ScaleCorrection> calibration; // the correction the job was sent with
};

// Cuts the area, places it on the paper, submits the paper document with the
// true-size options and returns the job id; writes the console lines of each
// step. With `logAction` the print is then reported as PRINT_SINGLE (a failure
// of the report is written to the console only). A failing step throws
// SinglePagePrintFailure with its text.
QCoro::Task<Result> run(SinglePagePrintJob job, bool logAction);

// The same page printed across several sheets (TiledPrint::run). With a layer
// choice the sheets are cut from a copy of the page that shows only those
// layers (removed again afterwards), and the choice is written to the console
// once the job is accepted.
QCoro::Task<TiledPrint::Result> runTiled(TiledPrintJob job, std::optional<LayerChoice> layers,
                                         bool logAction);

} // namespace SinglePagePrint
