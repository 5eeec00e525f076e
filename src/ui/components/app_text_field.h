#pragma once

#include <QIcon>
#include <QWidget>

class QLineEdit;

// An outlined text field whose label sits inside it while it is empty and
// unfocused, and floats onto the top border otherwise. The border is navy,
// 1.5 wide, and 2.0 wide while the field has the focus.
class AppTextField : public QWidget {
    Q_OBJECT
public:
    explicit AppTextField(const QString& label, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return m_edit; }
    QString text() const;
    void setText(const QString& text);
    QString label() const { return m_label; }
    void setHint(const QString& hint);
    void setPrefixIcon(const QIcon& icon);
    void setPassword(bool password);

    bool labelFloats() const;
    qreal borderWidth() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void submitted();
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRectF borderRect() const;
    QFont floatingLabelFont() const;

    QString m_label;
    QString m_hint;
    QLineEdit* m_edit;
    QIcon m_icon;
};
