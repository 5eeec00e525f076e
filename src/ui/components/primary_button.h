#pragma once

#include "base_button.h"

// The navy button of a screen's main action.
class PrimaryButton : public BaseButton {
    Q_OBJECT
public:
    struct Options {
        QString label;
        std::function<void()> action;
        bool enabled = true;
        bool loading = false;
        QIcon icon;
        std::optional<QColor> disabledFillColor; // white when not given
    };
    explicit PrimaryButton(Options options, QWidget* parent = nullptr);
};
