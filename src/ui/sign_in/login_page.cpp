/*
 * Builds the sign-in form inside a scroll area, with an e-mail field, a password field, a Login
 * button, a Reset Password label reachable by keyboard, and a footer. Login, or the submitted
 * signal of either field, goes through startSubmit, which refuses while a sign-in is running and
 * otherwise starts the _submit coroutine. _submit checks the address, sets the loading state,
 * awaits SignIn::signIn, and then either replaces the route with the document list or shows the
 * failure in a dialog and clears loading. The Reset Password label has no handling of its own: the
 * page's event filter turns its hover, focus, left-button release and Enter or Space keys into
 * underlining and a browser launch.
 */
#include "login_page.h"

#include "components/app_dialog.h"
#include "components/app_footer.h"
#include "components/app_logo.h"
#include "components/app_styles.h"
#include "components/app_text_field.h"
#include "components/app_theme.h"
#include "components/primary_button.h"
#include "components/url_launcher.h"
#include "navigation/navigator.h"
#include "services/service_config.h"
#include "services/sign_in.h"
#include "utils/app_error.h"
#include "utils/diagnostics.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QIcon fieldIcon(const QString& path) {
    return QIcon(path);
}

} // namespace

// The widgets are created without parents; each is reparented to the page's tree when a layout
// below takes it.
LoginPage::LoginPage(QWidget* parent)
    : QWidget(parent), m_email(new AppTextField(QStringLiteral("EMAIL"))),
      m_password(new AppTextField(QStringLiteral("PASSWORD"))),
      m_login(new PrimaryButton({.label = QStringLiteral("Login"),
                                 .action = [this] { startSubmit(); },
                                 .enabled = true,
                                 .disabledFillColor = AppColors::navy})),
      m_reset(new QLabel(QStringLiteral("Reset Password"))) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Centred, and scrollable when the window is small.
    auto* scroll = new QScrollArea(this);
    // Resizable, so the content widget takes the area's size and the two stretches in the column
    // can share any spare height.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus); // Tab goes from control to control, not to the area
    auto* content = new QWidget;
    scroll->setWidget(content);
    AppTheme::makeTransparent(scroll);
    outer->addWidget(scroll, 1);

    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    // This stretch and the one after the form split the spare height equally, which centres the
    // logo and form; when the window is shorter than the content, the area scrolls instead.
    column->addStretch(1);

    auto* logo = new QLabel;
    logo->setPixmap(AppLogo::fittedIn(QSize(328, 188)));
    // Fixed to the same box the pixmap was fitted into, so the column never stretches or squeezes
    // the logo.
    logo->setFixedSize(328, 188);
    logo->setAlignment(Qt::AlignCenter);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    auto* form = new QWidget;
    // The form and the button inside it stay between 280 and 350 px wide, however wide the window
    // is.
    form->setMaximumWidth(350);
    form->setMinimumWidth(280);
    auto* fields = new QVBoxLayout(form);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(16);
    m_email->setPrefixIcon(fieldIcon(QStringLiteral(":/assets/images/user.png")));
    m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_password->setPrefixIcon(fieldIcon(QStringLiteral(":/assets/images/lock.png")));
    m_password->setPassword(true);
    fields->addWidget(m_email);
    fields->addWidget(m_password);
    fields->addSpacing(8);
    fields->addWidget(m_login);
    fields->addSpacing(4);

    // The label's text is never read as rich text.
    m_reset->setTextFormat(Qt::PlainText);
    m_reset->setFont(AppStyles::bodyText().merged({16, 500, AppColors::navy}).font());
    // The colour goes through the palette as well as the font's style, so the label's text is
    // drawn in navy.
    QPalette palette = m_reset->palette();
    palette.setColor(QPalette::WindowText, AppColors::navy);
    m_reset->setPalette(palette);
    m_reset->setCursor(Qt::PointingHandCursor);
    // Reached by Tab (a click does not move the focus) and pressed with Enter or Space.
    m_reset->setFocusPolicy(Qt::TabFocus);
    // The accessible name is the visible text, "Reset Password".
    m_reset->setAccessibleName(m_reset->text());
    m_reset->setAccessibleDescription(QStringLiteral("Opens the shop's lost-password page in the browser"));
    // Every event of the label passes through LoginPage::eventFilter before the label sees it.
    m_reset->installEventFilter(this);
    fields->addWidget(m_reset, 0, Qt::AlignHCenter);
    column->addWidget(form, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // Made after the form: its link follows Reset Password in the Tab chain.
    outer->addWidget(new AppFooter(this));

    // The fields' submitted signals start the same sign-in as the button; startSubmit's loading
    // check keeps a repeat from starting a second one.
    connect(m_email, &AppTextField::submitted, this, &LoginPage::startSubmit);
    connect(m_password, &AppTextField::submitted, this, &LoginPage::startSubmit);
    // Focus given to the page goes to the e-mail field.
    setFocusProxy(m_email);
}

bool LoginPage::isValidEmail(const QString& text) {
    return SignIn::isValidEmail(text);
}

QString LoginPage::_getOrCreateDeviceId() {
    return SignIn::getOrCreateDeviceId();
}

// Keeps the page's flag and the button's loading look in step; startSubmit reads the flag.
void LoginPage::setLoading(bool value) {
    loading = value;
    m_login->setLoading(value);
}

// QCoro tasks start at once, so this runs _submit up to its first co_await; the returned task is
// not kept.
void LoginPage::startSubmit() {
    if (loading)
        return; // one sign-in at a time
    _submit();
}

// A bad address returns before loading is set, so the button never shows loading for it and the
// user can correct the address and submit again.
QCoro::Task<> LoginPage::_submit() {
    const QString email = m_email->text().trimmed();
    const QString password = m_password->text().trimmed();
    if (const std::optional<QString> problem = SignIn::emailProblem(email)) {
        _showError(*problem);
        co_return;
    }
    // The page can be destroyed while signIn is pending; the guard becomes null then, and nothing
    // of the page is touched after the await.
    QPointer<LoginPage> self(this);
    setLoading(true);
    const std::optional<QString> failure = co_await SignIn::signIn(email, password);
    if (!self)
        co_return;
    // An empty optional means the sign-in succeeded.
    if (!failure) {
        // On success the page is replaced and loading stays set, so no second submit can start;
        // without a navigator it falls through and loading is cleared.
        if (Navigator* navigator = Navigator::of(this)) {
            navigator->pushReplacementNamed(QStringLiteral("/documentList"));
            co_return;
        }
    } else {
        _showError(*failure);
    }
    setLoading(false);
}

void LoginPage::_showError(const QString& message) {
    // One OK action with an empty handler.
    AppDialog::open(this, QStringLiteral("Error"), message, {{QStringLiteral("OK"), {}}}, true);
}

void LoginPage::_resetPassword() {
    try {
        // An AppError from the launch goes to the diagnostics log and not out of the event filter;
        // exceptions of any other type still propagate.
        UrlLauncher::launch(ServiceConfig::websiteOrigin() + lostPasswordPath);
    } catch (const AppError& error) {
        Diagnostics::write(error.message());
    }
}

bool LoginPage::eventFilter(QObject* watched, QEvent* event) {
    // Events for any other watched object go straight to the default handling.
    if (watched == m_reset) {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::Leave:
            // Enter sets the hover flag and Leave clears it.
            linkHovering = event->type() == QEvent::Enter;
            underlineLink();
            break;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            underlineLink(); // the keyboard's focus shows as the hover does
            break;
        case QEvent::MouseButtonRelease:
            // Only a left-button release opens the page; the event is not consumed and still
            // reaches the label.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                _resetPassword();
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                _resetPassword();
                // Consumed so the label does not handle the key too; any other key goes on to the
                // default.
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The underline shows while the mouse is over the label or it has focus, so a focused label stays
// underlined after the mouse leaves.
void LoginPage::underlineLink() {
    QFont font = m_reset->font();
    font.setUnderline(linkHovering || m_reset->hasFocus());
    m_reset->setFont(font);
}
