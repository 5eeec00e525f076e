#pragma once

// The size of a page in inches, as shown to a reader (rotation applied).
struct PageInfo {
    double width = 0.0;  // inches
    double height = 0.0; // inches

    static PageInfo fromPoints(double widthPoints, double heightPoints);

    bool operator==(const PageInfo& other) const { return width == other.width && height == other.height; }
};
