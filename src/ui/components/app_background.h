#pragma once

#include <QPixmap>
#include <QWidget>

// White with the background picture over it, scaled to cover the whole area
// (the overflow is cut off, centred); the child sits on top.
class AppBackground : public QWidget {
    Q_OBJECT
public:
    explicit AppBackground(QWidget* child, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    // The part of the picture that covers a rectangle of this size.
    static QRectF coverSourceRect(const QSizeF& image, const QSizeF& area);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_child;
    QPixmap m_image;
};
