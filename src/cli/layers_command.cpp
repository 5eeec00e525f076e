/*
 * Implements the layers command and the --layers option that other commands share. run parses its
 * own arguments and prints the document's layer list. chosenLayers turns the option's names into a
 * LayerChoice checked against the input file. applyToOutput writes that choice into an output file
 * after a command has saved it.
 */
#include "layers_command.h"

#include "command_line.h"

#include "pdf/document_layers.h"
#include "pdf/layer_application.h"
#include "pdf/layer_listing.h"
#include "pdf/opened_pdf.h"
#include "pdf/pdf_error.h"

namespace LayersCommand {

int run(const QStringList& arguments, QTextStream& out, QTextStream& err) {
    // Everything thrown inside, including from readFile, becomes a message and an exit status
    // through reportingErrors.
    return CommandLine::reportingErrors(err, [&] {
        QCommandLineParser parser;
        parser.setApplicationDescription(
            QStringLiteral("Lists the layers (optional content) of FILE, one a line in the document's order: "
                           "its name, whether it is on or off by default, \"locked\" when a reader may not "
                           "change it, and \"group N\" for the radio-button groups it belongs to."));
        parser.addHelpOption();
        parser.addPositionalArgument(QStringLiteral("FILE"), QString());
        // A program name goes first because QCommandLineParser treats the first element as the
        // program, not an argument.
        if (!parser.parse(QStringList{QStringLiteral("tavrel-pdf layers")} + arguments))
            throw CommandLine::UsageError(parser.errorText());
        if (parser.isSet(QStringLiteral("help"))) {
            out << CommandLine::commandHelp(parser, QStringLiteral("layers"));
            return 0;
        }
        if (parser.positionalArguments().size() != 1)
            throw CommandLine::UsageError(
                QStringLiteral("layers takes 1 argument, got %1 (see tavrel-pdf layers --help)")
                    .arg(parser.positionalArguments().size()));
        // pdf is a local, freed when the lambda returns, unlike the documents from readUntilExit.
        OpenedPdf pdf = OpenedPdf::readFile(parser.positionalArguments().first());
        out << formatLayerList(readDocumentLayers(pdf.qpdf()));
        return 0;
    });
}

QCommandLineOption option() {
    return QCommandLineOption(
        QStringLiteral("layers"),
        QStringLiteral("Layers to show, by name, separated by commas; every other "
                       "layer is off and its content left out (see tavrel-pdf layers)."),
        QStringLiteral("NAMES"));
}

std::optional<LayerChoice> chosenLayers(const QCommandLineParser& parser, const QString& file) {
    // Without the option nothing is read, so commands run without --layers never open the file
    // here.
    if (!parser.isSet(QStringLiteral("layers")))
        return std::nullopt;
    OpenedPdf pdf = OpenedPdf::readFile(file);
    return layerChoiceFor(parser.value(QStringLiteral("layers")), readDocumentLayers(pdf.qpdf()));
}

void applyToOutput(const std::optional<LayerChoice>& choice, const QString& output) {
    if (choice)
        PdfEngine::applyLayerChoiceToFile(output, *choice);
}

} // namespace LayersCommand
