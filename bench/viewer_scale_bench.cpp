// The viewer screen at the sizes users have, offscreen, on real documents:
//  - a long manual: the given documents concatenated to about 5,000 pages,
//    their outlines merged (some 20,000 entries);
//  - an A0 plan: real vector pages placed 4 x 4 on one A0 page.
// A watchdog timer on the UI thread measures the longest gap of the event
// loop while the screen opens the manual, scrolls, zooms to 300 %, finds a
// common word and pages with the outline open (target: at most 50 ms each);
// it prints the time to the first shown page (and to the outline and to every
// page's size, which are read after it), to the first and the last find
// match, and the process's peak memory at A0 300 % against the same page at
// 100 % (target: the difference within the viewer's 256 MB image budget).
//   viewer_scale_bench --document PDF [--document PDF ...] [--pages N] [--outline-copies N]
//                      [--word WORD] [--plan-source PDF] [--stacks MS]
// (--stacks samples the UI thread's stack while the loop is held longer than MS
// and prints it under each step's longest gap.)
#include "a0_plan.h"
#include "bench_support.h"
#include "components/app_theme.h"
#include "utils/app_info.h"
#include "viewer/bookmark_tree_view.h"
#include "viewer/pdf_preview_page.h"
#include "viewer/viewer_controller.h"
#include "viewer/viewer_find_bar.h"
#include "viewer/viewer_pdf_view.h"
#include "viewer/viewer_threads.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThreadPool>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <functional>
#include <malloc.h>
#include <map>
#include <memory>

namespace {

// ---- documents ---------------------------------------------------------------

struct OutlineCopy {
    QPDF& out;
    QPDF& in;
    const std::map<QPDFObjGen, QPDFObjectHandle>& pages; // source page -> copied page
    int entries = 0;

    QPDFObjectHandle copy(QPDFOutlineObjectHelper& item, QPDFObjectHandle parent) {
        QPDFObjectHandle copied = out.makeIndirectObject(QPDFObjectHandle::newDictionary());
        copied.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(item.getTitle()));
        copied.replaceKey("/Parent", parent);
        QPDFObjectHandle page = item.getDestPage();
        if (page.isDictionary()) {
            auto found = pages.find(page.getObjGen());
            if (found != pages.end())
                copied.replaceKey("/Dest", QPDFObjectHandle::parse("[null /Fit]"));
            if (found != pages.end())
                copied.getKey("/Dest").setArrayItem(0, found->second);
        }
        ++entries;
        std::vector<QPDFOutlineObjectHelper> kids = item.getKids();
        link(copied, kids, -1);
        return copied;
    }

    void link(QPDFObjectHandle parent, std::vector<QPDFOutlineObjectHelper>& kids, int sign) {
        std::vector<QPDFObjectHandle> made;
        for (QPDFOutlineObjectHelper& kid : kids)
            made.push_back(copy(kid, parent));
        attach(parent, made, sign);
    }

    static void attach(QPDFObjectHandle parent, std::vector<QPDFObjectHandle> made, int sign) {
        if (made.empty())
            return;
        for (size_t i = 0; i < made.size(); ++i) {
            if (i > 0)
                made[i].replaceKey("/Prev", made[i - 1]);
            if (i + 1 < made.size())
                made[i].replaceKey("/Next", made[i + 1]);
        }
        parent.replaceKey("/First", made.front());
        parent.replaceKey("/Last", made.back());
        parent.replaceKey("/Count", QPDFObjectHandle::newInteger(sign * int(made.size())));
    }
};

// The documents one after the other, over again until `targetPages`, with
// their outlines merged under one root, each copied `outlineCopies` times
// (real manuals have an entry per few pages; merged and repeated they reach
// the size of the outlines of the largest manuals). Returns the entries written.
int writeLongManual(const QStringList& sources, int targetPages, int outlineCopies, const QString& path,
                    int* pagesWritten) {
    QPDF out;
    out.emptyPDF();
    QPDFPageDocumentHelper outPages(out);
    QPDFObjectHandle root = out.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
    out.getRoot().replaceKey("/Outlines", root);
    std::vector<std::unique_ptr<QPDF>> inputs; // copies read from them until written
    std::vector<QPDFObjectHandle> tops;
    int pages = 0, entries = 0;
    for (int round = 0; pages < targetPages && !sources.isEmpty(); ++round) {
        const QString source = sources[round % sources.size()];
        auto in = std::make_unique<QPDF>();
        in->setSuppressWarnings(true);
        in->processFile(source.toLocal8Bit().constData());
        std::map<QPDFObjGen, QPDFObjectHandle> copied;
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*in).getAllPages()) {
            QPDFObjectHandle local = out.copyForeignObject(page.getObjectHandle());
            outPages.addPage(QPDFPageObjectHelper(local), false);
            copied.emplace(page.getObjectHandle().getObjGen(), local);
            ++pages;
        }
        OutlineCopy copy{out, *in, copied};
        QPDFOutlineDocumentHelper outline(*in);
        for (int c = 0; c < outlineCopies; ++c)
            for (QPDFOutlineObjectHelper& top : outline.getTopLevelOutlines())
                tops.push_back(copy.copy(top, root));
        entries += copy.entries;
        inputs.push_back(std::move(in));
    }
    OutlineCopy::attach(root, tops, 1);
    QPDFWriter writer(out, path.toLocal8Bit().constData());
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
    *pagesWritten = pages;
    return entries;
}

// ---- measuring ---------------------------------------------------------------

using BenchSupport::LoopWatchdog;
using BenchSupport::runUntil;

// Runs the event loop for a while, calling `step` every `everyMs` (as a user's input would come).
void drive(int steps, int everyMs, const std::function<void(int)>& step) {
    for (int i = 0; i < steps; ++i) {
        step(i);
        BenchSupport::runFor(everyMs);
    }
}

bool allShown(ViewerPdfView* view) {
    const PageLayout layout = view->pageLayout();
    const int top = view->verticalScrollBar()->value();
    const QRect shown(0, top, view->viewport()->width(), view->viewport()->height());
    const QList<int> rendered = view->renderedPages();
    for (int page = 1; page <= layout.pageCount(); ++page)
        if (layout.pageRect(page).intersects(shown) && !rendered.contains(page))
            return false;
    return true;
}

void row(const char* what, double value, const char* unit, double target = -1) {
    if (target >= 0)
        std::printf("  %-48s %10.1f %s  (%s)\n", what, value, unit, value <= target ? "ok" : "over target");
    else
        std::printf("  %-48s %10.1f %s\n", what, value, unit);
    std::fflush(stdout);
}

// The longest gap of a step against the target, with its make-up and, when
// sampled, where the UI thread was.
void gapRow(const char* what, LoopWatchdog& watchdog) {
    watchdog.stop();
    const BenchSupport::Gap longest = watchdog.longest();
    row(what, longest.ms, "ms", BenchSupport::uiTargetMs);
    if (longest.ms > BenchSupport::uiTargetMs)
        std::printf("      (running %.1f, waiting for a core %.1f, blocked %.1f ms)\n", longest.runningMs,
                    longest.waitingForCoreMs, longest.blockedMs());
    if (!longest.stacks.empty())
        BenchSupport::printStacks(longest);
    watchdog.start();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppInfo::initAssets();
    AppTheme::apply(app);
    QStringList documents;
    int targetPages = 5000;
    int outlineCopies = 6;
    QString planSource;
    QString word = QStringLiteral("the");
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--document"))
            documents << args[i + 1];
        else if (args[i] == QLatin1String("--pages"))
            targetPages = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--word"))
            word = args[i + 1];
        else if (args[i] == QLatin1String("--outline-copies"))
            outlineCopies = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--plan-source"))
            planSource = args[i + 1];
        else if (args[i] == QLatin1String("--stacks"))
            BenchSupport::setDefaultStackSampling(args[i + 1].toDouble());
    }
    if (documents.isEmpty()) {
        std::fprintf(stderr, "viewer_scale_bench: no --document given\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString manual = dir.filePath(QStringLiteral("manual.pdf"));
    const QString plan = dir.filePath(QStringLiteral("plan.pdf"));
    int pages = 0;
    int entries = 0;
    try {
        entries = writeLongManual(documents, targetPages, outlineCopies, manual, &pages);
        A0Plan::write(planSource.isEmpty() ? documents.last() : planSource, plan);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "viewer_scale_bench: %s\n", e.what());
        return 1;
    }
    std::printf("viewer at scale: %d pages, %d outline entries (%s)\n", pages, entries,
                qPrintable(documents.join(QStringLiteral(", "))));

    LoopWatchdog watchdog;
    QElapsedTimer clock;
    bool ok = true;
    {
        auto page = std::make_unique<PdfPreviewPage>(
            RouteArguments{{QStringLiteral("documentPath"), manual},
                           {QStringLiteral("documentId"), QStringLiteral("bench")}});
        page->resize(1280, 800);
        watchdog.start();
        clock.start();
        page->show();
        ViewerPdfView* view = page->pdfView();
        ok &= runUntil(
            [&] {
                return page->state()->_isDocumentLoaded && allShown(view) && !view->renderedPages().isEmpty();
            },
            120000);
        const double firstShown = clock.nsecsElapsed() / 1e6;
        double outline = -1, sizes = -1;
        ok &= runUntil(
            [&] {
                if (outline < 0 && !page->state()->_isLoading)
                    outline = clock.nsecsElapsed() / 1e6;
                if (sizes < 0 && page->_viewerController->pageSizesComplete())
                    sizes = clock.nsecsElapsed() / 1e6;
                return outline >= 0 && sizes >= 0;
            },
            120000);
        row("open: time to the first shown page", firstShown, "ms");
        row("open: time to the outline shown", outline, "ms");
        row("open: time to every page's size read", sizes, "ms");
        gapRow("open: longest UI-thread gap", watchdog);

        watchdog.start();
        QScrollBar* bar = view->verticalScrollBar();
        drive(300, 16,
              [&](int i) { bar->setValue(bar->value() + (i % 50 == 49 ? bar->maximum() / 7 : 120)); });
        gapRow("scroll: longest UI-thread gap", watchdog);

        watchdog.start();
        bar->setValue(bar->maximum() / 3);
        drive(9, 200, [&](int) { page->state()->_zoomIn(); });
        ok &= runUntil([&] { return allShown(view); }, 60000);
        drive(40, 16, [&](int) { bar->setValue(bar->value() + 200); });
        gapRow("zoom to 300 % and scroll: longest UI-thread gap", watchdog);
        while (page->state()->_zoomLevel > 1.0)
            page->state()->_zoomOut();

        // Find from page 4,000 of 5,000, as the case.
        page->_viewerController->jumpToPage(std::min(4000, pages));
        runUntil([&] { return allShown(view); }, 60000);
        watchdog.start();
        ViewerFindBar* find = page->findBar();
        bool first = false;
        double firstHit = -1;
        QObject::connect(find, &ViewerFindBar::matchSelected, find, [&] {
            if (!first) {
                first = true;
                firstHit = clock.nsecsElapsed() / 1e6;
            }
        });
        page->openFind();
        clock.restart();
        find->field()->setText(word);
        ok &= runUntil([&] { return first; }, 120000);
        ok &= runUntil([&] { return !find->isSearching(); }, 600000);
        const double lastHit = clock.nsecsElapsed() / 1e6;
        row("find: time to the first match", firstHit, "ms");
        row("find: time to the last match (all searched)", lastHit, "ms");
        std::printf("  %-44s %10d\n", "find: matches", find->matchCount());
        gapRow("find: longest UI-thread gap", watchdog);
        find->close();

        watchdog.start();
        page->_viewerController->jumpToPage(1);
        drive(200, 30, [&](int) { page->_viewerController->nextPage(); });
        gapRow("paging with the outline open: longest gap", watchdog);

        watchdog.start();
        clock.restart();
        page.reset();
        row("closing the screen: time", clock.nsecsElapsed() / 1e6, "ms");
        gapRow("closing the screen: longest UI-thread gap", watchdog);
    }

    {
        auto page = std::make_unique<PdfPreviewPage>(RouteArguments{
            {QStringLiteral("documentPath"), plan}, {QStringLiteral("documentId"), QStringLiteral("plan")}});
        page->resize(1280, 800);
        page->show();
        ViewerPdfView* view = page->pdfView();
        ok &= runUntil([&] { return page->state()->_isDocumentLoaded && allShown(view); }, 120000);
        QScrollBar* vertical = view->verticalScrollBar();
        QScrollBar* horizontal = view->horizontalScrollBar();
        auto tour = [&] {
            for (const double x : {0.0, 0.5, 1.0})
                for (const double y : {0.0, 0.5, 1.0}) {
                    horizontal->setValue(qRound(horizontal->maximum() * x));
                    vertical->setValue(qRound(vertical->maximum() * y));
                    ok &= runUntil([&] { return allShown(view); }, 120000);
                }
        };
        // What the manual's screen let go is freed (on the viewer's workers)
        // and goes back to the system first: the peak then counts from what
        // the plan's screen holds.
        ViewerThreads::pool()->waitForDone();
        ViewerThreads::renderPool()->waitForDone();
        malloc_trim(0);
        BenchSupport::resetPeakMemory();
        watchdog.start();
        tour();
        const qint64 at100 = BenchSupport::statusKilobytes("VmHWM:");
        gapRow("A0 plan at 100 %: longest UI-thread gap", watchdog);
        while (page->state()->_zoomLevel < 3.0)
            page->state()->_zoomIn();
        BenchSupport::resetPeakMemory();
        watchdog.start();
        tour();
        const qint64 at300 = BenchSupport::statusKilobytes("VmHWM:");
        gapRow("A0 plan at 300 %: longest UI-thread gap", watchdog);
        row("A0 plan at 100 %: peak resident memory", at100 / 1024.0, "MB");
        row("A0 plan at 300 %: peak resident memory", at300 / 1024.0, "MB");
        row("A0 plan: 300 % over 100 %", (at300 - at100) / 1024.0, "MB", 256);
    }
    if (!ok)
        std::printf("  (some step timed out)\n");
    return ok ? 0 : 1;
}
