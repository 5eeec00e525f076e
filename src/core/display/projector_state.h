#pragma once

#include "projection_view.h"
#include "projector_calibration.h"
#include "screen_identity.h"

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

// The projector screen's state: which screen projects, the table rectangle
// and the calibration on it, how the page lies on the table, how it is drawn
// and the measuring tool. The projector window and the controls in the main
// window draw it and forward input; nothing here knows a widget.
class ProjectorState : public QObject {
    Q_OBJECT

public:
    static constexpr int maximumLineThickening = 8; // pixels
    static constexpr double arrowStepInches = 1.0;
    static constexpr double fineArrowStepInches = 0.1;

    explicit ProjectorState(QObject* parent = nullptr);

    // The projector. Choosing it loads its stored calibration, or starts from
    // the initial grid for the typed rectangle; the window's size in logical
    // pixels places that grid and bounds the moves. The full-screen window
    // at another logical size (the system's scaling changed) scales the
    // corners with it.
    const std::optional<ScreenIdentity>& screen() const { return m_screen; }
    void chooseScreen(const ScreenIdentity& screen, QSizeF windowSize);
    QSizeF windowSize() const { return m_windowSize; }
    void setWindowSize(QSizeF windowSize);

    // The table rectangle as typed. A text that gives no valid rectangle keeps
    // the last valid one and sets rectangleMessage(); a valid one clears it.
    const QString& widthText() const { return m_widthText; }
    const QString& heightText() const { return m_heightText; }
    LengthUnit unit() const { return m_unit; }
    void setWidthText(const QString& text);
    void setHeightText(const QString& text);
    // Changing the unit keeps the numbers typed: "100" cm is another rectangle than "100" in.
    void setUnit(LengthUnit unit);
    const QString& rectangleMessage() const { return m_rectangleMessage; }
    const TableRectangle& rectangle() const { return m_rectangle; }

    // The calibration in use; isStoredCalibration() tells whether it was
    // loaded or saved for this screen rather than the starting grid.
    const ProjectorCalibration& calibration() const { return m_calibration; }
    bool isStoredCalibration() const { return m_stored; }
    bool isCalibrating() const { return m_calibrating; }
    void startCalibrating();
    // Ends calibrating and saves the calibration for the chosen screen.
    void finishCalibrating();
    // While calibrating: a corner (0..3, marks 1..4) dragged to a point of the
    // window; a place that would make the quad degenerate keeps the old one.
    void dragCorner(int index, QPointF at);
    // Back to the starting grid (and calibrating), the mount kept as it is.
    void resetCalibration();
    // A projector whose picture comes out mirrored on the table: the handles
    // swap left for right, so that dragging them onto the marks keeps the
    // mirrored grid. Stored with the calibration (its corners run the other
    // way round). Changing it starts calibrating: the corners must be placed again.
    bool isMirroredMount() const { return m_calibration.isMirroredMount(); }
    void setMirroredMount(bool mirrored);

    // How the page is drawn.
    int quarterTurns() const { return m_options.quarterTurns; }
    void rotateLeft();
    void rotateRight();
    bool isMirrored() const { return m_options.mirrored; }
    void setMirrored(bool mirrored);
    bool isInverted() const { return m_inverted; }
    void setInverted(bool inverted);
    int lineThickening() const { return m_lineThickening; }
    // Clamped into 0..maximumLineThickening.
    void setLineThickening(int pixels);
    bool isCheckGridShown() const { return m_checkGridShown; }
    void setCheckGridShown(bool shown);

    // The page shown, in inches (as the viewer shows it, after /Rotate).
    QSizeF pageSize() const { return m_pageSize; }
    void setPageSize(QSizeF inches);

    // Where the turned page's top-left lies on the table, in table inches.
    // Kept so that some of the page stays under the projection.
    QPointF offset() const { return m_options.offsetInches; }
    void moveBy(QPointF deltaInches);
    // An arrow key: (dx, dy) in steps of 1 in, or 0.1 in when fine.
    void moveByStep(int dx, int dy, bool fine);
    // The same for the key pressed; false (nothing moved) for a key that is no arrow.
    bool moveByArrowKey(int key, bool fine);
    void moveTo(QPointF offsetInches);

    const ProjectionOptions& options() const { return m_options; }
    ProjectionView view() const;

    // The measuring tool, on the page: the first click sets A, the second B
    // and gives the distance, a third starts again from A.
    void measureClick(QPointF pageInches);
    void clearMeasure();
    std::optional<QPointF> measureA() const { return m_measureA; }
    std::optional<QPointF> measureB() const { return m_measureB; }
    // The distance from A to B in inches (on the page, which is the table's).
    std::optional<double> measuredInches() const;
    // "12.35 in (31.37 cm)", or an empty text until B is set.
    QString measureText() const;

signals:
    void changed();

private:
    void applyRectangleTexts();
    // The initial grid for the window and rectangle, mirrored as the mount is now.
    ProjectorCalibration startingGrid() const;
    void keepOffsetInBounds();
    void setOffset(QPointF offset);

    std::optional<ScreenIdentity> m_screen;
    QSizeF m_windowSize;
    QString m_widthText = QStringLiteral("24");
    QString m_heightText = QStringLiteral("18");
    LengthUnit m_unit = LengthUnit::Inches;
    QString m_rectangleMessage;
    TableRectangle m_rectangle{24, 18, LengthUnit::Inches}; // a common cutting mat's grid
    ProjectorCalibration m_calibration;
    bool m_stored = false;
    bool m_dragged = false; // a corner was placed since the starting grid
    bool m_calibrating = false;
    ProjectionOptions m_options;
    bool m_inverted = false;
    int m_lineThickening = 0;
    bool m_checkGridShown = false;
    QSizeF m_pageSize{8.5, 11};
    std::optional<QPointF> m_measureA;
    std::optional<QPointF> m_measureB;
};
