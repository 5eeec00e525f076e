#pragma once

#include "base_button.h"

// The green button of a secondary action.
class SecondaryButton : public BaseButton {
    Q_OBJECT
public:
    struct Options {
        QString label;
        std::function<void()> action;
        bool enabled = true;
        bool loading = false;
        QIcon icon;
    };
    explicit SecondaryButton(Options options, QWidget* parent = nullptr);
};
