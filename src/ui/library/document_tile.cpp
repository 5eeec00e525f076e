/*
 * Draws one document as a rounded grey card with its cover, a darkening shade, a title cut to two
 * lines, an action button and a thin progress bar. The cover comes from CoverLoader by address,
 * and its bytes are decoded on the CoverImage thread pool. Each cover request gets a number, and
 * any answer or decode from an older request is dropped. The bytes' hash is kept so that the same
 * cover is not decoded twice. Keyboard focus draws a ring and lets Enter, Return or Space press
 * the button, and the spinner's angle comes from the parent DocumentGrid.
 */
#include "document_tile.h"

#include "components/app_icons.h"
#include "components/app_styles.h"
#include "components/base_button.h"
#include "components/primary_button.h"
#include "components/secondary_button.h"
#include "cover_image.h"
#include "document_grid.h"
#include "library/cover_loader.h"
#include "library/document_list.h"

#include <QFocusEvent>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QResizeEvent>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

const QColor coverGrey = QColor::fromRgb(0xE0, 0xE0, 0xE0);
const QColor iconGrey = QColor::fromRgb(0x9E, 0x9E, 0x9E);
constexpr int tileRadius = 12;
constexpr qreal focusRingWidth = 3;

// The spinner of a tile waiting for its cover.
constexpr int spinnerDiameter = 24;
constexpr qreal spinnerStroke = 3;

// The text in at most `lines` lines of `width`, the last one ended by an
// ellipsis when the text goes on.
QString elided(const QString& text, const QFont& font, int width, int lines) {
    // Before the label has a size there is nothing to fit, so the whole text is returned and no
    // layout is made.
    if (width <= 0)
        return text;
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList out;
    int consumed = 0;
    while (out.size() < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const QString part = text.mid(line.textStart(), line.textLength());
        consumed = line.textStart() + line.textLength();
        // Only the last allowed line is elided, and only when text remains past it; a text that
        // fits ends the loop when createLine runs out.
        if (out.size() == lines - 1 && consumed < text.size()) {
            out << QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        out << part.trimmed();
    }
    layout.endLayout();
    return out.join(QLatin1Char('\n'));
}

} // namespace

DocumentTile::DocumentTile(const Document& document, QWidget* parent)
    : QWidget(parent), m_document(document), m_title(new QLabel(this)), m_progress(new QProgressBar(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    // The stretch pushes the title, the button row and the bar to the bottom of the card, under
    // the cover.
    layout->addStretch(1);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    m_title->setFont(AppStyles::bodyText().merged({15, 700, AppColors::white}).font());
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_title->setPalette(palette);
    m_title->setText(displayedTitle());
    m_title->setToolTip(QString());
    // Tab reaches the grid's current tile only (DocumentGrid), never its button.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(displayedTitle());
    layout->addWidget(m_title);
    m_bottom = new QVBoxLayout;
    m_bottom->setSpacing(4);
    layout->addLayout(m_bottom);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    // The range is per mille, matching the scale that setProgress computes.
    m_progress->setRange(0, 1000);
    m_progress->hide();
    layout->addWidget(m_progress);
    loadCover();
}

QString DocumentTile::displayedTitle() const {
    return DocumentList::displayTitle(m_document);
}

void DocumentTile::setAction(Action action, bool downloading, std::function<void()> onPress) {
    m_action = action;
    // A button is rebuilt only when the kind of action changes, or when none exists yet. Open gets
    // a PrimaryButton, and Update and Download get a SecondaryButton.
    if (!m_actionShown || *m_actionShown != action || !m_button) {
        delete m_button;
        const QString label = action == Action::Open     ? QStringLiteral("Open")
                              : action == Action::Update ? QStringLiteral("Update")
                                                         : QStringLiteral("Download");
        if (action == Action::Open)
            m_button = new PrimaryButton({.label = label});
        else
            m_button = new SecondaryButton({.label = label});
        m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_button->setFocusPolicy(Qt::NoFocus);
        setAccessibleDescription(label);
        m_bottom->addWidget(m_button);
        m_actionShown = action;
        // The new button has drawn no download state yet, so the check below must run for it.
        m_downloadingShown.reset();
    }
    m_button->setAction(std::move(onPress));
    // Each list load passes every tile through here: only a change is drawn.
    if (action != Action::Open && m_downloadingShown != downloading) {
        m_button->setIcon(downloading ? QIcon()
                                      : AppIcons::icon(QStringLiteral("download"), AppColors::white));
        m_button->setButtonEnabled(!downloading);
        m_button->setLoading(downloading);
        m_downloadingShown = downloading;
    }
}

void DocumentTile::setProgress(qint64 received, qint64 total) {
    // An unknown or zero total hides the bar instead of dividing by zero.
    if (total <= 0) {
        m_progress->hide();
        return;
    }
    // The value is capped at 1000 in case received runs past total. For example, 512 of 2048 bytes
    // gives 250.
    m_progress->setValue(static_cast<int>(std::min<qint64>(1000, received * 1000 / total)));
    m_progress->show();
}

void DocumentTile::setDocument(const Document& document) {
    // Both comparisons are made before m_document is replaced, since they read the old record.
    const bool newTitle = document.title != m_document.title;
    const bool newCover = document.image_url != m_document.image_url;
    m_document = document;
    if (newTitle) {
        elideTitle();
        setAccessibleName(displayedTitle());
    }
    if (newCover) {
        // On a new address the old image and its hash are cleared. This keeps the old cover from
        // staying on screen and lets the new bytes be decoded even if they hash the same.
        m_image = QImage();
        m_coverKey = 0;
        setCover(Cover::None);
    }
    // Runs even when the address is unchanged, so the cover is asked for again.
    loadCover();
}

QRect DocumentTile::spinnerRect() const {
    // The spinner is centred across and placed a third of the way down. For a 200x300 tile this
    // gives (88, 92, 24, 24).
    return {(width() - spinnerDiameter) / 2, (height() - spinnerDiameter) / 3, spinnerDiameter,
            spinnerDiameter};
}

void DocumentTile::setCover(Cover cover) {
    m_cover = cover;
    update();
}

void DocumentTile::loadCover() {
    // The counter goes up before any early return. Any fetch still in flight is then dropped in
    // showCover, even when this document has no cover.
    const int request = ++m_coverRequest;
    if (m_document.image_url.isEmpty()) {
        setCover(Cover::None);
        return;
    }
    // Only the web is asked: file:, qrc:, data: and the like show the broken cover.
    const std::optional<QUrl> url = CoverLoader::fetchableAddress(m_document.image_url);
    if (!url) {
        setCover(Cover::Broken);
        return;
    }
    // A cover already shown stays while it is checked again.
    if (m_cover != Cover::Loaded)
        setCover(Cover::Loading);
    // The loader's callback may come after the tile is deleted; the guard makes it do nothing
    // then.
    QPointer<DocumentTile> self(this);
    CoverLoader::instance()->fetch(*url, this, [self, request](std::optional<QByteArray> bytes) {
        if (self)
            self->showCover(std::move(bytes), request);
    });
}

void DocumentTile::showCover(std::optional<QByteArray> bytes, int request) {
    if (request != m_coverRequest)
        return; // a later request is under way
    if (!bytes) {
        m_image = QImage();
        m_coverKey = 0;
        setCover(Cover::Broken);
        return;
    }
    const size_t key = qHash(*bytes, 1);
    if (m_cover == Cover::Loaded && key == m_coverKey)
        return; // the same cover again: nothing to decode
    // The watcher dies with the tile: a decode that ends after it changes nothing.
    auto* decoding = new QFutureWatcher<QImage>(this);
    // The request number is checked again when decoding ends, because setDocument may have started
    // a newer request while the decode ran.
    connect(decoding, &QFutureWatcher<QImage>::finished, this, [this, decoding, request, key] {
        decoding->deleteLater();
        if (request != m_coverRequest)
            return;
        QImage image = decoding->result();
        if (image.isNull()) {
            m_image = QImage();
            m_coverKey = 0;
            setCover(Cover::Broken);
        } else {
            m_image = std::move(image);
            m_coverKey = key;
            setCover(Cover::Loaded);
        }
    });
    decoding->setFuture(QtConcurrent::run(CoverImage::threads(), CoverImage::decode, *bytes));
}

void DocumentTile::elideTitle() {
    // Before the first layout the label is 0 wide, so the tile's width less its 12 + 12 margins is
    // used.
    const int width = m_title->width() > 0 ? m_title->width() : this->width() - 24;
    m_title->setText(elided(displayedTitle(), m_title->font(), width, 2));
}

void DocumentTile::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The elided text depends on width, so it is worked out again on every resize.
    elideTitle();
}

void DocumentTile::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space) {
        QWidget::keyPressEvent(event); // the arrows go on to the grid
        return;
    }
    // Auto-repeat is ignored so that holding the key does not press the button again and again.
    // The event is accepted either way, so these keys never reach the parent.
    if (!event->isAutoRepeat() && m_button && m_button->isClickable())
        m_button->click();
    event->accept();
}

void DocumentTile::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Mouse clicks focus the tile without drawing the ring; only other reasons, such as Tab or
    // arrows, draw it.
    m_focusShown = event->reason() != Qt::MouseFocusReason;
    if (auto* grid = qobject_cast<DocumentGrid*>(parentWidget()))
        grid->setCurrentTile(this);
    update();
}

void DocumentTile::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    m_focusShown = false;
    update();
}

void DocumentTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), tileRadius, tileRadius);
    // Clipping to the rounded card gives the cover and the shade the card's corners.
    painter.setClipPath(card);
    painter.fillRect(rect(), coverGrey);
    if (m_cover == Cover::Loaded) {
        // Scaled down to fit when larger than the card, never up; centred.
        QSizeF size = m_image.deviceIndependentSize();
        if (size.width() > width() || size.height() > height())
            size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        painter.drawImage(target, m_image, QRectF(m_image.rect()));
    } else if (m_cover == Cover::Broken || m_cover == Cover::None) {
        const QString icon =
            m_cover == Cover::Broken ? QStringLiteral("broken_image") : QStringLiteral("menu_book");
        // The icon is a quarter of the shorter side, but at least 24 pixels. For example, a
        // 200x300 tile gets a 50-pixel icon.
        const int side = std::max(24, std::min(width(), height()) / 4);
        painter.drawPixmap(QRect((width() - side) / 2, (height() - side) / 3, side, side),
                           AppIcons::pixmap(icon, iconGrey, side, devicePixelRatioF()));
    }
    QLinearGradient shade(0, 0, 0, height());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    // The bottom of the card is darkened to alpha 178 so the white title stays readable over any
    // cover.
    shade.setColorAt(1, QColor(0, 0, 0, 178));
    painter.fillRect(rect(), shade);
    if (m_focusShown && hasFocus()) {
        painter.setClipping(false);
        painter.setPen(QPen(AppColors::navy, focusRingWidth));
        painter.setBrush(Qt::NoBrush);
        // The ring is inset by half its pen width so that the whole stroke lies inside the tile
        // after clipping is turned off.
        const qreal inset = focusRingWidth / 2;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), tileRadius,
                                tileRadius);
    }
    if (m_cover == Cover::Loading) {
        // Turned by the grid's one timer while the tile is in view.
        auto* grid = qobject_cast<DocumentGrid*>(parentWidget());
        // Outside a DocumentGrid the spinner stays still at angle 0.
        const qreal angle = grid ? grid->spinnerAngle() : 0;
        if (grid)
            grid->keepSpinning();
        painter.setClipping(false);
        painter.setPen(QPen(AppColors::navy, spinnerStroke, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        const qreal inset = spinnerStroke / 2 + 1;
        // Qt arcs are measured in sixteenths of a degree, and the span of 270 degrees leaves a
        // gap. The start is negative, so the arc turns clockwise as the angle grows.
        painter.drawArc(QRectF(spinnerRect()).adjusted(inset, inset, -inset, -inset), int(-angle * 16),
                        270 * 16);
    }
}
