#pragma once

#include "pdf/layer_choice.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <QTextStream>

#include <optional>

// `tavrel-pdf layers FILE` and the "--layers" option that crop, place, pages
// and print take.
namespace LayersCommand {

// The line for the tool's overview.
inline constexpr const char* overviewLine =
    "  layers FILE                     the layers: name, on or off by default, locked,\n"
    "                                  radio group; crop, place, pages and print take\n"
    "                                  --layers \"Name A,Name B\" (those on, the rest off)\n";

// Lists the layers of FILE. Returns 0 done, 1 failed (not a PDF), 2 bad usage.
int run(const QStringList& arguments, QTextStream& out, QTextStream& err);

// --layers "Name A,Name B".
QCommandLineOption option();

// The choice that --layers names, checked against the layers of `file`; none
// when the option is not given. Throws PdfError for a name the file lacks.
std::optional<LayerChoice> chosenLayers(const QCommandLineParser& parser, const QString& file);

// Applies the choice to a PDF just written (nothing without a choice).
void applyToOutput(const std::optional<LayerChoice>& choice, const QString& output);

} // namespace LayersCommand
