#pragma once

#include "models/document.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class BaseButton;
class QLabel;
class QProgressBar;
class QVBoxLayout;

// One document: its cover, the shade, the title and the action button.
class DocumentTile : public QWidget {
    Q_OBJECT
public:
    enum class Cover { None, Loading, Loaded, Broken };
    enum class Action { Open, Update, Download };

    explicit DocumentTile(const Document& document, QWidget* parent = nullptr);

    const Document& document() const { return m_document; }
    // A new record for the same id: the title follows it; the cover is asked
    // for again (from the cache, or revalidated when the shop asked for it).
    void setDocument(const Document& document);
    Cover coverState() const { return m_cover; }
    // The cover as drawn (null unless Loaded).
    const QImage& coverImage() const { return m_image; }
    QString displayedTitle() const;
    QLabel* titleLabel() const { return m_title; }
    BaseButton* actionButton() const { return m_button; }
    Action action() const { return m_action; }
    QProgressBar* progressBar() const { return m_progress; }

    void setAction(Action action, bool downloading, std::function<void()> onPress);
    void setProgress(qint64 received, qint64 total);

    // Where the spinner turns while the cover loads.
    QRect spinnerRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Enter, Return and Space press the action button.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void loadCover();
    void showCover(std::optional<QByteArray> bytes, int request);
    void setCover(Cover cover);
    void elideTitle();

    Document m_document;
    Cover m_cover = Cover::None;
    QImage m_image;
    size_t m_coverKey = 0;  // hash of the bytes shown: the same bytes are not decoded again
    int m_coverRequest = 0; // the latest request: older answers are dropped
    QLabel* m_title;
    QVBoxLayout* m_bottom;
    BaseButton* m_button = nullptr;
    std::optional<Action> m_actionShown;
    std::optional<bool> m_downloadingShown; // what the button shows of a download
    Action m_action = Action::Download;
    QProgressBar* m_progress;
    bool m_focusShown = false; // focused from the keyboard: the ring is drawn
};
