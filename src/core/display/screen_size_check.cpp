/*
 * Holds a size check's state: the reference, the ruler text and unit, and the dragged span in
 * logical pixels. A setter that changes the length to match first reads the density matched so
 * far. It then redraws the span at that density and emits changed(). outcome() turns the span and
 * length into a calibration through fromCheck(), and save() stores and signals it.
 */
#include "screen_size_check.h"

#include "screen_calibration_store.h"
#include "typed_length.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double mmPerInch = 25.4;

} // namespace

// m_startPixelsPerInch reads m_ratio, so m_ratio must stay declared before it. At 96 px/in the
// card's 3.370 in starts as a 323.5 px span.
ScreenSizeCheck::ScreenSizeCheck(ScreenIdentity screen, const ScreenCalibration& current,
                                 double devicePixelRatio, QObject* parent)
    : QObject(parent), m_screen(std::move(screen)),
      m_ratio(std::isfinite(devicePixelRatio) && devicePixelRatio > 0 ? devicePixelRatio : 1.0),
      m_startPixelsPerInch(current.logicalPixelsPerInchAt(m_ratio)) {
    m_span = m_startPixelsPerInch * lengthInches();
}

double ScreenSizeCheck::lengthInches() const {
    if (m_reference == Reference::Card)
        return ScreenCalibration::cardWidthMm / mmPerInch;
    // Unreadable or negative text gives 0. Centimetres pass through millimetres, so 10 cm is 100 /
    // 25.4 = 3.937 in.
    const double length = std::max(typedLength(m_rulerText).value_or(0.0), 0.0);
    return m_rulerUnit == RulerUnit::Centimetres ? length * 10 / mmPerInch : length;
}

double ScreenSizeCheck::matchedPixelsPerInch() const {
    const ScreenCalibration::CheckOutcome now = outcome();
    return now.calibration ? now.calibration->logicalPixelsPerInch() : m_startPixelsPerInch;
}

void ScreenSizeCheck::setReference(Reference reference) {
    if (reference == m_reference)
        return;
    // Read before the change, while the span is still measured against the old length.
    const double pixelsPerInch = matchedPixelsPerInch();
    m_reference = reference;
    keepMatchedSize(pixelsPerInch, false);
}

void ScreenSizeCheck::setRulerLengthText(const QString& text) {
    if (text == m_rulerText)
        return;
    const double pixelsPerInch = matchedPixelsPerInch();
    m_rulerText = text;
    keepMatchedSize(pixelsPerInch, true);
}

void ScreenSizeCheck::setRulerUnit(RulerUnit unit) {
    if (unit == m_rulerUnit)
        return;
    const double pixelsPerInch = matchedPixelsPerInch();
    m_rulerUnit = unit;
    keepMatchedSize(pixelsPerInch, true);
}

void ScreenSizeCheck::keepMatchedSize(double pixelsPerInch, bool rulerLengthOnly) {
    // A ruler text or unit change moves the span only while the ruler is the reference. A length
    // of 0 leaves the span as it is.
    if ((!rulerLengthOnly || m_reference == Reference::Ruler) && lengthInches() > 0)
        m_span = pixelsPerInch * lengthInches();
    Q_EMIT changed();
}

void ScreenSizeCheck::setSpan(double logicalPixels) {
    const double span = std::isfinite(logicalPixels) ? std::max(0.0, logicalPixels) : 0.0;
    if (span == m_span)
        return;
    m_span = span;
    Q_EMIT changed();
}

void ScreenSizeCheck::nudge(int steps, bool coarse) {
    // Dividing by the ratio makes each step one device pixel. At ratio 2, a coarse step adds 5
    // logical pixels.
    setSpan(m_span + steps * (coarse ? 10 : 1) / m_ratio);
}

QSizeF ScreenSizeCheck::cardOutline() const {
    if (m_reference != Reference::Card)
        return {m_span, 0};
    return {m_span, m_span * ScreenCalibration::cardHeightMm / ScreenCalibration::cardWidthMm};
}

ScreenCalibration::CheckOutcome ScreenSizeCheck::outcome() const {
    // Checked here so that a bad ruler text gets a ruler message instead of fromCheck()'s general
    // one.
    if (m_reference == Reference::Ruler && lengthInches() <= 0)
        return {std::nullopt, QStringLiteral("Enter the ruler length, a number greater than 0.")};
    return ScreenCalibration::fromCheck(m_span, lengthInches(), m_ratio);
}

QString ScreenSizeCheck::readoutText() const {
    const ScreenCalibration::CheckOutcome now = outcome();
    if (!now.calibration)
        return {};
    return QString::number(now.calibration->logicalPixelsPerInch(), 'f', 1) +
           QStringLiteral(" pixels per inch");
}

// A calibration from fromCheck() is always checked, so the store keeps it rather than skipping it.
bool ScreenSizeCheck::save() {
    const ScreenCalibration::CheckOutcome now = outcome();
    if (!now.calibration)
        return false;
    ScreenCalibrationStore::save(m_screen, *now.calibration);
    Q_EMIT saved(*now.calibration);
    return true;
}
