/*
 * Builds a green BaseButton with a white disabled fill, moving in the label, action and icon from
 * the options.
 */
#include "secondary_button.h"

#include "app_styles.h"

SecondaryButton::SecondaryButton(Options options, QWidget* parent)
    : BaseButton({std::move(options.label), std::move(options.action), options.enabled, options.loading,
                  std::move(options.icon), AppColors::green, AppColors::white},
                 parent) {}
