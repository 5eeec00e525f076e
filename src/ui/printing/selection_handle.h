#pragma once

#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>

// The handle at the print area's bottom-right corner; dragging it resizes the area.
class SelectionHandle : public QWidget {
public:
    static constexpr int size = 18;

    SelectionHandle(std::function<void(double, double)> onDrag, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    std::function<void(double, double)> m_onDrag;
    std::optional<QPointF> m_last;
};
