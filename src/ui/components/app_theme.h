#pragma once

class QApplication;

// The application-wide look: Montserrat, the colour scheme from the Material
// green seed, transparent screens, text fields, dialogs and scroll bars.
namespace AppTheme {

void apply(QApplication& app);

} // namespace AppTheme
