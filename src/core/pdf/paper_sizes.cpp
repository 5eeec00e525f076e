/*
 * Builds the paper list once, in the order of standardPapers, and finds a paper by its exact,
 * case-sensitive name.
 */
#include "paper_sizes.h"

#include "standard_papers.h"

const QList<PaperSize>& paperSizes() {
    static const QList<PaperSize> sizes = [] {
        QList<PaperSize> list;
        for (const StandardPaper& paper : standardPapers)
            list.append({QString::fromLatin1(paper.name), paper.width, paper.height});
        return list;
    }();
    return sizes;
}

std::optional<PaperSize> findPaperSize(const QString& name) {
    for (const PaperSize& paper : paperSizes())
        if (paper.name == name)
            return paper;
    return std::nullopt;
}
