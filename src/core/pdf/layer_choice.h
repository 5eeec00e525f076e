#pragma once

#include <QString>
#include <QStringList>

// Which layers (optional-content groups) to show and print: the named ones are
// on, every other layer is off. Layers are named as the document names them;
// groups sharing a name go together.
struct LayerChoice {
    QStringList on; // without duplicates, in the order given

    bool isOn(const QString& name) const { return on.contains(name); }
    void setOn(const QString& name, bool shown);

    // "Name A,Name B": names separated by commas, spaces around them ignored,
    // empty entries skipped (an empty text is the choice of no layer at all).
    static LayerChoice parse(const QString& commaSeparated);

    // The console line of a job printed with this choice.
    QString printedLine() const;

    friend bool operator==(const LayerChoice& a, const LayerChoice& b);
};
