/*
 * Shows the pattern full screen on the projector: a black field, the current page mapped through
 * the state's ProjectionView, an optional check grid and, while calibrating, the table rectangle's
 * inch grid with four numbered corner handles. Page pixels come from a PageTileRenderer that
 * delivers tiles later. Each paint picks a resolution, draws the tiles that are ready and repaints
 * on tileReady; completed is emitted when a paint first finds every tile. The ProjectorState is
 * shared with the controls: resizes go into it, its changes restyle the tiles and repaint. In
 * calibration, mouse drags and keys move the corners through dragCorner.
 */
#include "projector_window.h"

#include "display/projection_view.h"
#include "display/projector_state.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

// Handles are picked within this many pixels of a corner.
constexpr double handleReach = 24.0;
// Radius of a drawn handle disc; the corner number's font is 1.2 times this, in pixels.
constexpr double handleRadius = 14.0;
const QColor gridColour(0x4C, 0xAF, 0x50);
const QColor handleColour(0xFF, 0xC1, 0x07);

// Floor in pixels per inch, both for steppedResolution and for the coarsening loop in paintPage.
constexpr double minimumResolution = 4.0;
// What the tiles of one paint may take of the renderer's budget.
constexpr qint64 paintBytes = PageTileRenderer::imageBudgetBytes / 4 * 3;

// A resolution at least `needed`, in steps of an eighth of an octave, so that
// small changes of the local scale reuse the tiles.
double steppedResolution(double needed) {
    // Example: needed 100 gives log2 ≈ 6.644, times 8 ≈ 53.15, ceiling 54, and 2^(54/8) ≈ 107.6.
    // The small epsilon keeps an exact step such as 128 from rounding up one more step. Inputs are
    // clamped to 4..1200 first.
    needed = std::clamp(needed, minimumResolution, 1200.0);
    return std::pow(2.0, std::ceil(std::log2(needed) * 8.0 - 1e-9) / 8.0);
}

QSize pageDeviceSize(QSizeF pageInches, double pixelsPerInch) {
    // Rounds up and never goes below one pixel on a side, so the inches-to-pixels scale is never
    // zero.
    return QSize(std::max(1, int(std::ceil(pageInches.width() * pixelsPerInch))),
                 std::max(1, int(std::ceil(pageInches.height() * pixelsPerInch))));
}

// The bytes of the tiles that show `shown` (page inches) at `pixelsPerInch`.
qint64 tileBytes(QSizeF pageInches, const QRectF& shown, double pixelsPerInch) {
    // The page number here does not matter, since only tile areas count, at 4 bytes a pixel.
    const QSize page = pageDeviceSize(pageInches, pixelsPerInch);
    const double sx = page.width() / pageInches.width();
    const double sy = page.height() / pageInches.height();
    const QRectF device(shown.left() * sx, shown.top() * sy, shown.width() * sx, shown.height() * sy);
    qint64 bytes = 0;
    for (const PageTileRenderer::TileKey& key : PageTileRenderer::tilesIn(1, page, device))
        bytes += qint64(key.area.width()) * key.area.height() * 4;
    return bytes;
}

} // namespace

ProjectorWindow::ProjectorWindow(ProjectorState* state, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_state(state),
      m_tiles([this](const PageTileRenderer::TileKey& key) {
          // The renderer receives a test that accepts a tile key only when it belongs to the
          // current page at the current page pixel size.
          return key.page == m_page && key.pageSize == m_pageDeviceSize;
      }) {
    setWindowTitle(QStringLiteral("Projector"));
    setAccessibleName(QStringLiteral("Projected pattern"));
    // paintEvent fills the whole window black first, so Qt does not need to clear the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    setCursor(Qt::CrossCursor);
    connect(state, &ProjectorState::changed, this, &ProjectorWindow::stateChanged);
    connect(&m_tiles, &PageTileRenderer::tileReady, this, [this] { update(); });
    // Applies the state's drawing style once, before any change arrives.
    stateChanged();
}

ProjectorWindow::~ProjectorWindow() = default;

void ProjectorWindow::showOn(QScreen* screen) {
    // A null screen keeps the window's current screen and geometry.
    if (screen) {
        setScreen(screen);
        setGeometry(screen->geometry());
    }
    showFullScreen();
}

void ProjectorWindow::setSource(std::shared_ptr<const ViewerSource> source, int page) {
    // The renderer is reset only when the source pointer changes, so a page change on the same
    // document keeps its cache.
    if (source != m_tiles.source())
        m_tiles.setSource(std::move(source));
    m_page = page;
    update();
}

void ProjectorWindow::stateChanged() {
    if (!m_state)
        return;
    m_tiles.setStyle({m_state->isInverted(), m_state->lineThickening()});
    update();
}

void ProjectorWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The projection's geometry depends on the window's size, so every resize goes into the state.
    if (m_state)
        m_state->setWindowSize(QSizeF(size()));
}

void ProjectorWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_state)
        return;
    const ProjectionView view = m_state->view();
    // Without a source or page, the paint counts as incomplete, so the next full paint emits
    // completed again.
    if (m_tiles.source() && m_page > 0)
        paintPage(painter, view);
    else
        m_complete = false;
    // paintPage leaves the page transform set; the grid and calibration are drawn in window
    // pixels.
    painter.resetTransform();
    if (m_state->isCheckGridShown()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(gridColour, 1.0));
        painter.drawLines(view.checkGridLines(QSizeF(size())));
    }
    if (m_state->isCalibrating())
        paintCalibration(painter);
}

void ProjectorWindow::paintPage(QPainter& painter, const ProjectionView& view) {
    const QSizeF window(size());
    const QSizeF pageInches = m_state->pageSize();
    const QRectF shown = view.pageAreaShown(window);
    const qreal ratio = devicePixelRatioF();
    m_tiles.beginPaint(1.0);
    bool complete = true;
    if (!shown.isEmpty() && !pageInches.isEmpty()) {
        // The resolution the page shows at, at the window's most magnified
        // corner. Taken at the window's corners, not at the page's, it stays
        // the same while the pattern moves under the projection: the tiles
        // rendered stay usable.
        double needed = 0;
        QPolygonF probes = view.windowOnPage(window);
        // When the window's outline does not map onto the page, the shown rectangle's corners are
        // sampled instead.
        if (probes.isEmpty())
            probes = QPolygonF(shown);
        for (const QPointF& at : probes)
            needed = std::max(needed, view.projectorPixelsPerInchAt(at));
        // Scaling by the device pixel ratio asks for tiles at physical, not logical, resolution.
        m_pixelsPerInch = steppedResolution(needed * ratio);
        // A strong keystone magnifies the window's far corner (near the
        // projection's horizon) many times more than the rest, which shows
        // much of the page: the whole at that resolution would be gigabytes.
        // The page is drawn coarser there instead.
        int step = int(std::lround(std::log2(m_pixelsPerInch) * 8.0));
        const int lowest = int(std::lround(std::log2(minimumResolution) * 8.0));
        while (step > lowest && tileBytes(pageInches, shown, m_pixelsPerInch) > paintBytes)
            m_pixelsPerInch = std::pow(2.0, --step / 8.0);
        m_pageDeviceSize = pageDeviceSize(pageInches, m_pixelsPerInch);
        // Page pixels per inch after rounding up the page size, slightly above m_pixelsPerInch.
        const double sx = m_pageDeviceSize.width() / pageInches.width();
        const double sy = m_pageDeviceSize.height() / pageInches.height();
        painter.setTransform(view.pageToProjector());
        // Tiles not yet ready show the page's plain background rather than the black window.
        painter.fillRect(QRectF(QPointF(0, 0), pageInches), m_state->isInverted() ? Qt::black : Qt::white);
        // Maps page pixels to inches and then to the projector, so tiles are drawn at their pixel
        // positions.
        painter.setTransform(QTransform::fromScale(1.0 / sx, 1.0 / sy) * view.pageToProjector());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF device(shown.left() * sx, shown.top() * sy, shown.width() * sx, shown.height() * sy);
        for (const PageTileRenderer::TileKey& key :
             PageTileRenderer::tilesIn(m_page, m_pageDeviceSize, device)) {
            if (const QImage* image = m_tiles.tile(key))
                painter.drawImage(QPointF(key.area.topLeft()), *image);
            else
                complete = false;
        }
    }
    m_tiles.endPaint(m_page, m_page);
    const bool wasComplete = m_complete;
    m_complete = complete;
    // Emitted only when an incomplete paint turns complete, not on every full repaint.
    if (complete && !wasComplete)
        Q_EMIT completed();
}

void ProjectorWindow::paintCalibration(QPainter& painter) {
    const ProjectorCalibration* calibration = &m_state->calibration();
    // Corners are in window pixels; this transform takes table inches to the same space.
    const QTransform toWindow = calibration->tableToProjector();
    const double width = calibration->rectangle().widthInches();
    const double height = calibration->rectangle().heightInches();
    painter.setRenderHint(QPainter::Antialiasing);
    // The rectangle's grid, one line an inch, its border thicker.
    QList<QLineF> lines;
    // Inner lines only: for a width of 3, lines at 1 and 2. The epsilon keeps a line off the
    // border when the size is a whole number.
    for (double x = 1; x < width - 1e-9; x += 1)
        lines.append(toWindow.map(QLineF(x, 0, x, height)));
    for (double y = 1; y < height - 1e-9; y += 1)
        lines.append(toWindow.map(QLineF(0, y, width, y)));
    painter.setPen(QPen(gridColour, 1.0));
    painter.drawLines(lines);
    painter.setPen(QPen(Qt::white, 2.0));
    painter.drawPolygon(toWindow.map(QPolygonF(QRectF(0, 0, width, height))));
    QFont font = painter.font();
    font.setPixelSize(int(handleRadius * 1.2));
    font.setBold(true);
    painter.setFont(font);
    const ProjectorCalibration::Corners& corners = calibration->corners();
    for (int i = 0; i < 4; ++i) {
        const QRectF disc(corners[size_t(i)] - QPointF(handleRadius, handleRadius),
                          QSizeF(2 * handleRadius, 2 * handleRadius));
        painter.setPen(QPen(i == m_corner ? Qt::white : handleColour, i == m_corner ? 3.0 : 2.0));
        // The selected corner is drawn filled with a white outline; the others are black with a
        // yellow outline.
        painter.setBrush(i == m_corner ? handleColour : Qt::black);
        painter.drawEllipse(disc);
        painter.setPen(i == m_corner ? Qt::black : Qt::white);
        painter.drawText(disc, Qt::AlignCenter, QString::number(i + 1));
    }
    painter.setBrush(Qt::NoBrush);
}

int ProjectorWindow::cornerAt(QPointF at) const {
    if (!m_state)
        return -1;
    const ProjectorCalibration* calibration = &m_state->calibration();
    int nearest = -1;
    double best = handleReach;
    for (int i = 0; i < 4; ++i) {
        const double distance = QLineF(at, calibration->corners()[size_t(i)]).length();
        // Picks the nearest corner within handleReach; with <=, a tie goes to the later index.
        // Returns -1 when no corner is in reach.
        if (distance <= best) {
            best = distance;
            nearest = i;
        }
    }
    return nearest;
}

void ProjectorWindow::moveCorner(QPointF by) {
    // Moves the selected corner by window pixels, through the same state call the mouse drag uses.
    m_state->dragCorner(m_corner, m_state->calibration().corners()[size_t(m_corner)] + by);
}

void ProjectorWindow::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Escape closes the window in any mode; the panel follows through the closed signal.
    if (key == Qt::Key_Escape) {
        close();
        return;
    }
    if (!m_state) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (!m_state->isCalibrating()) {
        // Out of calibration the arrows move the pattern, as on the map.
        if (!m_state->moveByArrowKey(key, event->modifiers() & Qt::ShiftModifier)) {
            QWidget::keyPressEvent(event);
            return;
        }
        event->accept();
        return;
    }
    // One pixel a press, or ten with Shift.
    const double step = event->modifiers() & Qt::ShiftModifier ? 10.0 : 1.0;
    switch (key) {
    case Qt::Key_Tab:
        m_corner = (m_corner + 1) % 4;
        break;
    case Qt::Key_Backtab:
        // Adding 3 steps back without going negative: corner 0 goes to 3.
        m_corner = (m_corner + 3) % 4;
        break;
    case Qt::Key_1:
    case Qt::Key_2:
    case Qt::Key_3:
    case Qt::Key_4:
        m_corner = key - Qt::Key_1;
        break;
    case Qt::Key_Left:
        moveCorner({-step, 0});
        break;
    case Qt::Key_Right:
        moveCorner({step, 0});
        break;
    case Qt::Key_Up:
        moveCorner({0, -step});
        break;
    case Qt::Key_Down:
        moveCorner({0, step});
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    update();
}

bool ProjectorWindow::focusNextPrevChild(bool) {
    // Returning false keeps Tab and Backtab coming to keyPressEvent.
    return false; // Tab picks a corner (keyPressEvent), it never leaves the window
}

void ProjectorWindow::mousePressEvent(QMouseEvent* event) {
    if (!m_state || !m_state->isCalibrating() || event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // m_dragging holds a corner index, or -1 when the press missed every handle. A hit selects
    // that corner and jumps it to the pointer at once.
    m_dragging = cornerAt(event->position());
    if (m_dragging >= 0) {
        m_corner = m_dragging;
        m_state->dragCorner(m_dragging, event->position());
        update();
    }
}

void ProjectorWindow::mouseMoveEvent(QMouseEvent* event) {
    // With mouse tracking off, moves only arrive while a button is held.
    if (m_dragging >= 0 && m_state && m_state->isCalibrating())
        m_state->dragCorner(m_dragging, event->position());
}

void ProjectorWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (m_dragging >= 0 && m_state && m_state->isCalibrating())
        m_state->dragCorner(m_dragging, event->position());
    // The release sets the corner's final position, then ends the drag.
    m_dragging = -1;
}

void ProjectorWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // Emitted after the close is handled; the panel closes on it.
    Q_EMIT closed();
}
