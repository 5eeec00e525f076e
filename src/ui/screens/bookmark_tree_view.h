#pragma once

#include "models/bookmark_node.h"

#include <QScrollArea>

#include <functional>

class QPropertyAnimation;
class QVBoxLayout;

// The scrolling list of outline rows in the viewer's side panel. It shows the
// rows it is given and reports taps; the screen decides what they mean.
class BookmarkTreeView : public QScrollArea {
    Q_OBJECT
public:
    struct Row {
        BookmarkNodePtr node;
        int indent = 0;
        bool active = false;
        bool expanded = false;
    };

    static constexpr int rowHeight = 40;
    static constexpr int indentStep = 16;
    static constexpr int expanderSize = 20;
    static constexpr int scrollDurationMs = 300;

    explicit BookmarkTreeView(QWidget* parent = nullptr);

    void setRows(const QList<Row>& rows);
    const QList<Row>& rows() const { return m_rows; }
    // The row widget at a visible index (for taps in tests and accessibility).
    QWidget* rowWidget(int index) const;

    // The greatest scroll offset of the list as it is now.
    int maxScroll() const;
    // Eases the list to a scroll offset over 300 ms.
    void animateScrollTo(int target);
    bool isAnimating() const;

Q_SIGNALS:
    void rowTapped(const BookmarkNodePtr& node);
    void expanderTapped(const BookmarkNodePtr& node);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeRow(const Row& row);
    void fitContent();

    QList<Row> m_rows;
    QList<QWidget*> m_rowWidgets;
    QWidget* m_content;
    QVBoxLayout* m_layout;
    QPropertyAnimation* m_animation;
};
