#pragma once

#include <QPointF>
#include <QPointer>
#include <QTransform>
#include <QWidget>

#include <optional>

class ProjectorState;

// The small map of the table beside the controls: the projected window's
// outline where the projector shows it, and the turned page where the pattern
// lies under it. Dragging moves the pattern, and so do the arrow keys (a
// tenth of the step with Shift). In measuring mode two clicks on the page
// give a distance (the state's measuring text).
class ProjectorMap : public QWidget {
    Q_OBJECT
public:
    explicit ProjectorMap(ProjectorState* state, QWidget* parent = nullptr);

    void setMeasuring(bool measuring);
    bool isMeasuring() const { return m_measuring; }

    // Table inches to the map's pixels now; nothing until the projector has a calibration.
    std::optional<QTransform> tableToMap() const;

    QSize sizeHint() const override { return {220, 180}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointer<ProjectorState> m_state;
    bool m_measuring = false;
    bool m_dragging = false;
    QPointF m_dragStart;        // map pixels
    QPointF m_offsetAtStart;    // table inches
    QTransform m_dragTransform; // the map's transform when the drag began
};
