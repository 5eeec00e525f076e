#pragma once

#include "viewer_pdf_view.h"
#include "viewer_source.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

// Drives the viewer control on the screen's behalf. Qt PDF's own notion of the
// current page is unreliable while scrolling, so the controller keeps its own:
// set by every jump, and derived from the scroll position and the page layout
// when the user scrolls. pageChanged fires whenever it changes, the last page
// included.
class ViewerController : public QObject {
    Q_OBJECT
public:
    explicit ViewerController(QObject* parent = nullptr);
    ~ViewerController() override;

    // Attaches the view that shows the document.
    void attach(ViewerPdfView* view);
    ViewerPdfView* view() const { return m_view; }
    // What the view shows now (the file, or the document with the chosen layers).
    std::shared_ptr<const ViewerSource> source() const { return m_source; }
    // The file as opened.
    std::shared_ptr<const ViewerSource> fileSource() const { return m_fileSource; }

    // Opens the file in the view; Qt PDF reads it on the render thread.
    // documentLoaded or loadFailed follows from the event loop, never from
    // inside this call.
    void open(const QString& path);
    bool isLoaded() const { return m_loaded; }
    // Shows another document with the same pages (the chosen layers); the
    // scroll position and zoom stay.
    void showSource(std::shared_ptr<const ViewerSource> source);

    double zoomLevel() const;
    // Keeps the current page where it was on screen.
    void setZoomLevel(double zoomLevel);

    // 1-based; 0 until the document is loaded.
    int currentPageNumber() const { return m_loaded ? m_currentPage : 0; }
    int pageCount() const;
    // Shown sizes of the pages in points, once loaded. Qt PDF reads a page's
    // size only by loading the page (seconds for thousands of pages), so the
    // document shows once its first pages are read; the others count as the
    // size of the last one read until the render thread has read them, in
    // short steps between tiles. The current page keeps its place meanwhile.
    const QList<QSizeF>& pagePointSizes() const { return m_pointSizes; }
    // True once every page's size has been read.
    bool pageSizesComplete() const { return m_loaded && m_sizesRead == m_pageCount; }
    // At most this many sizes per step (0: as many as fit in a step's time).
    void setPageSizesPerStep(int pages) { m_sizesPerStep = pages; }

    // A page outside 1..pageCount is ignored and written to the console.
    void jumpToPage(int page);
    // Shows a point of a page (in points from its top-left) near the top of the view.
    void revealOnPage(int page, qreal yPoints);
    void nextPage();
    void previousPage();

Q_SIGNALS:
    void documentLoaded();
    void loadFailed();
    // Every page's size is known (after documentLoaded, possibly much later).
    void pageSizesRead();
    void pageChanged(int page);

private:
    QCoro::Task<> load(QString path);
    void scrolled();
    void scrollTo(int y);
    void setCurrentPage(int page);
    void takePageSizes(int from, const QList<QSizeF>& sizes);
    // Runs a change of the layout, keeping the same spot of the current page at the top.
    void keepingCurrentPage(const std::function<void()>& change);

    QPointer<ViewerPdfView> m_view;
    std::shared_ptr<const ViewerSource> m_fileSource;
    std::shared_ptr<const ViewerSource> m_source;
    QList<QSizeF> m_pointSizes;
    bool m_loaded = false;
    int m_pageCount = 0;
    int m_sizesRead = 0; // pages 1..m_sizesRead have their own size
    int m_sizesPerStep = 0;
    int m_loadGeneration = 0;
    bool m_scrolling = false; // a scroll of our own, not the user's
    int m_currentPage = 1;
};
