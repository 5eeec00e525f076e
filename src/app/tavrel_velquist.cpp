/*
 * Builds the root window: a margin-free layout holding one Navigator that fills it and gets the
 * route table by name. The window registers itself as rootNavigationKey, so locale and sign-in
 * requests reach its navigator.
 */
#include "tavrel_velquist.h"

#include "library/document_list_page.h"
#include "sign_in/login_page.h"
#include "sign_in/splash_screen.h"
#include "viewer/pdf_preview_page.h"

#include <QVBoxLayout>

namespace {
const QString startRoute = QStringLiteral("/");
const QString signInRoute = QStringLiteral("/login");
} // namespace

TavrelVelquist::TavrelVelquist(QWidget* parent) : QWidget(parent), m_navigator(new Navigator(this)) {
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_navigator);
    m_navigator->setRoutes(routes());
    rootNavigationKey = this;
}

TavrelVelquist::~TavrelVelquist() {
    // Clears the global only while it still points here, so a root registered later keeps its
    // place.
    if (rootNavigationKey == this)
        rootNavigationKey = nullptr;
}

// Each factory builds a fresh screen on every visit; only /pdf uses the route arguments.
QHash<QString, ScreenFactory> TavrelVelquist::routes() {
    return {
        {startRoute, [](const RouteArguments&) { return new SplashScreen; }},
        {signInRoute, [](const RouteArguments&) { return new LoginPage; }},
        {QStringLiteral("/documentList"), [](const RouteArguments&) { return new DocumentListPage; }},
        {QStringLiteral("/pdf"),
         [](const RouteArguments& arguments) { return new PdfPreviewPage(arguments); }},
    };
}

void TavrelVelquist::start() {
    m_navigator->pushNamed(startRoute);
}

std::optional<QLocale> TavrelVelquist::currentLocale() const {
    return m_navigator->currentLocale();
}

void TavrelVelquist::showSignIn() {
    m_navigator->replaceAllWith(signInRoute);
}
