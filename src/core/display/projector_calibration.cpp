#include "projector_calibration.h"

#include "services/settings_store.h"
#include "utils/app_error.h"
#include "utils/diagnostics.h"
#include "utils/number_format.h"

#include <QPolygonF>

#include <cmath>

namespace {

constexpr double centimetresPerInch = 2.54;
// The angle at every corner is at least about half a degree: a flatter corner
// is three marks on a line as far as a projector can tell.
constexpr double minimumCornerSine = 0.01;
// Corners beyond this many pixels from the window are no placement at all.
constexpr double maximumCornerPixels = 1.0e6;

// A window size worth placing corners in; a window still being made can be a few pixels.
bool isKnownWindow(QSizeF size) {
    return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() >= 16 &&
           size.height() >= 16;
}

bool isSoundQuad(const ProjectorCalibration::Corners& corners) {
    for (const QPointF& corner : corners) {
        if (!std::isfinite(corner.x()) || !std::isfinite(corner.y()) ||
            std::fabs(corner.x()) > maximumCornerPixels || std::fabs(corner.y()) > maximumCornerPixels)
            return false;
    }
    int turn = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const QPointF in = corners[(i + 1) % 4] - corners[i];
        const QPointF out = corners[(i + 2) % 4] - corners[(i + 1) % 4];
        const double inLength = std::hypot(in.x(), in.y());
        const double outLength = std::hypot(out.x(), out.y());
        if (inLength < 1.0 || outLength < 1.0)
            return false;
        const double sine = (in.x() * out.y() - in.y() * out.x()) / (inLength * outLength);
        if (std::fabs(sine) < minimumCornerSine)
            return false;
        // Every corner turns the same way (either way: a mirrored mount turns
        // the other): the quad is convex and does not cross itself.
        const int thisTurn = sine > 0 ? 1 : -1;
        if (turn != 0 && thisTurn != turn)
            return false;
        turn = thisTurn;
    }
    return true;
}

} // namespace

double TableRectangle::widthInches() const {
    return unit == LengthUnit::Centimetres ? width / centimetresPerInch : width;
}

double TableRectangle::heightInches() const {
    return unit == LengthUnit::Centimetres ? height / centimetresPerInch : height;
}

bool TableRectangle::isValid() const {
    const double w = widthInches();
    const double h = heightInches();
    return std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0 && w <= maximumTableSideInches &&
           h <= maximumTableSideInches;
}

std::optional<ProjectorCalibration> ProjectorCalibration::fromCorners(const TableRectangle& rectangle,
                                                                      const Corners& corners,
                                                                      QSizeF windowSize) {
    if (!rectangle.isValid() || !isSoundQuad(corners))
        return std::nullopt;
    const double w = rectangle.widthInches();
    const double h = rectangle.heightInches();
    const QPolygonF table({QPointF(0, 0), QPointF(w, 0), QPointF(w, h), QPointF(0, h)});
    const QPolygonF projector({corners[0], corners[1], corners[2], corners[3]});
    ProjectorCalibration calibration;
    if (!QTransform::quadToQuad(table, projector, calibration.m_tableToProjector))
        return std::nullopt;
    bool invertible = false;
    calibration.m_projectorToTable = calibration.m_tableToProjector.inverted(&invertible);
    if (!invertible)
        return std::nullopt;
    calibration.m_rectangle = rectangle;
    calibration.m_corners = corners;
    calibration.m_windowSize = isKnownWindow(windowSize) ? windowSize : QSizeF();
    return calibration;
}

ProjectorCalibration ProjectorCalibration::initial(QSizeF windowSize, const TableRectangle& rectangle) {
    if (!rectangle.isValid())
        throw AppError(QStringLiteral("The table rectangle needs a width and height greater than 0."));
    // A window not known yet stands in as a common projector's 1920 x 1080.
    const QSizeF window = isKnownWindow(windowSize) ? windowSize : QSizeF(1920, 1080);
    const double w = rectangle.widthInches();
    const double h = rectangle.heightInches();
    const double scale = 0.7 * std::min(window.width() / w, window.height() / h);
    // A sliver (200 in by a hair) still gets a grid that can be seen and
    // dragged: the user moves the corners onto the marks anyway.
    const double minimum = std::min(window.width(), window.height()) / 10;
    const QSizeF shown(std::max(w * scale, minimum), std::max(h * scale, minimum));
    const QPointF origin((window.width() - shown.width()) / 2, (window.height() - shown.height()) / 2);
    const Corners corners = {origin, origin + QPointF(shown.width(), 0),
                             origin + QPointF(shown.width(), shown.height()),
                             origin + QPointF(0, shown.height())};
    return *fromCorners(rectangle, corners, windowSize);
}

ProjectorCalibration ProjectorCalibration::withCorner(int index, QPointF at) const {
    if (index < 0 || index > 3)
        return *this;
    Corners moved = m_corners;
    moved[static_cast<std::size_t>(index)] = at;
    return fromCorners(m_rectangle, moved, m_windowSize).value_or(*this);
}

bool ProjectorCalibration::isMirroredMount() const {
    // Marks 1, 2, 3 turn clockwise on a window whose y runs down, unless the
    // picture is mirrored; a sound quad turns the same way at every corner.
    const QPointF in = m_corners[1] - m_corners[0];
    const QPointF out = m_corners[2] - m_corners[1];
    return in.x() * out.y() - in.y() * out.x() < 0;
}

ProjectorCalibration ProjectorCalibration::mirroredMount() const {
    const Corners swapped = {m_corners[1], m_corners[0], m_corners[3], m_corners[2]};
    return fromCorners(m_rectangle, swapped, m_windowSize).value_or(*this);
}

ProjectorCalibration ProjectorCalibration::withRectangle(const TableRectangle& rectangle) const {
    return fromCorners(rectangle, m_corners, m_windowSize).value_or(*this);
}

ProjectorCalibration ProjectorCalibration::forWindow(QSizeF windowSize) const {
    if (!isKnownWindow(windowSize) || windowSize == m_windowSize)
        return *this;
    Corners corners = m_corners;
    if (isKnownWindow(m_windowSize)) {
        const double sx = windowSize.width() / m_windowSize.width();
        const double sy = windowSize.height() / m_windowSize.height();
        for (QPointF& corner : corners)
            corner = QPointF(corner.x() * sx, corner.y() * sy);
    }
    return fromCorners(m_rectangle, corners, windowSize).value_or(*this);
}

namespace ProjectorCalibrationStore {
namespace {

QString groupFor(const ScreenIdentity& screen) {
    return QLatin1String(settingsGroup) + QLatin1Char('/') + screen.settingsKey();
}

QString keyIn(const QString& group, const QString& name) {
    return group + QLatin1Char('/') + name;
}

QString cornerKey(std::size_t index, char axis) {
    return QStringLiteral("corner%1_%2").arg(index + 1).arg(QLatin1Char(axis));
}

std::optional<double> numberAt(const QString& group, const QString& name) {
    const std::optional<double> value = SettingsStore::number(keyIn(group, name));
    return value && std::isfinite(*value) ? value : std::nullopt;
}

std::optional<ProjectorCalibration> read(const QString& group) {
    const std::optional<QString> unit = SettingsStore::string(keyIn(group, QStringLiteral("unit")));
    if (!unit || (*unit != QLatin1String("in") && *unit != QLatin1String("cm")))
        return std::nullopt;
    const std::optional<double> width = numberAt(group, QStringLiteral("width"));
    const std::optional<double> height = numberAt(group, QStringLiteral("height"));
    if (!width || !height)
        return std::nullopt;
    const TableRectangle rectangle{
        *width, *height, *unit == QLatin1String("cm") ? LengthUnit::Centimetres : LengthUnit::Inches};
    // The window size came later: an entry without it is sound, one with half of it is not.
    const bool hasWindow = SettingsStore::contains(keyIn(group, QStringLiteral("window_width"))) ||
                           SettingsStore::contains(keyIn(group, QStringLiteral("window_height")));
    QSizeF window;
    if (hasWindow) {
        const std::optional<double> windowWidth = numberAt(group, QStringLiteral("window_width"));
        const std::optional<double> windowHeight = numberAt(group, QStringLiteral("window_height"));
        if (!windowWidth || !windowHeight || !isKnownWindow(QSizeF(*windowWidth, *windowHeight)))
            return std::nullopt;
        window = QSizeF(*windowWidth, *windowHeight);
    }
    ProjectorCalibration::Corners corners;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const std::optional<double> x = numberAt(group, cornerKey(i, 'x'));
        const std::optional<double> y = numberAt(group, cornerKey(i, 'y'));
        if (!x || !y)
            return std::nullopt;
        corners[i] = QPointF(*x, *y);
    }
    return ProjectorCalibration::fromCorners(rectangle, corners, window);
}

} // namespace

std::optional<ProjectorCalibration> load(const ScreenIdentity& screen) {
    const QString group = groupFor(screen);
    if (!SettingsStore::contains(keyIn(group, QStringLiteral("unit"))) &&
        !SettingsStore::contains(keyIn(group, QStringLiteral("width"))))
        return std::nullopt;
    std::optional<ProjectorCalibration> calibration = read(group);
    if (!calibration)
        Diagnostics::write(
            QStringLiteral("Projector calibration of screen \"%1\" is damaged and was ignored.")
                .arg(screen.name));
    return calibration;
}

void save(const ScreenIdentity& screen, const ProjectorCalibration& calibration) {
    const QString group = groupFor(screen);
    const TableRectangle& rectangle = calibration.rectangle();
    // The screen's own words beside the numbers, for whoever reads the file;
    // numbers as locale-free text that reads back as the same double. One
    // write of the store: a retyped rectangle saves on every key.
    QList<std::pair<QString, QVariant>> values{
        {keyIn(group, QStringLiteral("screen")), screen.name},
        {keyIn(group, QStringLiteral("unit")),
         rectangle.unit == LengthUnit::Centimetres ? QStringLiteral("cm") : QStringLiteral("in")},
        {keyIn(group, QStringLiteral("width")), formatNumber(rectangle.width)},
        {keyIn(group, QStringLiteral("height")), formatNumber(rectangle.height)}};
    for (std::size_t i = 0; i < calibration.corners().size(); ++i) {
        values.append({keyIn(group, cornerKey(i, 'x')), formatNumber(calibration.corners()[i].x())});
        values.append({keyIn(group, cornerKey(i, 'y')), formatNumber(calibration.corners()[i].y())});
    }
    const QStringList windowKeys{keyIn(group, QStringLiteral("window_width")),
                                 keyIn(group, QStringLiteral("window_height"))};
    if (calibration.windowSize().isEmpty()) {
        SettingsStore::update(values, windowKeys);
        return;
    }
    values.append({windowKeys.at(0), formatNumber(calibration.windowSize().width())});
    values.append({windowKeys.at(1), formatNumber(calibration.windowSize().height())});
    SettingsStore::update(values);
}

void remove(const ScreenIdentity& screen) {
    SettingsStore::remove(groupFor(screen));
}

} // namespace ProjectorCalibrationStore
