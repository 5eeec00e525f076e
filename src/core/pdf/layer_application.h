#pragma once

#include "layer_choice.h"

#include <QByteArray>
#include <QString>

#include <qpdf/QPDF.hh>

namespace PdfEngine {

// Makes `pdf` show and print exactly the layers of `choice`, the same in every
// renderer: the default configuration turns the chosen layers on and every
// other layer off (its tree and radio groups kept; other configurations,
// automatic states and the layers' own usage states removed), and the content
// of the layers that are off is taken out of every page and every form
// XObject and tiling pattern they use; annotations on those layers are
// dropped. Page geometry stays as it was. Does nothing to a document without
// layers. Throws PdfError when the document cannot be processed.
void applyLayerChoice(QPDF& pdf, const LayerChoice& choice);

// The same on a whole document in memory; returns the new document's bytes.
QByteArray applyLayerChoice(const QByteArray& pdf, const LayerChoice& choice);

// Rewrites the PDF file at `path` (through a temporary file renamed into place).
void applyLayerChoiceToFile(const QString& path, const LayerChoice& choice);

// The document of the file at `path` with `choice` applied, as bytes: what the
// viewer shows for a choice of layers.
QByteArray buildDocumentWithLayers(const QString& path, const LayerChoice& choice);

} // namespace PdfEngine
