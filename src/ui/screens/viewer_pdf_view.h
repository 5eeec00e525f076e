#pragma once

#include "viewer/page_layout.h"

#include <QPdfView>

// The pages of a document one below the other (Qt PDF's view), plus what the
// viewer screen needs from it: the page layout it draws (to tell the current
// page from the scroll position), page keys, and a marked find match.
class ViewerPdfView : public QPdfView {
    Q_OBJECT
public:
    explicit ViewerPdfView(QWidget* parent = nullptr);

    // The layout as the view draws it now; empty until a document is ready.
    PageLayout pageLayout() const;
    // Pixels per point at zoom 1.0, as the view computes them.
    static qreal screenResolution();

    // Marks rectangles (in points from the page's top-left) on a 1-based page;
    // page 0 clears the mark.
    void setMarkedMatch(int page, const QList<QRectF>& rectangles);
    int markedPage() const { return m_markedPage; }

Q_SIGNALS:
    // Page Up, Page Down, Home or End pressed in the view.
    void pageKeyPressed(int key);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void readPageSizes();

    QList<QSizeF> m_pointSizes; // read once per document: the layout is asked for on every scroll
    int m_markedPage = 0;
    QList<QRectF> m_markedRectangles;
};
