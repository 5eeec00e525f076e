#pragma once

#include "projector_calibration.h"

#include <QLineF>
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

// How the page lies on the table. Turning and mirroring act on the page as a
// whole: the page is mirrored left to right first, then turned clockwise (as
// seen on the table) by quarter turns; the turned page's top-left lies at the
// table origin, and the offset moves it from there.
struct ProjectionOptions {
    int quarterTurns = 0; // clockwise; any integer, taken modulo 4
    bool mirrored = false;
    QPointF offsetInches; // table inches

    bool operator==(const ProjectionOptions&) const = default;
};

// Page inches (origin at the page's top-left as the viewer shows it, x right,
// y down) to table inches to projector pixels.
class ProjectionView {
public:
    ProjectionView(QSizeF pageInches, ProjectionOptions options, ProjectorCalibration calibration);

    QSizeF pageSize() const { return m_pageSize; }
    const ProjectionOptions& options() const { return m_options; }
    const ProjectorCalibration& calibration() const { return m_calibration; }

    // The page's size on the table: width and height swap for an odd turn.
    QSizeF footprintSize() const;
    // The page's place on the table, in table inches.
    QRectF footprint() const;

    QTransform pageToTable() const { return m_pageToTable; }
    QTransform tableToPage() const { return m_pageToTable.inverted(); }
    QTransform pageToProjector() const { return m_pageToTable * m_calibration.tableToProjector(); }

    // What the window covers, in page inches, clipped to the page: what must
    // be rendered. An empty rectangle when no part of the page is shown.
    QRectF pageAreaShown(QSizeF windowSize) const;
    // The window's outline in page inches, for the map (not clipped to the
    // page; the part of the window that shows nothing of the table plane,
    // beyond the projection's horizon, is left out).
    QPolygonF windowOnPage(QSizeF windowSize) const;
    // The window's outline in table inches, the same way.
    QPolygonF windowOnTable(QSizeF windowSize) const;
    // Lines of 1-inch squares of the table (through the rectangle's marks), in
    // projector pixels, covering the window.
    QList<QLineF> checkGridLines(QSizeF windowSize) const;
    // Projector pixels per page inch at a point of the page, along the most
    // stretched direction there: the resolution to render it at. 0 where the
    // point lies beyond the projection's horizon.
    double projectorPixelsPerInchAt(QPointF pageInches) const;

private:
    QSizeF m_pageSize;
    ProjectionOptions m_options;
    ProjectorCalibration m_calibration;
    QTransform m_pageToTable;
};
