#pragma once

#include <QList>
#include <QString>

#include <optional>

// A paper the print screens offer, portrait size in inches. The name is also
// the PageSize value sent with a print job.
struct PaperSize {
    QString name;
    double width = 0.0;  // inches, short side
    double height = 0.0; // inches, long side
};

// The papers in the order the drop-downs show them. A4 is 8.27 x 11.69 inches
// here, not exactly 210 x 297 mm, because the printed area is laid out on that.
const QList<PaperSize>& paperSizes();

// The paper of that exact name, if the table has it.
std::optional<PaperSize> findPaperSize(const QString& name);

// Whether a page of this size in points, either way round, fits on at least one
// of the papers: pages that fit none (larger than SuperB) cannot print whole anywhere.
bool fitsSomePaper(double widthPoints, double heightPoints);
