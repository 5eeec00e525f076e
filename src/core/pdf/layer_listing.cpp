/*
 * Turns a document's layers into the text of the listing command and checks a "--layers" value
 * against them, returning the parsed choice or throwing PdfError.
 */
#include "layer_listing.h"

#include "pdf_error.h"

QString formatLayerList(const DocumentLayers& layers) {
    if (layers.isEmpty())
        return QStringLiteral("No layers\n");
    QString text;
    for (const Layer& layer : layers.layers) {
        QStringList facts{layer.defaultOn ? QStringLiteral("on") : QStringLiteral("off")};
        if (layer.locked)
            facts << QStringLiteral("locked");
        for (int group : layer.radioGroups)
            facts << QStringLiteral("group %1").arg(group + 1);
        text += layer.name + QStringLiteral(": ") + facts.join(QStringLiteral(", ")) + QLatin1Char('\n');
    }
    return text;
}

LayerChoice layerChoiceFor(const QString& commaSeparated, const DocumentLayers& layers) {
    // An empty or all-comma value parses to a choice of no layer, and passes the check below as
    // long as the document has layers.
    const LayerChoice choice = LayerChoice::parse(commaSeparated);
    if (layers.isEmpty())
        throw PdfError(QStringLiteral("The document has no layers to choose from"));
    const QStringList unknown = layers.unknownNames(choice);
    if (!unknown.isEmpty()) {
        QStringList names;
        for (const Layer& layer : layers.layers)
            names << layer.name;
        throw PdfError(QStringLiteral("Unknown layer(s): %1; the document's layers: %2")
                           .arg(unknown.join(QStringLiteral(", ")), names.join(QStringLiteral(", "))));
    }
    return choice;
}
