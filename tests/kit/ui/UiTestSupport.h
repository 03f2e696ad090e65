/*
 * Stream operators let failed EXPECT_EQ checks print Point, Size and Rect values, and pt and sz
 * build points and sizes from two doubles for short expected values.
 */
#pragma once
// Small helpers shared by the view tests.

#include "kit/graphics/Geometry.h"

#include <ostream>

namespace kit {
inline std::ostream& operator<<(std::ostream& os, const Point& p)
{
    return os << "(" << p.x << ", " << p.y << ")";
}
inline std::ostream& operator<<(std::ostream& os, const Size& s)
{
    return os << s.width << " x " << s.height;
}
inline std::ostream& operator<<(std::ostream& os, const Rect& r)
{
    return os << "(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}
}

namespace zun::test {
inline kit::Point pt(double x, double y)
{
    return { x, y };
}
inline kit::Size sz(double w, double h)
{
    return { w, h };
}
}
