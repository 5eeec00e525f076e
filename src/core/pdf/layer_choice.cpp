/*
 * Builds and compares LayerChoice values: setOn keeps the `on` list free of duplicates in the
 * order given, parse feeds trimmed, non-empty comma-separated names through setOn, and equality
 * ignores order and repetition.
 */
#include "layer_choice.h"

#include <QSet>

void LayerChoice::setOn(const QString& name, bool shown) {
    if (shown && !on.contains(name))
        on.append(name);
    else if (!shown)
        on.removeAll(name);
}

LayerChoice LayerChoice::parse(const QString& commaSeparated) {
    LayerChoice choice;
    for (const QString& part : commaSeparated.split(QLatin1Char(','))) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            choice.setOn(name, true);
    }
    return choice;
}

QString LayerChoice::printedLine() const {
    return QStringLiteral("Layers printed: ") +
           (on.isEmpty() ? QStringLiteral("(none)") : on.join(QStringLiteral(", ")));
}

// Compared as sets: a list "A, B" equals "B, A".
bool operator==(const LayerChoice& a, const LayerChoice& b) {
    const QSet<QString> left(a.on.begin(), a.on.end());
    const QSet<QString> right(b.on.begin(), b.on.end());
    return left == right;
}
