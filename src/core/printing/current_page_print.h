#pragma once

#include "pdf/layer_choice.h"
#include "pdf/tile_layout.h"
#include "print_area.h"
#include "printer.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// What the single-page print screen shows and does, without widgets: the
// area on the page with its paper and orientation (PrintArea), the printer,
// quality and copies, the printer's margins for "Print on several sheets",
// and Print, which snapshots every value the job uses and sends either the
// area at true size on one sheet or the area tiled over several.
//
// In tile mode the paper no longer bounds the area (it may be the whole
// page); the sheets are laid out only once the printer's margins have
// arrived, since the job uses the same margins.
class CurrentPagePrint : public QObject, public PrintArea {
    Q_OBJECT
public:
    // `outputFolder` receives the files each job generates.
    CurrentPagePrint(QString file, QString documentId, std::optional<LayerChoice> layers,
                     QString outputFolder, QObject* parent = nullptr);
    ~CurrentPagePrint() override;

    const QString file;
    const QString documentId;
    // The layers chosen in the viewer; nothing prints the page as it is.
    const std::optional<LayerChoice> layers;
    const QString outputFolder;

    QString _pdfFile;
    QString _quality = QStringLiteral("Normal");
    int _copies = 1;
    bool _isPrinting = false;

    PrinterList _printers;
    std::optional<Printer> _selectedPrinter;
    bool _isLoadingPrinters = false;

    bool _isLoading = true;

    bool _tileMode = false;
    Tiling::TileSettings _tileSettings;
    // The chosen printer's margins of the chosen paper, once CUPS answered.
    std::optional<Tiling::PaperMargins> _printerMargins;

    // Opening: the printers, Letter portrait, one clamp against the paper,
    // then the page size (started last, so that a size read quickly wins).
    void open();
    QCoro::Task<> _fetchPrinters();
    QCoro::Task<> _loadPdfInfoAndPreview();
    // Writes the preview's ratio line and redraws.
    void _initPreview();
    // Clamps the area to its bounds; when it changed, redraws and asks for
    // both fields to be rewritten.
    void _clampSelectionToPaper();

    // The area's bounds: the page alone in tile mode, else PrintArea's.
    double areaMaxWidth() const;
    double areaMaxHeight() const;
    double areaMinWidth() const;
    double areaMinHeight() const;

    // The user's input. A text that is no number changes nothing.
    void changeWidthText(const QString& text);
    void changeHeightText(const QString& text);
    void choosePaper(const QString& name);
    void chooseOrientation(bool landscape);
    void chooseQuality(const QString& quality);
    void choosePrinter(int index);
    void changeCopiesText(const QString& text);
    // A drag of the area's corner by (dx, dy) pixels over a preview box of
    // boxWidth x boxHeight pixels.
    void dragBy(double dx, double dy, double boxWidth, double boxHeight);
    // "Print on several sheets": on, the area becomes the whole page and the
    // printer's margins are asked for when not known.
    void setTileMode(bool on);
    void setTileSettings(const Tiling::TileSettings& settings);

    // The sheets as the tile overlay shows them.
    struct TilePlan {
        bool waitingForMargins = false;           // tile mode, margins not yet known
        std::optional<Tiling::TileLayout> layout; // tile mode with a known paper
        QString problem;                          // why the sheets cannot be laid out
    };
    TilePlan tilePlan() const;

    // Print pressed: does nothing while a job is being sent or without a printer.
    void print();
    QCoro::Task<> _print();

Q_SIGNALS:
    // Any state above changed: redraw.
    void changed();
    // The area was changed by something other than the user's typing: rewrite both fields.
    void selectionRewritten();
    // The printer or the paper changed (the calibration controls follow them).
    void printerOrPaperChanged();
    // The printer's margins arrived; emitted before the redraw it causes.
    void printerMarginsArrived(const Tiling::PaperMargins& margins);
    // A transient message for the user.
    void message(const QString& text, int durationMs);
    // A print action has ended, whatever its outcome.
    void printEnded();

private:
    void notify();
    // Tells the calibration and forgets the margins, which belong to the old printer and paper.
    void printerOrPaperMoved();
    QCoro::Task<> fetchPrinterMargins();
    bool clampArea();

    int m_marginsRequest = 0;
};
