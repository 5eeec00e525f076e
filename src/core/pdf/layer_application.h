#pragma once

#include "layer_choice.h"

#include <QByteArray>
#include <QString>

#include <optional>

#include <qpdf/QPDF.hh>

namespace PdfEngine {

// Makes `pdf` show and print exactly the layers of `choice`, the same in every
// renderer: the default configuration turns the chosen layers on and every
// other layer off (its tree and radio groups kept; other configurations,
// automatic states and the layers' own usage states removed), and the content
// of the layers that are off is taken out of every page and every form
// XObject and tiling pattern they use; annotations on those layers are
// dropped. Page geometry stays as it was. Does nothing to a document without
// layers. Each content stream is filtered as it is decompressed; one larger
// than 64 MB decompressed, or rewritten streams holding more than 256 MB,
// are refused. Throws PdfError when the document cannot be processed.
void applyLayerChoice(QPDF& pdf, const LayerChoice& choice);

// The same on a whole document in memory; returns the new document's bytes.
QByteArray applyLayerChoice(const QByteArray& pdf, const LayerChoice& choice);

// Rewrites the PDF file at `path` (through a temporary file renamed into place).
void applyLayerChoiceToFile(const QString& path, const LayerChoice& choice);

// The document of the file at `path` with `choice` applied, as bytes: what the
// viewer shows for a choice of layers.
QByteArray buildDocumentWithLayers(const QString& path, const LayerChoice& choice);

// The layers a job of the document carries: the choice made, or, when none
// was, the document's default configuration, so that a job shows what the
// viewer shows whatever each printer's renderer makes of the configuration.
// Nothing for a document without layers.
std::optional<LayerChoice> layersToApply(QPDF& pdf, const std::optional<LayerChoice>& chosen);
std::optional<LayerChoice> layersToPrint(const QString& path, const std::optional<LayerChoice>& chosen);

// Applies layersToPrint() to the file at `path` in place; returns the choice
// applied, nothing (and the file untouched) for a document without layers.
std::optional<LayerChoice> applyLayerChoiceToFile(const QString& path,
                                                  const std::optional<LayerChoice>& chosen);

// Writes the document of the file at `path` with layersToPrint() applied to a
// new temporary file, never whole in memory, and returns its path; the caller
// removes it. A document without layers is copied as it is.
QString writeDocumentWithLayers(const QString& path, const std::optional<LayerChoice>& chosen);

} // namespace PdfEngine
