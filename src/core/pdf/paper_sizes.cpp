#include "paper_sizes.h"

const QList<PaperSize>& paperSizes() {
    static const QList<PaperSize> sizes{
        {QStringLiteral("A4"), 8.27, 11.69},    {QStringLiteral("Letter"), 8.5, 11.0},
        {QStringLiteral("Legal"), 8.5, 14.0},   {QStringLiteral("Tabloid"), 11.0, 17.0},
        {QStringLiteral("SuperB"), 13.0, 19.0},
    };
    return sizes;
}

std::optional<PaperSize> findPaperSize(const QString& name) {
    for (const PaperSize& paper : paperSizes())
        if (paper.name == name)
            return paper;
    return std::nullopt;
}

bool fitsSomePaper(double widthPoints, double heightPoints) {
    constexpr double pointsPerInch = 72.0;
    for (const PaperSize& paper : paperSizes()) {
        const double w = paper.width * pointsPerInch;
        const double h = paper.height * pointsPerInch;
        if ((widthPoints <= w && heightPoints <= h) || (widthPoints <= h && heightPoints <= w))
            return true;
    }
    return false;
}
