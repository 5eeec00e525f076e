#pragma once

#include "viewer_pdf_view.h"

#include <QObject>
#include <QPointer>

class QPdfDocument;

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

    // Attaches the view that shows the document; the controller owns the document.
    void attach(ViewerPdfView* view);
    ViewerPdfView* view() const { return m_view; }
    QPdfDocument* document() const { return m_document; }

    // Opens the file in the view; documentLoaded or loadFailed follows from
    // the event loop, never from inside this call.
    void open(const QString& path);
    bool isLoaded() const { return m_loaded; }

    double zoomLevel() const;
    // Keeps the current page where it was on screen.
    void setZoomLevel(double zoomLevel);

    // 1-based; 0 until the document is loaded.
    int currentPageNumber() const { return m_loaded ? m_currentPage : 0; }
    int pageCount() const;

    // A page outside 1..pageCount is ignored and written to the console.
    void jumpToPage(int page);
    // Shows a point of a page (in points from its top-left) near the top of the view.
    void revealOnPage(int page, qreal yPoints);
    void nextPage();
    void previousPage();

Q_SIGNALS:
    void documentLoaded(QPdfDocument* document);
    void loadFailed();
    void pageChanged(int page);

private:
    void scrolled();
    void scrollTo(int y);
    void setCurrentPage(int page);

    QPointer<ViewerPdfView> m_view;
    QPdfDocument* m_document;
    bool m_loaded = false;
    // Read once: Qt PDF's own getters wait for a page being rendered.
    int m_pageCount = 0;
    bool m_scrolling = false; // a scroll of our own, not the user's
    int m_currentPage = 1;
};
