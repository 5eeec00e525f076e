#pragma once

#include <QList>
#include <QString>

#include <optional>

// A printer of the printing service's list. Only its name is used: it is shown,
// names the queue a job goes to, and is written into the action log.
struct Printer {
    QString name;

    bool operator==(const Printer& other) const { return name == other.name; }
};

using PrinterList = QList<Printer>;

// The printer choice of the single-page print screen: the list without PDF
// printers (a PDF file is not a true-size print), and the first that remains
// selected. Made by PrinterUtils.
struct PrinterChoice {
    PrinterList printers;
    std::optional<Printer> selected;
};

// What identifies the device behind a queue, for settings that belong to the
// printer and not to the queue's name (a queue can be renamed or recreated).
struct PrinterIdentity {
    QString queueName;
    QString deviceUri;    // empty when the service does not say
    QString makeAndModel; // empty when the service does not say

    // The identity as one text: device URI and make and model when the service
    // gives a device URI, else the queue's name.
    QString key() const {
        if (deviceUri.isEmpty())
            return QStringLiteral("queue:") + queueName;
        return QStringLiteral("device:") + deviceUri + QStringLiteral("|model:") + makeAndModel;
    }
};
