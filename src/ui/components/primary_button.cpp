/*
 * Builds a navy BaseButton from the options, moving in the label, action and icon; the disabled
 * fill falls back to white.
 */
#include "primary_button.h"

#include "app_styles.h"

PrimaryButton::PrimaryButton(Options options, QWidget* parent)
    : BaseButton({std::move(options.label), std::move(options.action), options.enabled, options.loading,
                  std::move(options.icon), AppColors::navy,
                  options.disabledFillColor.value_or(AppColors::white)},
                 parent) {}
