#pragma once

#include <QRect>
#include <QWidget>

#include <functional>

class CurrentPagePrint;
class QPdfDocument;
class QPdfView;
class SelectionHandle;
class SelectionOverlay;
class TileGridOverlay;

// The page at the largest size that fits, with the print area anchored at its
// top-left corner, drawn from the screen's state.
class PrintAreaBox : public QWidget {
public:
    static constexpr int margin = 16;

    // `onDrag` receives the handle's movement in pixels.
    PrintAreaBox(const CurrentPagePrint* state, QPdfDocument* document,
                 std::function<void(double, double)> onDrag);
    ~PrintAreaBox() override;

    QRect box() const { return m_box; }
    QRect area() const;
    SelectionHandle* handle() const { return m_handle; }
    TileGridOverlay* tiles() const { return m_tiles; }

    // Places the box and the area from the state.
    void relayout();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    const CurrentPagePrint* m_state;
    QPdfView* m_view;
    SelectionOverlay* m_overlay;
    TileGridOverlay* m_tiles;
    SelectionHandle* m_handle;
    QRect m_box;
};
