#pragma once

#include "screen_calibration.h"
#include "screen_identity.h"

#include <QObject>
#include <QSizeF>
#include <QString>

// The check of a screen's size, without widgets: an outline of a bank card (or
// a ruler's length) drawn at the screen's present size; the user drags its
// right edge until it matches the card held to the screen, and saves. The
// dialog draws this and forwards the drag, the keys and the typed length.
class ScreenSizeCheck : public QObject {
    Q_OBJECT
public:
    enum class Reference { Card, Ruler };
    enum class RulerUnit { Centimetres, Inches };

    // `current` is what the screen shows at now (stored or reported), at `devicePixelRatio`.
    ScreenSizeCheck(ScreenIdentity screen, const ScreenCalibration& current, double devicePixelRatio,
                    QObject* parent = nullptr);

    const ScreenIdentity& screen() const { return m_screen; }
    double devicePixelRatio() const { return m_ratio; }

    Reference reference() const { return m_reference; }
    // Switching keeps the size matched so far: the new outline is drawn at it.
    void setReference(Reference reference);

    QString rulerLengthText() const { return m_rulerText; }
    RulerUnit rulerUnit() const { return m_rulerUnit; }
    // The length the user will match on the ruler; the outline is redrawn at
    // the size matched so far.
    void setRulerLengthText(const QString& text);
    void setRulerUnit(RulerUnit unit);

    // The length being matched, in inches: the card's width or the typed ruler
    // length (0 while the typed length is not a number greater than 0).
    double lengthInches() const;
    // The dragged edge: the outline's length in logical pixels.
    double span() const { return m_span; }
    void setSpan(double logicalPixels);
    // Arrow keys: one device pixel a step (ten with `coarse`), right or down
    // positive.
    void nudge(int steps, bool coarse = false);
    // The card's outline in logical pixels at the dragged span (the ruler's is span × 0).
    QSizeF cardOutline() const;

    // The calibration the outline gives now, or why it gives none.
    ScreenCalibration::CheckOutcome outcome() const;
    bool canSave() const { return outcome().calibration.has_value(); }
    // A message for the user when the outline gives no calibration; empty otherwise.
    QString message() const { return outcome().message; }
    // "96.0 pixels per inch" for the outline as dragged, empty without a calibration.
    QString readoutText() const;

    // Stores the checked size for this screen and signals it; false (nothing
    // stored) when the outline gives none.
    bool save();

Q_SIGNALS:
    void changed();
    void saved(const ScreenCalibration& calibration);

private:
    // Logical pixels per inch matched so far (the starting size when the outline gives none).
    double matchedPixelsPerInch() const;
    // After a change of the length to match: the span shown at the size
    // matched before it (for the ruler's length only while the ruler is the
    // reference), then changed().
    void keepMatchedSize(double pixelsPerInch, bool rulerLengthOnly);

    ScreenIdentity m_screen;
    double m_ratio;
    double m_startPixelsPerInch;
    Reference m_reference = Reference::Card;
    QString m_rulerText = QStringLiteral("10");
    RulerUnit m_rulerUnit = RulerUnit::Centimetres;
    double m_span = 0;
};
