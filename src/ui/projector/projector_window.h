#pragma once

#include "viewer/page_tile_renderer.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class ProjectionView;
class ProjectorState;
class QScreen;

// The full-screen window on the projector: black, showing only the pattern.
// It draws the projector's state (the page through the calibrated transform,
// inverted, thickened, turned and mirrored as chosen, the check grid) and, in
// calibration mode, the table rectangle's grid with four numbered corner
// handles, dragged with the mouse or moved from the keyboard (Tab or 1-4
// picks a corner, the arrows move it a pixel, with Shift ten); out of
// calibration the arrows move the pattern as on the map. Escape closes.
class ProjectorWindow : public QWidget {
    Q_OBJECT
public:
    explicit ProjectorWindow(ProjectorState* state, QWidget* parent = nullptr);
    ~ProjectorWindow() override;

    // Frameless and full screen on `screen`; the focus stays where it is (a
    // click on the window takes it there, for the corners' keys).
    void showOn(QScreen* screen);

    // The document (the viewer's, with its chosen layers) and its 1-based page.
    void setSource(std::shared_ptr<const ViewerSource> source, int page);
    int page() const { return m_page; }

    // The corner the keyboard moves, 0..3.
    int selectedCorner() const { return m_corner; }

    // Whether every tile the window needs now is rendered.
    bool isComplete() const { return m_complete; }
    // The resolution the page is rendered at now, in device pixels per inch.
    double renderPixelsPerInch() const { return m_pixelsPerInch; }
    const PageTileRenderer& tiles() const { return m_tiles; }

Q_SIGNALS:
    void closed();
    // Every tile in view is rendered and painted.
    void completed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void stateChanged();
    void paintPage(class QPainter& painter, const ProjectionView& view);
    void paintCalibration(QPainter& painter);
    int cornerAt(QPointF at) const;
    void moveCorner(QPointF by);

    QPointer<ProjectorState> m_state;
    PageTileRenderer m_tiles;
    int m_page = 0;
    QSize m_pageDeviceSize; // the page in device pixels at m_pixelsPerInch
    double m_pixelsPerInch = 0;
    int m_corner = 0;
    int m_dragging = -1;
    bool m_complete = false;
};
