/*
 * Sets the application-wide look in one call. apply loads the fonts, makes the body text face the
 * default font, and installs a fixed palette and a style sheet for scroll bars and tool bars. It
 * then schedules a zero-delay timer that warms every text face and the logo from the event loop.
 * seedPalette, styleSheet and openFaces are local helpers that only apply calls. makeTransparent
 * works on one scroll area at a time and is independent of apply.
 */
#include "app_theme.h"

#include "app_logo.h"
#include "app_styles.h"

#include <QFontMetrics>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPalette>
#include <QScrollArea>
#include <QTimer>

namespace AppTheme {
namespace {

// The light Material colour scheme generated from the seed 0xFF4CAF50.
QPalette seedPalette() {
    // These four colours are named because several roles share them: primary serves ButtonText,
    // Highlight and Link, and surface and onSurface swap places for the tooltip, which therefore
    // inverts the window's text-on-background contrast.
    const QColor primary(0x00, 0x6E, 0x1C);
    const QColor surface(0xFC, 0xFD, 0xF6);
    const QColor onSurface(0x1A, 0x1C, 0x19);
    const QColor outline(0x72, 0x79, 0x6F);
    QPalette palette;
    palette.setColor(QPalette::Window, surface);
    palette.setColor(QPalette::WindowText, AppColors::darkText);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(0xEE, 0xF1, 0xE9));
    palette.setColor(QPalette::Text, onSurface);
    palette.setColor(QPalette::PlaceholderText, AppColors::lightText);
    palette.setColor(QPalette::Button, QColor(0xEE, 0xF1, 0xE9));
    palette.setColor(QPalette::ButtonText, primary);
    palette.setColor(QPalette::Highlight, primary);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, primary);
    palette.setColor(QPalette::Mid, outline);
    palette.setColor(QPalette::ToolTipBase, onSurface);
    palette.setColor(QPalette::ToolTipText, surface);
    // The setColor calls above that name no colour group set every group at once, so these three
    // must come after them to override only the Disabled group.
    palette.setColor(QPalette::Disabled, QPalette::Text, AppColors::grey);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, AppColors::grey);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, AppColors::grey);
    return palette;
}

// A 32 px minimum handle length keeps the thumb grabbable on long content. The zero-sized add-line
// and sub-line remove the arrow buttons, and clearing the pages leaves only the handle on a
// transparent track.
QString styleSheet() {
    // Scroll bars: thumb always shown, 8 thick, round, navy at 50 %.
    return QStringLiteral(R"(
QScrollBar:vertical { width: 8px; background: transparent; margin: 0; }
QScrollBar:horizontal { height: 8px; background: transparent; margin: 0; }
QScrollBar::handle:vertical { background: rgba(29, 42, 97, 128); border-radius: 4px; min-height: 32px; }
QScrollBar::handle:horizontal { background: rgba(29, 42, 97, 128); border-radius: 4px; min-width: 32px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QToolBar { background: transparent; border: none; }
)");
}

// Opens the faces of every text style now: opening one costs a screen that
// first shows it a few milliseconds of its first frame.
void openFaces() {
    // The merged caption differs from the plain caption in one field, so it is warmed as a style
    // of its own.
    const TextStyle styles[] = {AppStyles::h1(),
                                AppStyles::h2(),
                                AppStyles::h3(),
                                AppStyles::bodyText(),
                                AppStyles::caption(),
                                AppStyles::caption().merged({std::nullopt, 600, std::nullopt}),
                                AppStyles::buttonTextStyle()};
    // The measured width is thrown away; the call exists only to make the font resolve and open
    // its face.
    for (const TextStyle& style : styles)
        QFontMetrics(style.font()).horizontalAdvance(QStringLiteral("Print"));
}

} // namespace

// Fonts are loaded first so that the font taken from bodyText() on the next line can resolve to
// them.
void apply(QApplication& app) {
    AppStyles::loadFonts();
    app.setFont(AppStyles::bodyText().font());
    app.setPalette(seedPalette());
    app.setStyleSheet(styleSheet());
    // After the first window has been drawn, while the start-up screen waits.
    QTimer::singleShot(0, &app, [] {
        openFaces();
        AppLogo::preload();
    });
}

} // namespace AppTheme

// The frame is removed, both background roles in the area's own palette become transparent, and
// the viewport stops filling its background, so nothing between the application background and the
// content paints over it.
void AppTheme::makeTransparent(QAbstractScrollArea* area) {
    area->setFrameShape(QFrame::NoFrame);
    QPalette palette = area->palette();
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::Base, Qt::transparent);
    area->setPalette(palette);
    area->viewport()->setAutoFillBackground(false);
    // A plain QAbstractScrollArea, or a QScrollArea without a content widget, skips this step.
    if (auto* scroll = qobject_cast<QScrollArea*>(area); scroll && scroll->widget())
        scroll->widget()->setAutoFillBackground(false);
}
