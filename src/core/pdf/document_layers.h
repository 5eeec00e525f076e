#pragma once

#include "layer_choice.h"

#include <QList>
#include <QString>

#include <qpdf/QPDF.hh>

// One optional-content group of a document.
struct Layer {
    QString name;
    bool defaultOn = true;  // in the default configuration
    bool locked = false;    // the default configuration says it cannot be changed
    QList<int> radioGroups; // indexes into DocumentLayers::radioGroups
};

// One row of the layer tree: a layer, or a heading that only groups others.
struct LayerOrderEntry {
    QString label;  // the layer's name or the heading's text
    int layer = -1; // index into DocumentLayers::layers; -1 for a heading
    QList<LayerOrderEntry> children;
};

// The layers of a document as its default configuration presents them.
struct DocumentLayers {
    QList<Layer> layers;           // in the order of the document's list of groups
    QList<LayerOrderEntry> order;  // the tree a layer panel shows
    QList<QList<int>> radioGroups; // at most one layer of each is on

    bool isEmpty() const { return layers.isEmpty(); }
    // The layers on by default.
    LayerChoice defaultChoice() const;
    // Every layer on.
    LayerChoice allOn() const;
    // Names of the choice that no layer of the document has.
    QStringList unknownNames(const LayerChoice& choice) const;
    // Turns `name` on or off in `choice` as a layer panel would: turning on a
    // layer of a radio group turns the other layers of that group off.
    void toggle(LayerChoice& choice, const QString& name, bool shown) const;
};

// Reads the document's layers; empty when it has none. Throws PdfError on a damaged file.
DocumentLayers readDocumentLayers(QPDF& pdf);
