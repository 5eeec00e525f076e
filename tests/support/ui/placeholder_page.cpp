/*
 * Lays out a centred title, one "key: value" line per argument in the map's key order, a Back
 * button that pops the enclosing navigator, and the footer. showEvent hides Back when there is no
 * navigator or nothing to pop.
 */
#include "placeholder_page.h"

#include "components/app_footer.h"
#include "components/app_styles.h"
#include "components/app_text.h"
#include "components/secondary_button.h"
#include "navigation/navigator.h"

#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(const QString& name, const QMap<QString, QString>& arguments,
                                 QWidget* parent)
    : QWidget(parent), m_name(name), m_arguments(arguments) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    auto* title = new AppText(name, AppStyles::h1(), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    for (auto it = arguments.cbegin(); it != arguments.cend(); ++it) {
        auto* line = AppText::body(it.key() + QStringLiteral(": ") + it.value(), {}, this);
        line->setAlignment(Qt::AlignCenter);
        layout->addWidget(line);
    }
    // The navigator is looked up at click time, so a click does nothing while the page sits in no
    // navigator.
    m_back = new SecondaryButton({.label = QStringLiteral("Back"), .action = [this] {
                                      if (Navigator* navigator = Navigator::of(this))
                                          navigator->pop();
                                  }});
    layout->addSpacing(24);
    layout->addWidget(m_back, 0, Qt::AlignCenter);
    layout->addStretch(1);
    layout->addWidget(new AppFooter(this));
}

void PlaceholderPage::showEvent(QShowEvent* event) {
    // Back only where there is somewhere to go back to.
    const Navigator* navigator = Navigator::of(this);
    // Decided on each show, so the button follows the navigator's stack as it is when the page
    // appears.
    m_back->setVisible(navigator && navigator->canPop());
    QWidget::showEvent(event);
}
