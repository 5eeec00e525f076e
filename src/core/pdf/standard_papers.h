#pragma once

#include <array>

// The papers the print screens offer, in the order their drop-downs show them,
// portrait size in inches. A4 is 8.27 x 11.69 inches here, not exactly
// 210 x 297 mm, because the printed area is laid out on that.
struct StandardPaper {
    const char* name; // also the PageSize value sent with a print job
    double width;     // inches, short side
    double height;    // inches, long side
};

inline constexpr std::array<StandardPaper, 5> standardPapers{{
    {"A4", 8.27, 11.69},
    {"Letter", 8.5, 11.0},
    {"Legal", 8.5, 14.0},
    {"Tabloid", 11.0, 17.0},
    {"SuperB", 13.0, 19.0},
}};

// Whether a page of this size in points, either way round, fits on at least one
// of the papers: pages that fit none (larger than SuperB) cannot print whole anywhere.
bool fitsSomePaper(double widthPoints, double heightPoints);
