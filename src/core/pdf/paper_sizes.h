#pragma once

#include "standard_papers.h" // fitsSomePaper

#include <QList>
#include <QString>

#include <optional>

// A paper the print screens offer (standardPapers), portrait size in inches.
// The name is also the PageSize value sent with a print job.
struct PaperSize {
    QString name;
    double width = 0.0;  // inches, short side
    double height = 0.0; // inches, long side
};

// The papers in the order the drop-downs show them.
const QList<PaperSize>& paperSizes();

// The paper of that exact name, if the table has it.
std::optional<PaperSize> findPaperSize(const QString& name);
