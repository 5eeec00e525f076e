/*
 * Holds what the projector screen shows and feeds the calibration, projection view and settings
 * store from the controls' input. chooseScreen either loads a stored calibration or builds a
 * starting grid. The flags m_stored, m_dragged and m_calibrating then decide whether a later
 * window or rectangle change rebuilds that grid or keeps the placed corners, and whether the
 * change is saved. Each change that can move the projection or resize the page reruns
 * keepOffsetInBounds before changed() is emitted. The measuring tool keeps two optional page
 * points.
 */
#include "projector_state.h"

#include "printing/print_area.h"
#include "typed_length.h"

#include <algorithm>
#include <cmath>

namespace {

// Uses up to 15 significant digits with no trailing zeros and no locale, so a stored 24 shows as
// "24" and 60.96 as "60.96".
QString lengthText(double value) {
    return QString::number(value, 'g', 15);
}

} // namespace

// m_rectangle is declared before m_calibration, so it already holds the 24 x 18 in default here;
// the unknown window makes initial() place the grid in 1920 x 1080.
ProjectorState::ProjectorState(QObject* parent)
    : QObject(parent), m_calibration(ProjectorCalibration::initial(QSizeF(), m_rectangle)) {}

void ProjectorState::chooseScreen(const ScreenIdentity& screen, QSizeF windowSize) {
    m_screen = screen;
    m_windowSize = windowSize;
    m_dragged = false;
    // A stored calibration also replaces the typed texts and unit, so the fields show the
    // rectangle that the corners measure; it is not calibrating because its corners are already
    // placed.
    if (const std::optional<ProjectorCalibration> stored = ProjectorCalibrationStore::load(screen)) {
        // Corners saved in a window of another logical size (the system's
        // scaling of the projector changed) scale with it.
        m_calibration = stored->forWindow(m_windowSize);
        m_rectangle = stored->rectangle();
        m_widthText = lengthText(m_rectangle.width);
        m_heightText = lengthText(m_rectangle.height);
        m_unit = m_rectangle.unit;
        m_rectangleMessage.clear();
        m_stored = true;
        m_calibrating = false;
    } else {
        // A projector not calibrated yet starts at its calibration, upright.
        m_calibration = ProjectorCalibration::initial(m_windowSize, m_rectangle);
        m_stored = false;
        m_calibrating = true;
    }
    // The new calibration moves the projection on the table, so the page offset is clamped again.
    keepOffsetInBounds();
    emit changed();
}

void ProjectorState::setWindowSize(QSizeF windowSize) {
    if (windowSize == m_windowSize)
        return;
    m_windowSize = windowSize;
    // An untouched starting grid is rebuilt and centred in the new window; placed corners scale
    // with it instead, and forWindow leaves them unchanged for a window size that is not yet
    // known.
    if (!m_stored && !m_dragged)
        m_calibration = startingGrid();
    else
        m_calibration = m_calibration.forWindow(m_windowSize);
    keepOffsetInBounds();
    emit changed();
}

void ProjectorState::setWidthText(const QString& text) {
    m_widthText = text;
    applyRectangleTexts();
}

void ProjectorState::setHeightText(const QString& text) {
    m_heightText = text;
    applyRectangleTexts();
}

void ProjectorState::setUnit(LengthUnit unit) {
    m_unit = unit;
    applyRectangleTexts();
}

void ProjectorState::applyRectangleTexts() {
    const std::optional<double> width = typedLength(m_widthText);
    const std::optional<double> height = typedLength(m_heightText);
    // The negated comparisons also reject NaN; the last valid rectangle is kept, and changed() is
    // still emitted so that the message shows.
    if (!width || !height || !(*width > 0) || !(*height > 0)) {
        m_rectangleMessage = QStringLiteral("Enter a width and height greater than 0.");
        emit changed();
        return;
    }
    const TableRectangle rectangle{*width, *height, m_unit};
    // The limit applies after conversion to inches: 600 cm is 236.2 in and is rejected, while 508
    // cm is exactly 200 in and passes.
    if (!rectangle.isValid()) {
        m_rectangleMessage =
            QStringLiteral("Enter a width and height of at most %1 in (%2 cm).")
                .arg(lengthText(maximumTableSideInches), lengthText(maximumTableSideInches * 2.54));
        emit changed();
        return;
    }
    m_rectangleMessage.clear();
    // A retyped text with the same value, such as "24.0" for "24", rebuilds and saves nothing.
    if (rectangle != m_rectangle) {
        m_rectangle = rectangle;
        if (!m_stored && !m_dragged) {
            m_calibration = startingGrid();
        } else {
            // The corners stay on the marks; what they measure changed.
            m_calibration = m_calibration.withRectangle(m_rectangle);
            // While calibrating, the save waits for finishCalibrating, so a half-placed quad never
            // reaches the store.
            if (m_stored && !m_calibrating && m_screen)
                ProjectorCalibrationStore::save(*m_screen, m_calibration);
        }
        keepOffsetInBounds();
    }
    emit changed();
}

void ProjectorState::startCalibrating() {
    if (m_calibrating)
        return;
    m_calibrating = true;
    emit changed();
}

void ProjectorState::finishCalibrating() {
    if (!m_calibrating)
        return;
    m_calibrating = false;
    // With no screen chosen, calibrating ends but nothing is saved, and m_stored keeps its value.
    if (m_screen) {
        ProjectorCalibrationStore::save(*m_screen, m_calibration);
        m_stored = true;
    }
    keepOffsetInBounds();
    emit changed();
}

void ProjectorState::dragCorner(int index, QPointF at) {
    if (!m_calibrating)
        return;
    // withCorner returns the same calibration for a degenerate place or a bad index, and this
    // equality then leaves the state unchanged. Setting m_dragged makes later window and rectangle
    // changes keep the corners.
    const ProjectorCalibration moved = m_calibration.withCorner(index, at);
    if (moved == m_calibration)
        return;
    m_calibration = moved;
    m_dragged = true;
    emit changed();
}

ProjectorCalibration ProjectorState::startingGrid() const {
    const ProjectorCalibration grid = ProjectorCalibration::initial(m_windowSize, m_rectangle);
    // initial() always gives marks 1..4 clockwise, so the grid is swapped to keep a mirrored mount
    // mirrored.
    return m_calibration.isMirroredMount() ? grid.mirroredMount() : grid;
}

void ProjectorState::setMirroredMount(bool mirrored) {
    if (mirrored == isMirroredMount())
        return;
    const ProjectorCalibration flipped = m_calibration.mirroredMount();
    // mirroredMount returns the old calibration when the swapped quad fails, and then the mount
    // would not change; this check catches that case.
    if (flipped.isMirroredMount() != mirrored)
        return;
    m_calibration = flipped;
    m_calibrating = true;
    keepOffsetInBounds();
    emit changed();
}

void ProjectorState::resetCalibration() {
    m_calibration = startingGrid();
    m_stored = false;
    m_dragged = false;
    m_calibrating = true;
    keepOffsetInBounds();
    emit changed();
}

void ProjectorState::rotateLeft() {
    // Adding 3 turns one step back without a negative remainder: 0 becomes 3.
    m_options.quarterTurns = (m_options.quarterTurns + 3) % 4;
    keepOffsetInBounds();
    emit changed();
}

void ProjectorState::rotateRight() {
    m_options.quarterTurns = (m_options.quarterTurns + 1) % 4;
    keepOffsetInBounds();
    emit changed();
}

void ProjectorState::setMirrored(bool mirrored) {
    if (mirrored == m_options.mirrored)
        return;
    m_options.mirrored = mirrored;
    emit changed();
}

void ProjectorState::setInverted(bool inverted) {
    if (inverted == m_inverted)
        return;
    m_inverted = inverted;
    emit changed();
}

void ProjectorState::setLineThickening(int pixels) {
    // Clamps 12 to 8 and -3 to 0.
    const int clamped = std::clamp(pixels, 0, maximumLineThickening);
    if (clamped == m_lineThickening)
        return;
    m_lineThickening = clamped;
    emit changed();
}

void ProjectorState::setCheckGridShown(bool shown) {
    if (shown == m_checkGridShown)
        return;
    m_checkGridShown = shown;
    emit changed();
}

void ProjectorState::setPageSize(QSizeF inches) {
    // Also rejects NaN sides.
    if (!(inches.width() > 0) || !(inches.height() > 0) || inches == m_pageSize)
        return;
    m_pageSize = inches;
    // Measured points of another page mean nothing on this one.
    m_measureA.reset();
    m_measureB.reset();
    keepOffsetInBounds();
    emit changed();
}

void ProjectorState::moveBy(QPointF deltaInches) {
    setOffset(m_options.offsetInches + deltaInches);
}

bool ProjectorState::moveByArrowKey(int key, bool fine) {
    switch (key) {
    case Qt::Key_Left:
        moveByStep(-1, 0, fine);
        return true;
    case Qt::Key_Right:
        moveByStep(1, 0, fine);
        return true;
    case Qt::Key_Up:
        moveByStep(0, -1, fine);
        return true;
    case Qt::Key_Down:
        moveByStep(0, 1, fine);
        return true;
    default:
        return false;
    }
}

void ProjectorState::moveByStep(int dx, int dy, bool fine) {
    const double step = fine ? fineArrowStepInches : arrowStepInches;
    moveBy(QPointF(dx * step, dy * step));
}

void ProjectorState::moveTo(QPointF offsetInches) {
    setOffset(offsetInches);
}

// Non-finite offsets are ignored. When a move only pushes against the bound, the clamped offset
// equals the old one, so no signal is emitted.
void ProjectorState::setOffset(QPointF offset) {
    if (!std::isfinite(offset.x()) || !std::isfinite(offset.y()))
        return;
    const QPointF before = m_options.offsetInches;
    m_options.offsetInches = offset;
    keepOffsetInBounds();
    if (m_options.offsetInches != before)
        emit changed();
}

void ProjectorState::keepOffsetInBounds() {
    // The part of the table under the projection: what the window shows, or
    // the calibration rectangle while the window's size is not known.
    QRectF projection;
    const ProjectionView current = view();
    const QPolygonF window = current.windowOnTable(m_windowSize);
    // With fewer than three points the projection stays empty and falls back to the rectangle
    // below.
    if (window.size() >= 3)
        projection = window.boundingRect();
    const double reach = 2 * maximumTableSideInches;
    // Bounds a projection that a strong keystone carries far off to a square 400 in from the
    // origin each way, so the clamp stays usable.
    projection = projection.intersected(QRectF(-reach, -reach, 2 * reach, 2 * reach));
    if (projection.isEmpty())
        projection = QRectF(0, 0, m_rectangle.widthInches(), m_rectangle.heightInches());
    // At least an inch of the page (or half of it, or of the projection, when
    // smaller) stays under the projection, so the pattern cannot be lost.
    const QSizeF page = current.footprintSize();
    // Example: an 8.5 in wide page on a projection 30 in wide gives keepX = min(1, 4.25, 15) = 1,
    // so x is clamped to [left - 7.5, right - 1].
    const double keepX = std::min({1.0, page.width() / 2, projection.width() / 2});
    const double keepY = std::min({1.0, page.height() / 2, projection.height() / 2});
    QPointF& offset = m_options.offsetInches;
    offset.setX(std::clamp(offset.x(), projection.left() - page.width() + keepX, projection.right() - keepX));
    offset.setY(
        std::clamp(offset.y(), projection.top() - page.height() + keepY, projection.bottom() - keepY));
}

ProjectionView ProjectorState::view() const {
    return ProjectionView(m_pageSize, m_options, m_calibration);
}

void ProjectorState::measureClick(QPointF pageInches) {
    // With no A, or with both points set, a click starts over at A; otherwise it sets B.
    if (!m_measureA || m_measureB) {
        m_measureA = pageInches;
        m_measureB.reset();
    } else {
        m_measureB = pageInches;
    }
    emit changed();
}

void ProjectorState::clearMeasure() {
    if (!m_measureA && !m_measureB)
        return;
    m_measureA.reset();
    m_measureB.reset();
    emit changed();
}

std::optional<double> ProjectorState::measuredInches() const {
    if (!m_measureA || !m_measureB)
        return std::nullopt;
    return std::hypot(m_measureB->x() - m_measureA->x(), m_measureB->y() - m_measureA->y());
}

QString ProjectorState::measureText() const {
    const std::optional<double> inches = measuredInches();
    if (!inches)
        return QString();
    return PrintArea::twoDecimals(*inches) + QStringLiteral(" in (") +
           PrintArea::twoDecimals(*inches * 2.54) + QStringLiteral(" cm)");
}
