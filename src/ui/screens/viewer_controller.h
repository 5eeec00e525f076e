#pragma once

#include "viewer_pdf_view.h"
#include "viewer_source.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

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
    // Shown sizes of the pages in points, once loaded.
    const QList<QSizeF>& pagePointSizes() const { return m_pointSizes; }

    // A page outside 1..pageCount is ignored and written to the console.
    void jumpToPage(int page);
    // Shows a point of a page (in points from its top-left) near the top of the view.
    void revealOnPage(int page, qreal yPoints);
    void nextPage();
    void previousPage();

Q_SIGNALS:
    void documentLoaded();
    void loadFailed();
    void pageChanged(int page);

private:
    QCoro::Task<> load(QString path);
    void scrolled();
    void scrollTo(int y);
    void setCurrentPage(int page);

    QPointer<ViewerPdfView> m_view;
    std::shared_ptr<const ViewerSource> m_fileSource;
    std::shared_ptr<const ViewerSource> m_source;
    QList<QSizeF> m_pointSizes;
    bool m_loaded = false;
    int m_pageCount = 0;
    bool m_scrolling = false; // a scroll of our own, not the user's
    int m_currentPage = 1;
};
