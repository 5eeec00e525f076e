#pragma once

#include "pdf/layer_choice.h"

#include <QCommandLineParser>
#include <QStringList>
#include <QTextStream>

#include <optional>

// tavrel-pdf tiles: a page area at true size across several sheets. Handles its
// own errors: returns 0 done, 1 failed, 2 usage error (messages go to `err`).
int tiles(const QStringList& arguments, QTextStream& out, QTextStream& err);

// For tavrel-pdf print: adds --tiles and the tile options to its parser.
void addTileOptions(QCommandLineParser& parser);
// Whether print was asked for --tiles.
bool tilesRequested(const QCommandLineParser& parser);
// print --tiles: builds and submits the tiled job; prints its id.
int printTiles(const QCommandLineParser& parser, const QString& file, const QString& printer,
               const QString& paper, int copies, QTextStream& out, QTextStream& err, bool useCalibration,
               const std::optional<LayerChoice>& layers);
