#pragma once

#include "pdf/layer_choice.h"
#include "pdf/tile_layout.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <optional>

// Printing on several sheets from the command line: `tavrel-pdf tiles` and the
// tile options of `tavrel-pdf print --tiles`.
namespace TilesCommand {

// tavrel-pdf tiles FILE --page N [--width IN --height IN] --paper NAME
// [--printer NAME] [tile options] -o OUT: a page area at true size across
// several sheets. Handles its own errors: returns 0 done, 1 failed, 2 usage
// error (messages go to `err`).
int run(const QStringList& arguments, QTextStream& out, QTextStream& err);

// --tiles, --overlap MM, --no-marks, --no-labels, --skip-empty, --map,
// --orientation auto|portrait|landscape.
void addTileOptions(QCommandLineParser& parser);
// Whether print was asked for --tiles.
bool tilesRequested(const QCommandLineParser& parser);
// The settings those options give; throws CommandLine::UsageError. `landscape` is the
// print command's --landscape, which stands for --orientation landscape.
Tiling::TileSettings parseTileOptions(const QCommandLineParser& parser, bool landscape = false);

// The tiled print of `tavrel-pdf print FILE --tiles ...`, whose parser already
// holds --page, --width, --height, --landscape and the tile options and whose
// paper, printer and copies the print command has checked. Prints the job id.
// With `layers` the sheets show those layers only; `useCalibration` false
// sends them without the printer's stored correction.
int printTiles(const QCommandLineParser& parser, const QString& file, const QString& printer,
               const QString& paper, int copies, QTextStream& out, QTextStream& err,
               bool useCalibration = true, const std::optional<LayerChoice>& layers = std::nullopt);

} // namespace TilesCommand
