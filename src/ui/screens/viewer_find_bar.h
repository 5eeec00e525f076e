#pragma once

#include <QFrame>
#include <QList>
#include <QRectF>

#include <functional>

class QLabel;
class QLineEdit;
class QPdfDocument;
class QPdfSearchModel;
class QTimer;
class QToolButton;

// The find field over the viewing area. Typing searches the whole document
// (Qt PDF's search model, a few pages per turn of the event loop so the window
// stays responsive); Enter goes to the next match and Shift+Enter to the
// previous one, wrapping at the ends; the label reads "n of m".
class ViewerFindBar : public QFrame {
    Q_OBJECT
public:
    explicit ViewerFindBar(QWidget* parent = nullptr);

    void setDocument(QPdfDocument* document);
    // Tells the page (1-based) from which a new search picks its first match:
    // the page on screen when the search starts.
    void setCurrentPageSource(std::function<int()> source) { m_currentPage = std::move(source); }

    void open();
    void close();

    void next();
    void previous();

    QLineEdit* field() const { return m_field; }
    QString countText() const;
    int matchCount() const;
    int currentMatch() const { return m_current; }
    bool isSearching() const;

Q_SIGNALS:
    // A match became the current one: its 1-based page and rectangles in points.
    void matchSelected(int page, const QList<QRectF>& rectangles);
    // The field closed, or the current match went away.
    void matchCleared();
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void searchFor(const QString& text);
    void searchSomePages();
    void select(int index);
    void updateCount();

    QPdfSearchModel* m_model;
    QLineEdit* m_field;
    QLabel* m_count;
    QToolButton* m_previous;
    QToolButton* m_next;
    QToolButton* m_close;
    QTimer* m_pacer;
    int m_nextPageToSearch = 0;
    int m_pageCount = 0;
    std::function<int()> m_currentPage;
    int m_startPage = 1;
    int m_current = -1;
};
