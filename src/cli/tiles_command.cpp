#include "tiles_command.h"

#include "printing/tile_command_line.h"

int tiles(const QStringList& arguments, QTextStream& out, QTextStream& err) {
    return TileCommandLine::runTiles(arguments, out, err);
}

void addTileOptions(QCommandLineParser& parser) {
    TileCommandLine::addTileOptions(parser);
}

bool tilesRequested(const QCommandLineParser& parser) {
    return parser.isSet(QStringLiteral("tiles"));
}

int printTiles(const QCommandLineParser& parser, const QString& file, const QString& printer,
               const QString& paper, int copies, QTextStream& out, QTextStream& err, bool useCalibration,
               const std::optional<LayerChoice>& layers) {
    return TileCommandLine::printTiles(parser, file, printer, paper, copies, out, err, useCalibration,
                                       layers);
}
