#pragma once

#include "viewer/match_geometry.h"
#include "viewer_source.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QRectF>

#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QToolButton;

// The find field over the viewing area. Typing searches the whole document on
// a worker with a document of its own, from the page on screen to the end and
// then from the start; matches arrive page by page into an index of (page,
// position) kept in page order, so the count grows as the search runs and the
// current match moves by index. A match's rectangles are looked up only when
// it becomes current. Enter goes to the next match and Shift+Enter to the
// previous one, wrapping at the ends; the label reads "n of m".
class ViewerFindBar : public QFrame {
    Q_OBJECT
public:
    // Shorter queries (after trimming) search nothing: one letter matches most of a document.
    static constexpr int minimumQueryLength = 2;

    explicit ViewerFindBar(QWidget* parent = nullptr);
    ~ViewerFindBar() override;

    // The document to search and its page count; null clears.
    void setSource(std::shared_ptr<const ViewerSource> source, int pageCount);
    // The pages' boxes and rotations, to place marks; until they are known,
    // pages count as unrotated with their box at the origin.
    void setPageFrames(QList<MatchGeometry::PageFrame> frames);
    // Tells the page (1-based) from which a new search starts and picks its
    // first match: the page on screen when the search starts.
    void setCurrentPageSource(std::function<int()> source) { m_currentPage = std::move(source); }

    void open();
    void close();

    void next();
    void previous();

    QLineEdit* field() const { return m_field; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    QToolButton* closeButton() const { return m_close; }
    QString countText() const;
    int matchCount() const { return int(m_matches.size()); }
    int currentMatch() const { return m_current; }
    bool isSearching() const { return m_searching; }

    struct Match {
        int page = 0;  // 0-based
        int index = 0; // first character in the page's text
    };

Q_SIGNALS:
    // A match became the current one: its 1-based page and rectangles in
    // points from the shown page's top-left.
    void matchSelected(int page, const QList<QRectF>& rectangles);
    // The field closed, or the current match went away.
    void matchCleared();
    void closed();
    // The whole document has been searched for the current query.
    void searchFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void searchFor(const QString& text);
    void stopSearch();
    void takeMatches(int generation, const QList<Match>& found, bool done);
    void select(int index);
    void updateCount();

    QLineEdit* m_field;
    QLabel* m_count;
    QToolButton* m_previous;
    QToolButton* m_next;
    QToolButton* m_close;

    std::shared_ptr<const ViewerSource> m_source;
    int m_pageCount = 0;
    QList<MatchGeometry::PageFrame> m_frames;
    std::function<int()> m_currentPage;

    QList<Match> m_matches; // in page order
    int m_queryLength = 0;
    int m_startPage = 0; // 0-based
    int m_current = -1;
    bool m_searching = false;
    int m_generation = 0;
    int m_selection = 0; // the latest selection; older lookups are dropped
    std::shared_ptr<std::atomic<bool>> m_cancel;
};
