#include "placement/feasibility.hpp"

#include <algorithm>
#include <clipper.hpp>
#include <cmath>
#include <vector>

#include "geometry/messages.hpp"
#include "placement/tolerances.hpp"

namespace sheetnest {

namespace {

namespace cl = ClipperLib;

struct Region {
    const PlacedPart* part;
    Box box;
    double area;         // of the material, outline less holes
    cl::Paths material;  // scaled to integers
    cl::Paths core;      // the material less a band of half the touch depth along its boundary
};

Box boxOf(const PlacedPart& part) {
    Box b{INFINITY, -INFINITY, INFINITY, -INFINITY};
    for (const Point& p : part.outline.points) {
        b.xMin = std::min(b.xMin, p.x);
        b.xMax = std::max(b.xMax, p.x);
        b.yMin = std::min(b.yMin, p.y);
        b.yMax = std::max(b.yMax, p.y);
    }
    return b;
}

cl::Path scaled(const Polygon& loop, double scale) {
    cl::Path path;
    path.reserve(loop.points.size());
    for (const Point& p : loop.points) {
        path.emplace_back(static_cast<cl::cInt>(std::llround(p.x * scale)),
                          static_cast<cl::cInt>(std::llround(p.y * scale)));
    }
    return path;
}

double pointSegment(const Point& p, const Point& a, const Point& b) {
    const double ex = b.x - a.x, ey = b.y - a.y;
    const double length2 = ex * ex + ey * ey;
    double t = length2 > 0 ? ((p.x - a.x) * ex + (p.y - a.y) * ey) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double dx = a.x + t * ex - p.x, dy = a.y + t * ey - p.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The distance between two boundaries that do not cross: the least over the segment pairs of
// the distance of each end point to the other segment.
double boundaryDistance(const PlacedPart& a, const PlacedPart& b) {
    std::vector<const Polygon*> la{&a.outline}, lb{&b.outline};
    for (const Polygon& h : a.holes)
        la.push_back(&h);
    for (const Polygon& h : b.holes)
        lb.push_back(&h);
    double best = INFINITY;
    for (const Polygon* p : la) {
        const std::size_t n = p->points.size();
        for (std::size_t i = 0; i < n; ++i) {
            const Point& p0 = p->points[i];
            const Point& p1 = p->points[(i + 1) % n];
            for (const Polygon* q : lb) {
                const std::size_t m = q->points.size();
                for (std::size_t j = 0; j < m; ++j) {
                    const Point& q0 = q->points[j];
                    const Point& q1 = q->points[(j + 1) % m];
                    best = std::min({best, pointSegment(p0, q0, q1), pointSegment(p1, q0, q1),
                                     pointSegment(q0, p0, p1), pointSegment(q1, p0, p1)});
                }
            }
        }
    }
    return best;
}

// The area the two sets of loops have in common, in Clipper's integer units squared.
double commonArea(const cl::Paths& a, const cl::Paths& b) {
    cl::Clipper both;
    both.AddPaths(a, cl::ptSubject, true);
    both.AddPaths(b, cl::ptClip, true);
    cl::Paths common;
    both.Execute(cl::ctIntersection, common, cl::pftNonZero, cl::pftNonZero);
    double area = 0;
    for (const cl::Path& p : common)
        area += cl::Area(p);
    return std::fabs(area);
}

bool coresOverlap(const Region& a, const Region& b) {
    if (a.core.empty() || b.core.empty()) return false;
    return commonArea(a.core, b.core) > 0;
}

std::string named(const PlacedPart& part) {
    return say(Msg::FaultPart, {part.partNo, part.name});
}

}  // namespace

std::string layoutFault(const PlacementRecord& record, const FeasibilityLimits& limits) {
    for (std::size_t s = 0; s < record.sheets.size(); ++s) {
        const SheetRecord& sheet = record.sheets[s];
        const double size = std::max({sheet.length, sheet.width, 1.0});
        // The searches let a box pass its bounds by less than the touch depth, the strip search
        // by rounding.
        const double slack = 1e-9 * size;
        const std::int64_t number = static_cast<std::int64_t>(s) + 1;
        std::vector<Region> regions;
        double largest = 1.0;
        // The job's size for the touch depth, at least the one the searches took: no part's box
        // side, in any orientation, is longer than its box's diagonal (a clearance's by the
        // spacing more).
        double jobSize = std::max(sheet.length, sheet.width);
        for (const PlacedPart& part : record.parts) {
            if (!part.placed || part.sheet != static_cast<std::int32_t>(s)) continue;
            if (part.outline.points.size() < 3) continue;
            const Box b = boxOf(part);
            jobSize =
                std::max(jobSize, std::hypot(b.xMax - b.xMin, b.yMax - b.yMin) + limits.spacing);
        }
        const double touch = touchDepth(jobSize);
        for (const PlacedPart& part : record.parts) {
            if (!part.placed || part.sheet != static_cast<std::int32_t>(s)) continue;
            if (part.outline.points.size() < 3) continue;
            const Box b = boxOf(part);
            const double m = limits.margin;
            if (!(b.xMin >= m - slack && b.yMin >= m - slack &&
                  b.xMax <= sheet.length - m + slack && b.yMax <= sheet.width - m + slack)) {
                return say(m > 0 ? Msg::FaultOutsideMargin : Msg::FaultLeavesSheet,
                           {named(part), number});
            }
            largest = std::max({largest, std::fabs(b.xMin), std::fabs(b.xMax), std::fabs(b.yMin),
                                std::fabs(b.yMax)});
            regions.push_back({&part, b, 0.0, {}, {}});
        }
        // Integers of about 2^50 at the largest coordinate: exact to 1e-15 of the sheet, fine
        // enough to draw the band of half the touch depth (some 500 units).
        const double scale = std::ldexp(1.0, 50 - std::ilogb(largest) - 1);
        for (Region& r : regions) {
            cl::Clipper material;
            material.AddPath(scaled(r.part->outline, scale), cl::ptSubject, true);
            for (const Polygon& hole : r.part->holes)
                material.AddPath(scaled(hole, scale), cl::ptClip, true);
            material.Execute(cl::ctDifference, r.material, cl::pftNonZero, cl::pftNonZero);
            for (const cl::Path& p : r.material)
                r.area += cl::Area(p);
            r.area /= scale * scale;
            cl::ClipperOffset band;
            band.AddPaths(r.material, cl::jtMiter, cl::etClosedPolygon);
            band.Execute(r.core, -0.5 * touch * scale);
        }
        std::vector<std::size_t> byLeft(regions.size());
        for (std::size_t i = 0; i < byLeft.size(); ++i)
            byLeft[i] = i;
        std::sort(byLeft.begin(), byLeft.end(), [&](std::size_t a, std::size_t b) {
            return regions[a].box.xMin < regions[b].box.xMin;
        });
        const double reach = limits.spacing + slack;
        for (std::size_t i = 0; i < byLeft.size(); ++i) {
            const Region& a = regions[byLeft[i]];
            for (std::size_t j = i + 1; j < byLeft.size(); ++j) {
                const Region& b = regions[byLeft[j]];
                if (b.box.xMin > a.box.xMax + reach) break;
                if (b.box.yMin > a.box.yMax + reach || a.box.yMin > b.box.yMax + reach) continue;
                const double overlap = commonArea(a.material, b.material) / (scale * scale);
                // Material shared in a band thinner than the touch depth is parts touching: the
                // cores, each the material less half of it, then stay apart.
                if (overlap > 1e-9 * std::max(a.area, b.area) + 1e-12 * size * size &&
                    coresOverlap(a, b)) {
                    return say(Msg::FaultOverlap, {named(*a.part), named(*b.part), number});
                }
                if (limits.spacing > 0) {
                    const double d = boundaryDistance(*a.part, *b.part);
                    if (d < limits.spacing - touch) {
                        return say(Msg::FaultTooClose, {named(*a.part), named(*b.part), number});
                    }
                }
            }
        }
    }
    return "";
}

}  // namespace sheetnest
