/*
 * Draws a 270-degree arc that a looping one-second animation turns from 0 to 360 degrees. Each
 * animation value triggers a repaint. The animation runs only while the widget is shown.
 */
#include "progress_spinner.h"

#include "app_styles.h"

#include <QPainter>
#include <QVariantAnimation>

ProgressSpinner::ProgressSpinner(int diameter, qreal stroke, QColor color, QWidget* parent)
    : QWidget(parent), m_diameter(diameter), m_stroke(stroke),
      m_color(color.isValid() ? color : AppColors::navy), m_spin(new QVariantAnimation(this)) {
    setFixedSize(diameter, diameter);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(1000);
    // A loop count of -1 repeats without end, until hideEvent stops the animation.
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void ProgressSpinner::showEvent(QShowEvent*) {
    m_spin->start();
}

void ProgressSpinner::hideEvent(QHideEvent*) {
    m_spin->stop();
}

void ProgressSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_color, m_stroke, Qt::SolidLine, Qt::RoundCap));
    // Half the pen width plus one pixel keeps the whole stroke inside the widget's rectangle.
    const qreal inset = m_stroke / 2 + 1;
    // QPainter angles are in sixteenths of a degree and positive angles turn counter-clockwise, so
    // the negation makes the arc turn clockwise; at 90° the start is -1440.
    const int start = static_cast<int>(-m_spin->currentValue().toReal() * 16);
    painter.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), start, 270 * 16);
}
