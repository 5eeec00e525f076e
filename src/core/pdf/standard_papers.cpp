/*
 * Checks a page size in points against each standard paper, converting inches at 72 points each
 * and trying the page both ways round.
 */
#include "standard_papers.h"

bool fitsSomePaper(double widthPoints, double heightPoints) {
    constexpr double pointsPerInch = 72.0;
    for (const StandardPaper& paper : standardPapers) {
        const double w = paper.width * pointsPerInch;
        const double h = paper.height * pointsPerInch;
        if ((widthPoints <= w && heightPoints <= h) || (widthPoints <= h && heightPoints <= w))
            return true;
    }
    return false;
}
