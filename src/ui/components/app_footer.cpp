/*
 * Builds a footer row of three plain-text labels spaced by stretches and turns two of them into
 * controls through one event filter. The help label reacts to hover, focus, a left click and
 * Enter, Return or Space, and the last two open the support page. A double click on the version
 * label opens a dialog with the stored device identifier. The version and the identifier are read
 * by zero-delay timers after construction, and each then calls redraw, which also keeps the help
 * label's underline in step with hover and focus.
 */
#include "app_footer.h"

#include "app_dialog.h"
#include "app_styles.h"
#include "services/service_config.h"
#include "services/settings_store.h"
#include "url_launcher.h"
#include "utils/app_error.h"
#include "utils/app_info.h"
#include "utils/diagnostics.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

namespace {

// Plain text format keeps any markup in the text from being rendered. The colour goes into the
// palette's WindowText, falling back to darkText when the style sets none.
QLabel* makeLabel(QWidget* parent, const TextStyle& style) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(style.font());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.colorOr(AppColors::darkText));
    label->setPalette(palette);
    return label;
}

const TextStyle noticeStyle{13, 500, AppColors::lightText};
const TextStyle helpStyle{16, 500, AppColors::darkText};

} // namespace

AppFooter::AppFooter(QWidget* parent)
    : QWidget(parent), m_notice(makeLabel(this, noticeStyle)), m_help(makeLabel(this, helpStyle)),
      m_versionLabel(makeLabel(this, noticeStyle)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(25, 8, 25, 8);
    layout->addWidget(m_notice);
    layout->addStretch(1);
    layout->addWidget(m_help);
    layout->addStretch(1);
    layout->addWidget(m_versionLabel);
    m_notice->setText(copyrightNotice);
    m_help->setText(QStringLiteral("Help & FAQs"));
    m_help->setCursor(Qt::PointingHandCursor);
    m_help->setAttribute(Qt::WA_Hover);
    // A link reached by Tab like a button; Enter or Space opens it.
    m_help->setFocusPolicy(Qt::TabFocus);
    m_help->setAccessibleName(m_help->text());
    m_help->setAccessibleDescription(QStringLiteral("Opens the shop's help page in the browser"));
    m_help->installEventFilter(this);
    m_versionLabel->installEventFilter(this);
    // Until the loads run, the version label reads "Version: " with nothing after it.
    redraw();
    // Both loads start with the footer and finish after it is drawn once.
    QTimer::singleShot(0, this, &AppFooter::_loadVersion);
    // A zero delay runs each load from the event loop after the constructor has returned.
    QTimer::singleShot(0, this, &AppFooter::_loadDeviceId);
}

void AppFooter::_loadVersion() {
    _version = AppInfo::version();
    redraw();
}

void AppFooter::_loadDeviceId() {
    // A missing stored value shows as "N/A" instead of an empty identifier.
    _deviceId = SettingsStore::string(QString::fromLatin1(SettingsStore::deviceIdKey))
                    .value_or(QStringLiteral("N/A"));
    redraw();
}

void AppFooter::_showDeviceIdDialog() {
    // One OK action with no callback, whose closesDialog stays at its default of true.
    AppDialog::open(this, QStringLiteral("Device ID"), QStringLiteral("deviceId: ") + _deviceId,
                    {{QStringLiteral("OK"), {}}});
}

void AppFooter::_goToFAQ() {
    UrlLauncher::launch(ServiceConfig::websiteOrigin() + supportPath);
}

void AppFooter::openHelp() {
    // Only AppError is caught here; any other exception from the launch passes on to the caller.
    try {
        _goToFAQ();
    } catch (const AppError& error) {
        Diagnostics::write(error.message());
    }
}

void AppFooter::redraw() {
    QFont font = m_help->font();
    // The keyboard's focus shows as the hover does.
    font.setUnderline(_isHovering || m_help->hasFocus());
    m_help->setFont(font);
    m_versionLabel->setText(QStringLiteral("Version: ") + _version);
}

bool AppFooter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_help) {
        switch (event->type()) {
        case QEvent::Enter:
            _isHovering = true;
            redraw();
            break;
        case QEvent::Leave:
            _isHovering = false;
            redraw();
            break;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            redraw();
            break;
        case QEvent::MouseButtonRelease:
            // The release is not consumed, so the label still receives it; only the left button
            // opens the page.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                openHelp();
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // These three keys are consumed so they go no further; any other key falls through to
            // the default handling.
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                openHelp();
                return true;
            }
            break;
        }
        default:
            break;
        }
    } else if (watched == m_versionLabel && event->type() == QEvent::MouseButtonDblClick) {
        _showDeviceIdDialog();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
