#pragma once

#include <QList>
#include <QString>

// A printer of the printing service's list. Only its name is used: it is shown,
// names the queue a job goes to, and is written into the action log.
struct Printer {
    QString name;

    bool operator==(const Printer& other) const { return name == other.name; }
};

using PrinterList = QList<Printer>;
