#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QWidget>

class DocumentTile;
class QTimer;

// The tiles in rows of 1 to 4 square cells (one column per 250 px). Every
// tile is placed, but only those in view or near it are shown: hiding or
// showing the list (the loading view of a refresh) and painting it touch a
// screenful of tiles, not thousands.
class DocumentGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int spacing = 16;
    static constexpr int cellWidth = 250;

    explicit DocumentGrid(QWidget* parent = nullptr);
    // Shows these tiles in this order; a tile no longer among them is deleted.
    void setTiles(QList<DocumentTile*> tiles);
    // Shows these tiles in this order and leaves the others to the caller.
    void arrange(QList<DocumentTile*> tiles);
    QList<DocumentTile*> tiles() const { return m_tiles; }
    int columnCount() const;
    // Shows the tiles within a screen's height of what the grid's ancestors
    // let be seen, and hides the others. The list screen calls it when it scrolls.
    void updateShownTiles();
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // The turn of the loading spinners drawn by tiles waiting for their
    // cover, in degrees. One timer turns the spinners of the tiles in view;
    // a tile that paints its spinner keeps it running.
    qreal spinnerAngle() const;
    void keepSpinning();

    // The one tile that Tab stops at (the first until another is chosen);
    // the arrow keys, Home and End move it through the grid and focus it.
    DocumentTile* currentTile() const { return m_current; }
    void setCurrentTile(DocumentTile* tile);

Q_SIGNALS:
    void currentTileChanged(DocumentTile* tile);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void place();
    QRect shownArea() const;
    void turnSpinners();
    void focusTile(qsizetype index);
    QList<DocumentTile*> m_tiles;
    QPointer<DocumentTile> m_current;
    QTimer* m_spinnerTimer;
    QElapsedTimer m_spinnerClock;
};
