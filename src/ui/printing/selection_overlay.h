#pragma once

#include <QWidget>

// The translucent red area over the page; pointer input passes through it.
class SelectionOverlay : public QWidget {
public:
    explicit SelectionOverlay(QWidget* parent);
    QRect area;

protected:
    void paintEvent(QPaintEvent*) override;
};
