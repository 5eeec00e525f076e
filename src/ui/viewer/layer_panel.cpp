/*
 * Builds the layer list as a tree of check boxes and radio buttons from a DocumentLayers order,
 * keeping the current LayerChoice in m_choice. A user toggle goes through userSet, which lets
 * DocumentLayers::toggle work out the next choice, and then choose, which stores it, re-checks
 * every control and emits choiceChanged only when the choice differs. refresh sets the controls
 * with their signals blocked, so updates made by the panel never come back through userSet.
 * m_buttons pairs each control with its layer index and is rebuilt by setLayers.
 */
#include "layer_panel.h"

#include "components/app_styles.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

LayerPanel::LayerPanel(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_tree = new QTreeWidget(this);
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setIndentation(14);
    m_tree->setSelectionMode(QAbstractItemView::NoSelection);
    m_tree->setFocusPolicy(Qt::NoFocus);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setAccessibleName(QStringLiteral("Layers"));
    layout->addWidget(m_tree, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    m_showAll = new QPushButton(QStringLiteral("Show all"), this);
    m_default = new QPushButton(QStringLiteral("Default"), this);
    for (QPushButton* button : {m_showAll, m_default}) {
        button->setFont(AppStyles::bodyText().font());
        button->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(button, 1);
    }
    layout->addLayout(buttons);

    connect(m_showAll, &QPushButton::clicked, this, [this] {
        // Every layer on, except that locked layers keep their state.
        LayerChoice all = m_layers.allOn();
        for (const Layer& layer : m_layers.layers)
            if (layer.locked)
                all.setOn(layer.name, m_choice.isOn(layer.name));
        choose(all);
    });
    connect(m_default, &QPushButton::clicked, this, [this] { choose(m_layers.defaultChoice()); });
}

void LayerPanel::setLayers(const DocumentLayers& layers) {
    m_layers = layers;
    // The choice resets to the document's default without emitting choiceChanged.
    m_choice = layers.defaultChoice();
    m_buttons.clear();
    m_tree->clear();
    addEntries(layers.order, nullptr);
    m_tree->expandAll();
    refresh();
}

void LayerPanel::addEntries(const QList<LayerOrderEntry>& entries, QTreeWidgetItem* parent) {
    for (const LayerOrderEntry& entry : entries) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
        // A negative layer index marks a heading: demi-bold text with no control, though its
        // children are still added under it.
        if (entry.layer < 0) {
            item->setText(0, entry.label);
            QFont font = AppStyles::bodyText().font();
            font.setWeight(QFont::DemiBold);
            item->setFont(0, font);
        } else {
            const Layer& layer = m_layers.layers[entry.layer];
            QAbstractButton* button = layer.radioGroups.isEmpty()
                                          ? static_cast<QAbstractButton*>(new QCheckBox(layer.name))
                                          : static_cast<QAbstractButton*>(new QRadioButton(layer.name));
            // The panel keeps the groups' rule itself, so a radio button can also be turned off.
            button->setAutoExclusive(false);
            button->setCheckable(true);
            button->setFont(AppStyles::bodyText().font());
            // Locked layers are shown but disabled.
            button->setEnabled(!layer.locked);
            if (layer.locked)
                button->setToolTip(QStringLiteral("Locked"));
            const QString name = layer.name;
            // Each control reports its layer by name; a layer listed on several rows gets one
            // control per row, and buttonFor finds the first in tree order.
            connect(button, &QAbstractButton::toggled, this, [this, name](bool on) { userSet(name, on); });
            m_tree->setItemWidget(item, 0, button);
            m_buttons.append({entry.layer, button});
        }
        // Children go under this row, whether it is a heading or a layer.
        addEntries(entry.children, item);
    }
}

QAbstractButton* LayerPanel::buttonFor(const QString& name) const {
    for (const auto& [layer, button] : m_buttons)
        if (m_layers.layers[layer].name == name)
            return button;
    return nullptr;
}

void LayerPanel::setChoice(const LayerChoice& choice) {
    m_choice = choice;
    refresh();
}

void LayerPanel::userSet(const QString& name, bool shown) {
    // A toggle that already matches the choice is ignored.
    if (m_choice.isOn(name) == shown)
        return;
    LayerChoice next = m_choice;
    m_layers.toggle(next, name, shown);
    choose(next);
}

void LayerPanel::choose(const LayerChoice& choice) {
    // Compared before storing; refresh runs either way, so every control returns to the stored
    // choice even when nothing changed.
    const bool changed = !(choice == m_choice);
    m_choice = choice;
    refresh();
    if (changed)
        Q_EMIT choiceChanged(m_choice);
}

void LayerPanel::refresh() {
    for (const auto& [layer, button] : m_buttons) {
        const QSignalBlocker quiet(button);
        button->setChecked(m_choice.isOn(m_layers.layers[layer].name));
    }
}
