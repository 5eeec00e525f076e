#pragma once

#include "screen_identity.h"

#include <QPointF>
#include <QSizeF>
#include <QTransform>

#include <array>
#include <optional>

enum class LengthUnit { Inches, Centimetres };

// The largest side, in inches, that a table rectangle or a projected page may
// have: 200 in is also the largest page a PDF can hold (14,400 units).
inline constexpr double maximumTableSideInches = 200.0;

// The known rectangle on the table (a cutting mat, tape marks) whose four
// marks the projected corners are placed on, as the user typed it.
struct TableRectangle {
    double width = 0;
    double height = 0;
    LengthUnit unit = LengthUnit::Inches;

    double widthInches() const;
    double heightInches() const;
    // Both sides finite, greater than 0 and at most maximumTableSideInches.
    bool isValid() const;

    bool operator==(const TableRectangle&) const = default;
};

// Where the projector window shows the table rectangle's four marks, and the
// projective transform that follows from it: table inches (origin at mark 1,
// x toward mark 2, y toward mark 4) to projector pixels (logical pixels of the
// full-screen window, origin top-left). Keystone, rotation, scale and a
// mirrored mount are all one transform.
class ProjectorCalibration {
public:
    // Corners in projector pixels, for the marks 1..4: top-left, top-right,
    // bottom-right, bottom-left of the rectangle as it lies on the table.
    using Corners = std::array<QPointF, 4>;

    // Nothing for an invalid rectangle or a quad no projector can show a
    // rectangle as: corners not finite, two corners closer than a pixel,
    // three on a line (or nearly), or a quad that crosses itself or bends in.
    // `windowSize` is the window's size in logical pixels that the corners
    // were placed in, when known.
    static std::optional<ProjectorCalibration>
    fromCorners(const TableRectangle& rectangle, const Corners& corners, QSizeF windowSize = QSizeF());
    // A starting grid: the rectangle's shape, centred in the window, filling
    // most of it (a very thin rectangle is shown thicker, so that it can be
    // seen). The rectangle must be valid (an AppError otherwise).
    static ProjectorCalibration initial(QSizeF windowSize, const TableRectangle& rectangle);

    const TableRectangle& rectangle() const { return m_rectangle; }
    const Corners& corners() const { return m_corners; }
    // The window the corners were placed in (empty when not known).
    QSizeF windowSize() const { return m_windowSize; }

    QTransform tableToProjector() const { return m_tableToProjector; }
    QTransform projectorToTable() const { return m_projectorToTable; }

    // One corner dragged to a new place; this calibration again when the
    // quad would be degenerate there (or for an index outside 0..3).
    ProjectorCalibration withCorner(int index, QPointF at) const;
    // Whether the picture comes out mirrored on the table (rear projection, a
    // mirror on the ceiling): the marks 1..4 run the other way round.
    bool isMirroredMount() const;
    // The handles swapped left for right, so that the grid comes out mirrored
    // (or upright again). Dragging one corner at a time never turns a quad
    // over, so a mirrored mount is reached only this way.
    ProjectorCalibration mirroredMount() const;
    // The corners for the same full-screen window at another logical size:
    // the projector's device pixels are the same, the system's scaling of
    // them changed (the corners scale with the window). A calibration that
    // knows no window size takes this one as its own.
    ProjectorCalibration forWindow(QSizeF windowSize) const;
    // The same corners for another rectangle (the user retyped its size); this
    // calibration again for an invalid rectangle.
    ProjectorCalibration withRectangle(const TableRectangle& rectangle) const;

    // The same rectangle and corners (whichever window size they carry).
    bool operator==(const ProjectorCalibration& other) const {
        return m_rectangle == other.m_rectangle && m_corners == other.m_corners;
    }

private:
    ProjectorCalibration() = default;

    TableRectangle m_rectangle;
    Corners m_corners;
    QSizeF m_windowSize;
    QTransform m_tableToProjector;
    QTransform m_projectorToTable;
};

// The projectors' calibrations, kept in the per-user settings, one per screen.
namespace ProjectorCalibrationStore {

// The settings group every calibration lives under.
inline constexpr const char* settingsGroup = "projector_calibration";

// Nothing when none is stored; an entry that is damaged or no longer a sound
// quad loads as nothing too, with one console line. The calibration carries
// the window size it was saved with (when it was saved with one).
std::optional<ProjectorCalibration> load(const ScreenIdentity& screen);
void save(const ScreenIdentity& screen, const ProjectorCalibration& calibration);
void remove(const ScreenIdentity& screen);

} // namespace ProjectorCalibrationStore
