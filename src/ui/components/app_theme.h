#pragma once

class QAbstractScrollArea;
class QApplication;

// The application-wide look: Montserrat, the colour scheme from the Material
// green seed, transparent screens, text fields, dialogs and scroll bars.
namespace AppTheme {

void apply(QApplication& app);

// Lets the application background show through a scroll area and its content.
void makeTransparent(QAbstractScrollArea* area);

} // namespace AppTheme
