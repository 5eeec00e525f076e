#pragma once

#include "viewer/page_layout.h"

#include <QFutureWatcher>
#include <QHash>
#include <QImage>
#include <QPdfView>

// The pages of a document one below the other (Qt PDF's view, which keeps the
// layout, zoom and scrolling), plus what the viewer screen needs from it: the
// page layout it draws (to tell the current page from the scroll position),
// page keys, and a marked find match.
//
// The view draws the pages itself. Qt PDF hands over pages with unpremultiplied
// alpha, which the raster engine can only blend in pieces spread over Qt's
// global thread pool while the UI thread waits: on a busy machine every scroll
// step then waits for those threads to get a core. Here each page is rendered
// on a worker at the size it is shown, premultiplied there, and kept while it
// is on screen, so that painting is a plain copy.
class ViewerPdfView : public QPdfView {
    Q_OBJECT
public:
    explicit ViewerPdfView(QWidget* parent = nullptr);
    ~ViewerPdfView() override;

    // The layout as the view draws it now; empty until a document is ready.
    PageLayout pageLayout() const;
    // Pixels per point at zoom 1.0, as the view computes them.
    static qreal screenResolution();

    // Marks rectangles (in points from the page's top-left) on a 1-based page;
    // page 0 clears the mark.
    void setMarkedMatch(int page, const QList<QRectF>& rectangles);
    int markedPage() const { return m_markedPage; }

    // 1-based pages whose image, at the size they are shown now, is ready to paint.
    QList<int> renderedPages() const;

Q_SIGNALS:
    // Page Up, Page Down, Home or End pressed in the view.
    void pageKeyPressed(int key);
    // A page's image is ready and has been scheduled for painting.
    void pageRendered(int page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void readPageSizes();
    void dropPageImages();
    void renderNextPage();
    void takeRenderedPage();
    QSize imageSize(const QRect& pageRect) const;

    QList<QSizeF> m_pointSizes; // read once per document: the layout is asked for on every scroll
    int m_markedPage = 0;
    QList<QRectF> m_markedRectangles;

    struct RenderedPage {
        int page = 0;
        int generation = 0;
        QImage image;
    };
    QHash<int, QImage> m_pageImages; // 1-based page -> its image, at the size last asked for
    QList<int> m_visiblePages;       // as of the last paint, top to bottom
    QFutureWatcher<RenderedPage> m_rendering;
    int m_generation = 0; // a page rendered for an earlier document or load is dropped
};
