#pragma once

#include <QComboBox>

// The drop-down list of the option panels: its entries in bodyText inside the
// dropdownBoxDecoration box, with a chevron at the right. Every drop-down of the
// application is this one control, so they all look alike.
class AppDropdown : public QComboBox {
    Q_OBJECT
public:
    explicit AppDropdown(QWidget* parent = nullptr);
    explicit AppDropdown(const QStringList& entries, QWidget* parent = nullptr);

    static constexpr int boxHeight = 36;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
