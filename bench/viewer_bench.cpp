// Scrolls the viewer screen through a long document and prints how long the
// window was busy per scroll step, so that stalls show up as figures.
//   viewer_bench [--pages N] [--step PIXELS] [--zoom LEVEL]
#include "components/app_theme.h"
#include "text_pdf_fixture.h"
#include "utils/app_info.h"
#include "viewer/pdf_preview_page.h"
#include "viewer/viewer_controller.h"
#include "viewer/viewer_pdf_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Sorts its own copy, so the caller's vector keeps its order, and picks the nearest rank: for ten
// values, p 0.5 gives index 5 and p 0.95 gives 9.05, cut to 9, the largest. An empty vector yields
// 0.
double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * (values.size() - 1) + 0.5));
    return values[index];
}

} // namespace

int main(int argc, char** argv) {
    // Without a display the window is drawn offscreen, unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Set up as the application is, so that the window paints as it does there.
    AppInfo::initAssets();
    AppTheme::apply(app);
    int pages = 300;
    int step = 120;
    double zoom = 1.0;
    const QStringList args = app.arguments();
    // Arguments are read as flag and value pairs, so a flag left last without a value is ignored
    // and an unknown flag skips its value as well.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--pages"))
            pages = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--step"))
            step = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--zoom"))
            zoom = args[i + 1].toDouble();
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(TextPdfFixture::makeNumberedPdf(pages)) < 0)
        return 1;
    file.close();

    QElapsedTimer clock;
    clock.start();
    // The open time counts building the screen too, not only loading.
    PdfPreviewPage page(
        {{QStringLiteral("documentPath"), path}, {QStringLiteral("documentId"), QStringLiteral("bench")}});
    page.resize(1280, 800);
    page.show();
    // Waits up to 30 s for the document to load and the loading flag to clear, or exits with 1.
    if (!QTest::qWaitFor([&page] { return page.state()->_isDocumentLoaded && !page.state()->_isLoading; },
                         30000))
        return 1;
    const double openMs = clock.nsecsElapsed() / 1e6;
    // Zooms in by whole steps, so the reached level can lie above the one asked for.
    while (page.state()->_zoomLevel < zoom)
        page.state()->_zoomIn();

    QScrollBar* bar = page.pdfView()->verticalScrollBar();
    std::vector<double> busy;
    int lastPage = page.state()->_currentPage;
    int pageChanges = 0;
    clock.restart();
    // Runs one step past the maximum so the end is reached: with maximum 1000 and step 120, y goes
    // 0 to 1080 in ten steps and the last value is clamped to 1000.
    for (int y = 0; y <= bar->maximum() + step; y += step) {
        QElapsedTimer one;
        one.start();
        bar->setValue(y);
        // Paints at once, so each step's time includes drawing as well as the events it queued.
        page.pdfView()->viewport()->repaint();
        QCoreApplication::processEvents();
        busy.push_back(one.nsecsElapsed() / 1e6);
        if (page.state()->_currentPage != lastPage) {
            ++pageChanges;
            lastPage = page.state()->_currentPage;
        }
    }
    const double scrollMs = clock.nsecsElapsed() / 1e6;

    clock.restart();
    // Both jumps are timed together, from the first page to the last.
    page._viewerController->jumpToPage(1);
    page._viewerController->jumpToPage(pages);
    const double jumpMs = clock.nsecsElapsed() / 1e6;

    std::printf("viewer: %d pages, zoom %.0f%%, scroll step %d px\n", pages, zoom * 100, step);
    std::printf("  open until loaded          %8.1f ms\n", openMs);
    std::printf("  scroll steps               %8zu (%.1f ms in all)\n", busy.size(), scrollMs);
    std::printf("  busy per step: median      %8.2f ms\n", percentile(busy, 0.5));
    std::printf("  busy per step: 95th pct    %8.2f ms\n", percentile(busy, 0.95));
    std::printf("  busy per step: worst       %8.2f ms\n", percentile(busy, 1.0));
    std::printf("  page changes seen          %8d (last page %d of %d)\n", pageChanges, lastPage, pages);
    std::printf("  jump first -> last page    %8.2f ms\n", jumpMs);
    return 0;
}
