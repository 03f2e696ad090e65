/*
 * Plain value types for geometry, all held in doubles. A rectangle may have a negative size: its
 * min and max accessors order the two edges, so containment, intersection and union all work on
 * the area it spans. isEmpty still counts such a rectangle as empty, so union skips it. The
 * transform uses the row-vector convention, so concat composes left to right.
 */
#pragma once
// Points, sizes, rectangles, edge insets and affine transforms in points, as the phone's
// geometry types; a rectangle's origin is its top-left corner, y grows downwards.

#include <algorithm>
#include <cmath>

namespace kit {

struct Point {
    double x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0, height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(double x, double y, double w, double h)
        : origin { x, y }
        , size { w, h }
    {
    }
    constexpr Rect(Point o, Size s)
        : origin(o)
        , size(s)
    {
    }

    [[nodiscard]] double x() const { return origin.x; }
    [[nodiscard]] double y() const { return origin.y; }
    [[nodiscard]] double width() const { return size.width; }
    [[nodiscard]] double height() const { return size.height; }
    // With a negative width the origin is the right edge: Rect(10, 0, -4, 5) has minX 6 and maxX
    // 10.
    [[nodiscard]] double minX() const { return std::min(origin.x, origin.x + size.width); }
    [[nodiscard]] double minY() const { return std::min(origin.y, origin.y + size.height); }
    [[nodiscard]] double maxX() const { return std::max(origin.x, origin.x + size.width); }
    [[nodiscard]] double maxY() const { return std::max(origin.y, origin.y + size.height); }
    [[nodiscard]] double midX() const { return origin.x + size.width / 2; }
    [[nodiscard]] double midY() const { return origin.y + size.height / 2; }
    // A zero or negative width or height makes the rectangle empty, even though the min and max
    // accessors handle negative sizes.
    [[nodiscard]] bool isEmpty() const { return size.width <= 0 || size.height <= 0; }

    [[nodiscard]] bool contains(Point p) const
    {
        // The range is half open: Rect(0, 0, 10, 10) contains (0, 0) but not (10, 5).
        return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
    [[nodiscard]] bool intersects(const Rect& r) const
    {
        // Rectangles that only touch along an edge do not intersect, because the comparisons are
        // strict.
        return !isEmpty() && !r.isEmpty() && minX() < r.maxX() && r.minX() < maxX() && minY() < r.maxY()
            && r.minY() < maxY();
    }
    [[nodiscard]] Rect intersection(const Rect& r) const
    {
        double x0 = std::max(minX(), r.minX()), y0 = std::max(minY(), r.minY());
        double x1 = std::min(maxX(), r.maxX()), y1 = std::min(maxY(), r.maxY());
        // When there is no overlap, including edges that only touch, the result is the all-zero
        // rectangle. A non-empty result always has a positive size.
        if (x1 <= x0 || y1 <= y0)
            return {};
        return { x0, y0, x1 - x0, y1 - y0 };
    }
    // The smallest rectangle holding both; an empty one adds nothing.
    [[nodiscard]] Rect unionWith(const Rect& r) const
    {
        if (r.isEmpty())
            return *this;
        if (isEmpty())
            return r;
        double x0 = std::min(minX(), r.minX()), y0 = std::min(minY(), r.minY());
        double x1 = std::max(maxX(), r.maxX()), y1 = std::max(maxY(), r.maxY());
        return { x0, y0, x1 - x0, y1 - y0 };
    }
    [[nodiscard]] Rect inset(const EdgeInsets& e) const
    {
        // The insets are not clamped, so insets larger than the rectangle leave a negative width
        // or height, which isEmpty then reports.
        return { origin.x + e.left, origin.y + e.top, size.width - e.left - e.right, size.height - e.top - e.bottom };
    }
    [[nodiscard]] Rect insetBy(double dx, double dy) const
    {
        // A negative dx or dy grows the rectangle on both sides: insetBy(-2, 0) widens it by 4.
        return { origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy };
    }
    [[nodiscard]] Rect offsetBy(double dx, double dy) const
    {
        return { origin.x + dx, origin.y + dy, size.width, size.height };
    }

    friend bool operator==(const Rect&, const Rect&) = default;
};

// a b 0 / c d 0 / tx ty 1, applied as x' = a x + c y + tx, y' = b x + d y + ty.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    [[nodiscard]] static AffineTransform identity() { return {}; }
    [[nodiscard]] static AffineTransform translation(double x, double y) { return { 1, 0, 0, 1, x, y }; }
    [[nodiscard]] static AffineTransform scale(double sx, double sy) { return { sx, 0, 0, sy, 0, 0 }; }
    [[nodiscard]] static AffineTransform rotation(double radians)
    {
        // With y growing downwards, a positive angle turns clockwise on screen: rotation(π/2) maps
        // (1, 0) to about (0, 1).
        double s = std::sin(radians), c = std::cos(radians);
        return { c, s, -s, c, 0, 0 };
    }
    // The comparison is exact, so rotation(2π) is not the identity, because of rounding in sin and
    // cos.
    [[nodiscard]] bool isIdentity() const { return *this == AffineTransform {}; }
    // this, then other.
    [[nodiscard]] AffineTransform concat(const AffineTransform& o) const
    {
        // Composition follows the row-vector convention. For example, translation(5,
        // 0).concat(scale(2, 2)) gives a = d = 2 and tx = 10, which maps (1, 0) first to (6, 0)
        // and then to (12, 0).
        return { a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c, c * o.b + d * o.d, tx * o.a + ty * o.c + o.tx,
            tx * o.b + ty * o.d + o.ty };
    }
    [[nodiscard]] Point apply(Point p) const { return { a * p.x + c * p.y + tx, b * p.x + d * p.y + ty }; }
    [[nodiscard]] AffineTransform inverted() const
    {
        // A singular transform has no inverse, so it is returned unchanged rather than divided by
        // zero.
        double det = a * d - b * c;
        if (det == 0)
            return *this;
        // For example, scale(2, 4) inverts to a = 0.5 and d = 0.25. translation(3, 1) inverts to
        // tx = -3 and ty = -1.
        return { d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det };
    }

    friend bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

}
