/*
 * Declares BaseButton, whose whole state is one Options value given to the constructor and changed
 * through setters, together with the layout constants that sizeHint and paintEvent share. The
 * inline queries all derive from two flags: clickable needs enabled and not loading, the spinner
 * depends only on loading, and the fill colour picks between the two configured colours
 * accordingly.
 */
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QIcon>

#include <functional>

class QVariantAnimation;

// A raised button with an upper-case caption, an optional icon before it and a
// spinner in place of its content while it works. It can be clicked only when
// enabled and not loading.
class BaseButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Options {
        QString label;
        std::function<void()> action;
        bool enabled = true;
        bool loading = false;
        QIcon icon;
        QColor fillColor;
        QColor disabledFillColor;
    };

    explicit BaseButton(Options options, QWidget* parent = nullptr);

    static constexpr int cornerRadius = 4;
    static constexpr int horizontalPadding = 32;
    static constexpr int verticalPadding = 18;
    static constexpr int iconGap = 8;
    static constexpr int spinnerSize = 20;
    static constexpr int spinnerStroke = 2;
    static constexpr int iconSize = 20;

    QString label() const { return m_options.label; }
    void setLabel(const QString& label);
    bool buttonEnabled() const { return m_options.enabled; }
    void setButtonEnabled(bool enabled);
    bool loading() const { return m_options.loading; }
    void setLoading(bool loading);
    // Unlike the other setters it neither repaints nor touches state. The click handler runs a
    // copy of the action, so replacing it from inside the running action is allowed.
    void setAction(std::function<void()> action) { m_options.action = std::move(action); }
    void setIcon(const QIcon& icon);

    bool isClickable() const { return m_options.enabled && !m_options.loading; }
    QString caption() const { return m_options.label.toUpper(); }
    QColor currentFillColor() const {
        return isClickable() ? m_options.fillColor : m_options.disabledFillColor;
    }
    QColor captionColor() const;
    QColor spinnerColor() const;
    bool showsSpinner() const { return m_options.loading; }

    QSize sizeHint() const override;
    // Making the minimum equal to the preferred size keeps layouts from shrinking the button below
    // its padded content.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyState();
    QSize contentSize() const;

    Options m_options;
    // Created and parented in the constructor, so it is non-null afterwards.
    QVariantAnimation* m_spin = nullptr;
};
