#pragma once

#include "pdf/document_layers.h"

#include <QWidget>

class QAbstractButton;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The viewer's layer list: the document's layer tree, a check box per layer
// (radio buttons for the layers of a radio group, of which at most one is on),
// locked layers shown but not changeable, and "Show all" and "Default".
class LayerPanel : public QWidget {
    Q_OBJECT
public:
    explicit LayerPanel(QWidget* parent = nullptr);

    void setLayers(const DocumentLayers& layers);
    const DocumentLayers& layers() const { return m_layers; }
    // Shows the choice without announcing it.
    void setChoice(const LayerChoice& choice);
    const LayerChoice& choice() const { return m_choice; }

    QTreeWidget* tree() const { return m_tree; }
    QPushButton* showAllButton() const { return m_showAll; }
    QPushButton* defaultButton() const { return m_default; }
    // The check box or radio button of the layer's first row; null when it has none.
    QAbstractButton* buttonFor(const QString& name) const;

Q_SIGNALS:
    // The user changed which layers are on.
    void choiceChanged(const LayerChoice& choice);

private:
    void addEntries(const QList<LayerOrderEntry>& entries, QTreeWidgetItem* parent);
    void userSet(const QString& name, bool shown);
    void choose(const LayerChoice& choice);
    void refresh();

    DocumentLayers m_layers;
    LayerChoice m_choice;
    QTreeWidget* m_tree;
    QPushButton* m_showAll;
    QPushButton* m_default;
    QList<QPair<int, QAbstractButton*>> m_buttons; // layer index, its control
};
