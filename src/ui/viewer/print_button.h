#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>

class QVariantAnimation;

// A small tile of the viewer's side panel: an icon above a two-line label on a
// rounded rectangle in the tile's colour; grey and inert when not enabled.
class PrintButton : public QAbstractButton {
    Q_OBJECT
public:
    PrintButton(QString iconName, QString label, QColor fillColor, std::function<void()> action,
                QWidget* parent = nullptr);

    static constexpr int iconSize = 22;
    static constexpr int iconGap = 4;
    static constexpr int cornerRadius = 6;
    static constexpr int colorDurationMs = 200;
    static inline const QColor disabledFill = QColor(0xE0, 0xE0, 0xE0);
    static inline const QColor disabledContent = QColor(0x75, 0x75, 0x75);

    QString label() const { return m_label; }
    bool buttonEnabled() const { return m_enabled; }
    void setButtonEnabled(bool enabled);
    // The background as painted now (it eases between the two colours).
    QColor currentFill() const { return m_fill; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor targetFill() const { return m_enabled ? m_fillColor : disabledFill; }

    QString m_iconName;
    QString m_label;
    QColor m_fillColor;
    std::function<void()> m_action;
    bool m_enabled = true;
    QColor m_fill;
    QVariantAnimation* m_animation;
};
