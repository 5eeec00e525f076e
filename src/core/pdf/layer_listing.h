#pragma once

#include "document_layers.h"

#include <QString>

// The document's layers as `tavrel-pdf layers` prints them, one line each in
// the document's order: name, default on or off, locked, radio group
// ("Size M: off, group 1"). "No layers" for a document without any.
QString formatLayerList(const DocumentLayers& layers);

// The choice that a "--layers" option names ("Name A,Name B"), checked against
// the document's layers. Throws PdfError naming every unknown layer and the
// document's layers, or saying that the document has none.
LayerChoice layerChoiceFor(const QString& commaSeparated, const DocumentLayers& layers);
