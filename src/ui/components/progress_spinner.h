/*
 * Declares a fixed-size spinner whose animation starts when it is shown and stops when it is
 * hidden.
 */
#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

// A circular progress indicator that turns while it is shown.
class ProgressSpinner : public QWidget {
    Q_OBJECT
public:
    explicit ProgressSpinner(int diameter = 40, qreal stroke = 4, QColor color = {},
                             QWidget* parent = nullptr);
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The side in pixels, used both for the fixed size and for sizeHint.
    int m_diameter;
    qreal m_stroke;
    QColor m_color;
    // A child object whose value changes drive the repaints.
    QVariantAnimation* m_spin;
};
