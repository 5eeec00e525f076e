#pragma once

class QAbstractScrollArea;
class QApplication;

// The application-wide look: Montserrat, the colour scheme from the Material
// green seed, transparent screens, text fields, dialogs and scroll bars.
namespace AppTheme {

// Also opens the text faces and decodes the logo once the event loop runs,
// so that the first screen showing them does not pay for it.
void apply(QApplication& app);

// Lets the application background show through a scroll area and its content.
void makeTransparent(QAbstractScrollArea* area);

} // namespace AppTheme
