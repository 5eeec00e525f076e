#include "document_grid.h"

#include "document_tile.h"
#include "library/document_list.h"

#include <QKeyEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSet>
#include <QTimer>

namespace {
// One frame of the tiles' loading spinners.
constexpr int spinnerFrameMs = 16;
} // namespace

DocumentGrid::DocumentGrid(QWidget* parent) : QWidget(parent), m_spinnerTimer(new QTimer(this)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_spinnerTimer->setInterval(spinnerFrameMs);
    connect(m_spinnerTimer, &QTimer::timeout, this, &DocumentGrid::turnSpinners);
    m_spinnerClock.start();
}

void DocumentGrid::setTiles(QList<DocumentTile*> tiles) {
    const QSet<DocumentTile*> keep(tiles.cbegin(), tiles.cend());
    for (DocumentTile* tile : std::as_const(m_tiles))
        if (!keep.contains(tile))
            delete tile;
    arrange(std::move(tiles));
}

void DocumentGrid::arrange(QList<DocumentTile*> tiles) {
    m_tiles = std::move(tiles);
    for (DocumentTile* tile : std::as_const(m_tiles))
        if (tile->parentWidget() != this)
            tile->setParent(this);
    updateGeometry();
    // Placed before they are shown: a new tile is laid out once, at its size.
    place();
    if (!m_current || !m_tiles.contains(m_current.data()))
        setCurrentTile(m_tiles.value(0, nullptr));
}

void DocumentGrid::setCurrentTile(DocumentTile* tile) {
    if (m_current == tile)
        return;
    // One stop for the whole grid: Tab does not walk thousands of tiles.
    if (m_current)
        m_current->setFocusPolicy(Qt::NoFocus);
    m_current = tile;
    if (tile)
        tile->setFocusPolicy(Qt::TabFocus);
    Q_EMIT currentTileChanged(tile);
}

void DocumentGrid::keyPressEvent(QKeyEvent* event) {
    const qsizetype at = m_current ? m_tiles.indexOf(m_current.data()) : -1;
    if (at < 0 || event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    const qsizetype columns = columnCount();
    qsizetype to = at;
    switch (event->key()) {
    case Qt::Key_Left:
        to = at - 1;
        break;
    case Qt::Key_Right:
        to = at + 1;
        break;
    case Qt::Key_Up:
        to = at - columns;
        break;
    case Qt::Key_Down:
        to = at + columns;
        break;
    case Qt::Key_Home:
        to = 0;
        break;
    case Qt::Key_End:
        to = m_tiles.size() - 1;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    if (to >= 0 && to < m_tiles.size())
        focusTile(to);
    event->accept();
}

void DocumentGrid::focusTile(qsizetype index) {
    DocumentTile* tile = m_tiles[index];
    setCurrentTile(tile);
    // Scrolled into view first: only tiles near the view are shown, and a
    // hidden one cannot take the focus.
    for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(widget)) {
            area->ensureWidgetVisible(tile, 0, spacing);
            break;
        }
    updateShownTiles();
    tile->setFocus(Qt::OtherFocusReason);
}

QRect DocumentGrid::shownArea() const {
    // The grid's rectangle clipped by each ancestor up to the window (the
    // scroll area's viewport among them), whether shown at the moment or not.
    QRect area = rect();
    QPoint offset;
    for (const QWidget* widget = this; !widget->isWindow() && widget->parentWidget();
         widget = widget->parentWidget()) {
        offset += widget->pos();
        area &= widget->parentWidget()->rect().translated(-offset);
    }
    return area;
}

void DocumentGrid::updateShownTiles() {
    const QRect area = shownArea();
    // A screen's height above and below: a scroll step finds its tiles ready.
    const QRect near = area.isEmpty() ? area : area.adjusted(0, -area.height(), 0, area.height());
    DocumentTile* firstInView = nullptr;
    for (DocumentTile* tile : std::as_const(m_tiles)) {
        const bool shown = near.intersects(tile->geometry());
        if (tile->isHidden() == shown)
            tile->setVisible(shown);
        if (!firstInView && area.intersects(tile->geometry()))
            firstInView = tile;
    }
    // Tab skips a hidden tile: scrolled away from, the grid's stop moves into view.
    if (m_current && m_current->isHidden() && firstInView)
        setCurrentTile(firstInView);
}

qreal DocumentGrid::spinnerAngle() const {
    return (m_spinnerClock.elapsed() % 1000) * 0.36;
}

void DocumentGrid::keepSpinning() {
    if (!m_spinnerTimer->isActive())
        m_spinnerTimer->start();
}

void DocumentGrid::turnSpinners() {
    // Only the tiles in view: the rows the visible part of the grid spans.
    const QRect shown = visibleRegion().boundingRect();
    bool spinning = false;
    if (!shown.isEmpty() && !m_tiles.isEmpty()) {
        const int columns = columnCount();
        const int cell = std::max(1, (width() - (columns - 1) * spacing) / columns);
        const qsizetype first = qsizetype(shown.top() / (cell + spacing)) * columns;
        const qsizetype last =
            std::min(m_tiles.size(), qsizetype(shown.bottom() / (cell + spacing) + 1) * columns);
        for (qsizetype i = first; i < last; ++i) {
            DocumentTile* tile = m_tiles[i];
            if (tile->coverState() == DocumentTile::Cover::Loading) {
                tile->update(tile->spinnerRect());
                spinning = true;
            }
        }
    }
    if (!spinning)
        m_spinnerTimer->stop();
}

int DocumentGrid::columnCount() const {
    return DocumentList::columnCount(width());
}

int DocumentGrid::heightForWidth(int width) const {
    const int columns = DocumentList::columnCount(width);
    const int cell = std::max(1, (width - (columns - 1) * spacing) / columns);
    const int rows = (static_cast<int>(m_tiles.size()) + columns - 1) / columns;
    return rows == 0 ? 0 : rows * cell + (rows - 1) * spacing;
}

QSize DocumentGrid::sizeHint() const {
    return {4 * cellWidth, heightForWidth(4 * cellWidth)};
}

void DocumentGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void DocumentGrid::place() {
    const int columns = columnCount();
    const int cell = std::max(1, (width() - (columns - 1) * spacing) / columns);
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int row = i / columns;
        const int column = i % columns;
        const QRect target(column * (cell + spacing), row * (cell + spacing), cell, cell);
        if (m_tiles[i]->geometry() != target)
            m_tiles[i]->setGeometry(target);
    }
    const int needed = heightForWidth(width());
    if (minimumHeight() != needed)
        setMinimumHeight(needed);
    updateShownTiles();
}
