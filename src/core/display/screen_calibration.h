#pragma once

#include <QString>

#include <optional>

// What a screen says about itself, as Qt reports it. Physical dots per inch
// are device-independent (logical) pixels per inch: times the device pixel
// ratio they are device pixels per inch.
struct ScreenMetrics {
    double physicalDotsPerInch = 0;
    double devicePixelRatio = 1;
    // The logical DPI Qt lays out with (96 on most desktops).
    double logicalDotsPerInch = 96;
};

struct ScreenCheckOutcome;

// How many logical pixels make one inch on a screen, at the device pixel
// ratio it was found at. The density of the panel is device pixels per inch;
// a calibration found at one ratio holds at another (the user changed the
// scale of the same screen): the logical pixels per inch follow the ratio.
class ScreenCalibration {
public:
    // What any screen can show: a check that gives less or more is refused.
    // The least is a big TV's: 75 in of 4K at 200 % is 29 logical px/in, 85 in
    // of full HD 26, a 120-inch projected full HD picture 18.
    static constexpr double minPixelsPerInch = 12;
    static constexpr double maxPixelsPerInch = 1000;
    // An ISO/IEC 7810 ID-1 card: a bank card.
    static constexpr double cardWidthMm = 85.60;
    static constexpr double cardHeightMm = 53.98;

    // A screen that says nothing: 96 logical pixels per inch at ratio 1, unchecked.
    ScreenCalibration() = default;

    // What the screen reports, not yet checked by the user. A screen without a
    // sound physical size (virtual screens report none, some report nonsense)
    // falls back to the logical DPI.
    static ScreenCalibration reported(const ScreenMetrics& metrics);

    // A check gives a calibration or the message why it gives none.
    using CheckOutcome = ScreenCheckOutcome;
    // The user dragged an outline `lengthInches` long until it measured
    // `spanLogicalPixels` on the screen, at `devicePixelRatio`.
    static CheckOutcome fromCheck(double spanLogicalPixels, double lengthInches, double devicePixelRatio);
    // A checked calibration from its numbers (as stored), none when they are unsound.
    static std::optional<ScreenCalibration> checked(double logicalPixelsPerInch, double devicePixelRatio);

    // Logical pixels per inch at the ratio it was found at.
    double logicalPixelsPerInch() const { return m_pixelsPerInch; }
    // Logical pixels per inch when the screen shows at `devicePixelRatio`.
    double logicalPixelsPerInchAt(double devicePixelRatio) const;
    double devicePixelsPerInch() const { return m_pixelsPerInch * m_devicePixelRatio; }
    double devicePixelRatio() const { return m_devicePixelRatio; }
    // The user matched it to a card or a ruler; otherwise it is the screen's word.
    bool isChecked() const { return m_checked; }

    bool operator==(const ScreenCalibration&) const = default;

private:
    ScreenCalibration(double pixelsPerInch, double devicePixelRatio, bool checked)
        : m_pixelsPerInch(pixelsPerInch), m_devicePixelRatio(devicePixelRatio), m_checked(checked) {}

    double m_pixelsPerInch = 96;
    double m_devicePixelRatio = 1;
    bool m_checked = false;
};

struct ScreenCheckOutcome {
    std::optional<ScreenCalibration> calibration;
    QString message; // empty with a calibration
};

// The viewer draws a page at zoom × (layout DPI / 72) logical pixels per point:
// the zoom at which one inch of the page is one inch on the screen, for a
// screen showing at `devicePixelRatio` and a viewer laying out at
// `layoutDotsPerInch` logical pixels per inch at zoom 1.
double actualSizeZoom(const ScreenCalibration& calibration, double devicePixelRatio,
                      double layoutDotsPerInch);
