#pragma once

#include "pdf/layer_choice.h"
#include "pdf/page_selection.h"
#include "pdf/scale_correction.h"
#include "printer.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSizeF>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// A run of consecutive pages, 1-based, both ends included.
struct PageRange {
    int from = 1;
    int to = 1;

    bool operator==(const PageRange& other) const { return from == other.from && to == other.to; }
};

// What the page-range print screen shows and does, without widgets: the range
// typed into From and To, the selected-pages document that previews and prints
// it, and the submissions of that document.
//
// One generation runs at a time; a range accepted meanwhile waits (only the
// latest), and a result that has been overtaken is deleted. A file still being
// submitted is deleted only when its submission has ended. After close() the
// object stops reporting, deletes what it generated once nothing uses it, and
// deletes itself when its last generation or submission has ended: create it
// with new and never delete it directly.
//
// With a choice of layers every generated document shows only those layers,
// so the preview and the job agree; without one they show the document's
// default configuration, applied the same way (read off the caller's thread).
class PageRangePrint : public QObject {
    Q_OBJECT
public:
    static constexpr int maxPages = PdfEngine::maxSelectedPages;
    // The upper bound of a page number while the page count is not known.
    static constexpr int unknownPageBound = 999999;

    PageRangePrint(QString file, QString documentId, int initialPage, QString outputFolder,
                   std::optional<LayerChoice> layers = std::nullopt);
    ~PageRangePrint() override;

    // The starting page: initialPage brought into 1..999999.
    static int startPage(int initialPage);
    // 1 <= from <= to <= bound and at most 10 pages; the bound is the page
    // count when known (above 0), else 999999.
    static bool isValidRange(int from, int to, int docPageCount);
    // The whole text as a decimal integer, or nothing.
    static std::optional<int> parsePageNumber(const QString& text);
    // A typed value is taken when it is at least 1 and within a known page count.
    static bool isAcceptedValue(std::optional<int> value, int docPageCount);

    const QString& file() const { return m_file; }
    const QString& documentId() const { return m_documentId; }
    // The layers the documents show: those chosen in the viewer or, when none
    // were, the document's default configuration once the first generation has
    // read it (nothing before that, and for a document without layers).
    const std::optional<LayerChoice>& layers() const { return m_layers; }
    int fromPage() const { return m_fromPage; }
    int toPage() const { return m_toPage; }
    int docPageCount() const { return m_docPageCount; }
    const QString& paperSize() const { return m_paperSize; }
    const PrinterList& printers() const { return m_printers; }
    const std::optional<Printer>& selectedPrinter() const { return m_selectedPrinter; }
    bool isLoadingPrinters() const { return m_isLoadingPrinters; }
    // The current selected-pages file; empty before the first one.
    const QString& tempSelectedPagesFile() const { return m_tempSelectedPagesFile; }
    // The range the current file holds, its last page cut to the document's
    // last page; nothing while there is no current file.
    const std::optional<PageRange>& generatedRange() const { return m_generatedRange; }
    bool isGeneratingPreview() const { return m_isGenerating; }
    // The last generation failed and no newer one has started.
    bool previewFailed() const { return m_previewFailed; }
    bool isSubmitting() const { return m_isSubmitting; }
    // The server's id of the last job this object submitted; 0 before.
    int lastJobId() const { return m_lastJobId; }
    // The scale correction the last job was sent with; nothing when none applied.
    const std::optional<ScaleCorrection>& lastCalibration() const { return m_lastCalibration; }
    // A short note when the page count is known and a page of the range (the
    // first such page is named) is printed blank (wider or higher than 13
    // inches) or is larger than the chosen paper (its edges are cut); either
    // way it points to printing that page on several sheets.
    std::optional<QString> oversizeNotice() const;
    // The note's closing sentence: where such a page can be printed whole.
    static const QString severalSheetsHint;

    void setPaperSize(const QString& name);
    void setSelectedPrinter(const std::optional<Printer>& printer);

    // Fills the printer choice from PrinterUtils, off this thread and bounded;
    // the first printer is chosen. Software and PDF printers are kept.
    QCoro::Task<> fetchPrinters();
    // Reads the document's page count and page sizes off this thread.
    QCoro::Task<> loadDocumentPageCount();

    // A new text in From (or To): writes its console line and, when the value
    // is taken, stores it and runs updatePreview. True when it was taken.
    bool changeFromText(const QString& text);
    bool changeToText(const QString& text);
    // Checks the range and, when valid, generates its document (or queues it
    // behind the generation that runs).
    void updatePreview();
    // The first drawing's rule: generate when there is no file yet, nothing
    // runs and no generation has failed.
    void updatePreviewIfMissing();
    // Print: checks, then submits the current file with the true-size options
    // and reports PRINT_MULTIPLE. A press during a submission does nothing.
    void print();

    // The screen has gone.
    void close();

Q_SIGNALS:
    // Any state above changed: redraw.
    void changed();
    // A transient message for the user.
    void message(const QString& text, int durationMs);
    // A print action has ended, whatever its outcome.
    void printEnded();

private:
    struct PrintSnapshot {
        QString printer;
        QString paperSize;
        QString file;
        PageRange range;
        std::optional<LayerChoice> layers;
    };
    struct Generated {
        QString path;
        int sourcePageCount = 0;
        std::optional<LayerChoice> layers; // applied to `path`
    };

    void startGeneration(PageRange range);
    QCoro::Task<> runGeneration(PageRange range);
    QCoro::Task<> runPrint(PrintSnapshot job);
    void releaseFile(const QString& path);
    void endUse(const QString& path);
    void finishIfIdle();
    void notify();

    QString m_file;
    QString m_documentId;
    QString m_outputFolder;
    std::optional<LayerChoice> m_layers;
    bool m_layersKnown = false; // chosen, or read from the document
    int m_fromPage = 1;
    int m_toPage = 1;
    int m_docPageCount = 0;
    QList<QSizeF> m_pageSizesInches; // as displayed, once the count is known
    QString m_paperSize = QStringLiteral("Letter");
    PrinterList m_printers;
    std::optional<Printer> m_selectedPrinter;
    bool m_isLoadingPrinters = false;

    QString m_tempSelectedPagesFile;
    std::optional<PageRange> m_generatedRange;
    int m_generatedSourcePageCount = 0;
    bool m_isGenerating = false;
    bool m_previewFailed = false;
    std::optional<PageRange> m_waitingRange;

    bool m_isSubmitting = false;
    int m_lastJobId = 0;
    std::optional<ScaleCorrection> m_lastCalibration;
    QHash<QString, int> m_filesInUse;
    QSet<QString> m_releasedFiles; // to delete once no submission uses them
    bool m_closed = false;
};
