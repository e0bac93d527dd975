/*
 * Flattens a drawing into plain lines, arcs, circles, curve chords and texts in sheet coordinates.
 * drawingContent works out the unit scale, then sends each entity outside paper space through one
 * Converter together with the affine map that takes it to the sheet. An INSERT calls the converter
 * again for the entities of its block with a longer map, so nested blocks need no separate pass.
 * Top-level lines, arcs and circles under an identity map keep their values as read; what has to
 * be mapped or approximated clears the plain flag. Values that cannot be used end the run with a
 * message.
 */
#include "input/drawing_content.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "geometry/diagnostics.hpp"
#include "input/decimal.hpp"
#include "input/line_reader.hpp"
#include "input/text_codes.hpp"

namespace sheetnest {

namespace {

constexpr std::size_t kTextValueLimit = 49;  // characters kept of a text
constexpr int kMaxBlockDepth = 32;           // blocks inside blocks
// Entity copies that inserts may make in one drawing, and grid cells of one MINSERT.
constexpr double kMaxCopies = 2000000.0;
// The deviation of ellipse and spline chords from their curve without --arc-tolerance.
constexpr double kDefaultCurveTolerance = 0.05;
// Also the size of the fixed arrays in Nurbs::at, so a higher degree must be refused before a
// point is evaluated.
constexpr int kMaxSplineDegree = 15;
constexpr std::size_t kMaxSplinePoints = 1000000;

double pi() {
    return std::acos(-1.0);
}

// A message naming the drawing and a line of it, then the end of the run.
[[noreturn]] void lineError(const DxfDrawing& d, std::int64_t line, Msg key) {
    fatalOnConsole(key, {d.path, line});
}

// The most characters of a bad value that its message shows.
constexpr std::size_t kShownValueLimit = 40;

// A number the converter uses: the whole value, blanks around it aside, must be a decimal number;
// an empty value, "nan", "inf", "30xyz" or "30,5" is refused with the line, never read as 0 or 30.
double numberOf(const DxfDrawing& d, const DxfGroup& g) {
    const std::string_view value = trimmed(g.value);
    const DecimalResult r = parseDecimal(value);
    if (value.empty() || r.end != value.size()) {
        fatalOnConsole(Msg::DrawingNotANumber,
                       {d.path, g.line, std::string(value.substr(0, kShownValueLimit))});
    }
    // parseDecimal returns 0 for a number that overflows, so the flag has to be tested as well as
    // the value.
    if (r.overflow || !std::isfinite(r.value)) lineError(d, g.line, Msg::DrawingNumberOutOfRange);
    return r.value;
}

// The numbers of one entity by group code; a repeated code keeps its last value.
class Values {
  public:
    Values(const DxfDrawing& d, const DxfEntity& e) : d_(d), e_(e) {}
    // Each group with this code is converted, so an unreadable earlier one ends the run even when
    // a later one would replace it. No such group gives an empty result, which lets callers tell a
    // missing value from 0.
    std::optional<double> get(std::int32_t code) const {
        std::optional<double> v;
        for (const DxfGroup& g : e_.groups)
            if (g.code == code) v = numberOf(d_, g);
        return v;
    }
    double get(std::int32_t code, double fallback) const { return get(code).value_or(fallback); }
    // More lenient than get: parseInteger reads leading digits and ignores the rest, so a missing
    // or unreadable flag is 0 and does not end the run.
    std::int64_t flags(std::int32_t code) const {
        std::int64_t v = 0;
        for (const DxfGroup& g : e_.groups)
            if (g.code == code) v = parseInteger(g.value).value;
        return v;
    }

  private:
    const DxfDrawing& d_;
    const DxfEntity& e_;
};

// Compared exactly, without a tolerance: entities under an identity map may bypass the arithmetic,
// and a nearly identical map must not.
bool isIdentity(const Affine& m) {
    return m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.tx == 0 && m.ty == 0;
}

Affine translation(double x, double y) {
    return {1, 0, 0, 1, x, y};
}

// Counterclockwise for a positive angle. The first row of the map is a, b and the second c, d, so
// 90 degrees gives about 0, -1, 1, 0 and takes the x axis to the y axis.
Affine rotationDegrees(double angle) {
    const double r = angle * pi() / 180;
    return {std::cos(r), -std::sin(r), std::sin(r), std::cos(r), 0, 0};
}

// The object coordinate system of a 2D entity: with the extrusion (0, 0, -1) its x axis is the
// world's -x.
Affine objectSystem(const Values& v) {
    // Only the sign of the extrusion's z component is looked at; when it is missing, the entity
    // counts as facing up.
    if (v.get(230, 1.0) < 0) return {-1, 0, 0, 1, 0, 0};
    return {};
}

// The bulge shapes the segment that starts at this vertex. It is the tangent of a quarter of the
// arc's angle: 0 is straight, 1 a counterclockwise half circle, and negative values turn
// clockwise.
struct Vertex {
    Point p;
    double bulge = 0.0;
};

// Use one object for a whole drawing, since its copy and chord counts are running totals against
// the limits. It keeps references to the drawing, the options and the output, which must outlive
// it. In its methods m maps entity coordinates to the sheet, and top is false for entities that
// come out of a block.
class Converter {
  public:
    Converter(const DxfDrawing& d, const DrawingOptions& options, double chordLength,
              DrawingContent& out)
        : d_(d), options_(options), chordLength_(chordLength), out_(out) {
        curveTolerance_ = options.arcTolerance > 0 ? options.arcTolerance : kDefaultCurveTolerance;
    }

    // Texts are taken before the layer test, so the choice of cut layers does not filter them. An
    // INSERT is followed whatever its layer is, because the test applies to the entities inside
    // it. Types not named here are passed over.
    void entity(const DxfEntity& e, const Affine& m, bool top) {
        const std::string& t = e.type;
        if (t == "TEXT" || t == "MTEXT") {
            text(e, m);
            return;
        }
        // An entity on layer 0 inside a block takes the layer of the INSERT that draws it.
        std::string_view layer = e.text(8);
        // A missing layer is treated like layer 0: at the top level it is "0", inside a block it
        // is the layer of the INSERT.
        if (layer.empty() || (!layerStack_.empty() && sameLayer(layer, "0")))
            layer = layerStack_.empty() ? std::string_view("0") : layerStack_.back();
        if (t == "INSERT") {
            // The layer pushed is already resolved, so an INSERT on layer 0 inside another block
            // hands down the layer of the outer INSERT.
            layerStack_.push_back(layer);
            insert(e, m);
            layerStack_.pop_back();
            return;
        }
        if (!options_.cutsLayer(layer)) return;
        if (t == "LINE") {
            line(e, m, top);
        } else if (t == "ARC") {
            arc(e, m, top);
        } else if (t == "CIRCLE") {
            circle(e, m, top);
        } else if (t == "LWPOLYLINE") {
            // Cleared before the entity is read, so even a polyline that yields no segment makes
            // the drawing not plain.
            out_.plain = false;
            lwpolyline(e, m);
        } else if (t == "POLYLINE") {
            out_.plain = false;
            polyline(e, m);
        } else if (t == "ELLIPSE") {
            out_.plain = false;
            ellipse(e, m);
        } else if (t == "SPLINE") {
            out_.plain = false;
            spline(e, m);
        }
    }

  private:
    const DxfDrawing& d_;
    const DrawingOptions& options_;
    double chordLength_;
    DrawingContent& out_;
    double curveTolerance_;
    std::vector<std::string> blockStack_;
    std::vector<std::string_view> layerStack_;  // the layers of the INSERTs being drawn
    double copies_ = 0.0;

    // Despite the name, a scaled map gives false: the map must be exactly the identity and the
    // entity must not come from a block.
    bool scaledOnly(const Affine& m, bool top) const { return top && isIdentity(m); }

    // Counts converted entities as well as the cells of inserts, across all nesting levels. Nested
    // grids multiply: 2000 cells that each insert 2000 more would make 4,000,000, and this running
    // total stops them where the check of a single grid does not.
    void countCopy(const DxfEntity& e) {
        copies_ += 1;
        if (copies_ > kMaxCopies) lineError(d_, e.line, Msg::DrawingInsertTooManyEntities);
    }

    // Adding at the front leaves the list in reverse reading order.
    void addEdge(const Point& a, const Point& b) { out_.lines.pushFront({a, b}); }

    void line(const DxfEntity& e, const Affine& m, bool top) {
        const Values v(d_, e);
        const auto x1 = v.get(10), y1 = v.get(20), x2 = v.get(11), y2 = v.get(21);
        if (!(x1 && y1 && x2 && y2)) lineError(d_, e.line, Msg::DrawingLineLacksCoordinates);
        if (!scaledOnly(m, top)) out_.plain = false;
        countCopy(e);
        addEdge(m.apply({*x1, *y1}), m.apply({*x2, *y2}));
    }

    // Keeps the angles small enough for normaliseArcAngles, which adds 360 in a loop: on a huge
    // negative end the addition would be lost in rounding and the loop would not finish. Written
    // as a negated comparison so that NaN is refused too. Arc tests the same bound, but cannot
    // name the line of the drawing.
    void checkAngles(const DxfEntity& e, double a, double b) {
        if (!(std::fabs(a) <= kMaxArcAngle && std::fabs(b) <= kMaxArcAngle)) {
            lineError(d_, e.line, Msg::DrawingArcAngleOutOfRange);
        }
    }

    void arc(const DxfEntity& e, const Affine& m, bool top) {
        const Values v(d_, e);
        const auto cx = v.get(10), cy = v.get(20), r = v.get(40), a0 = v.get(50), a1 = v.get(51);
        if (!(cx && cy && r && a0 && a1)) lineError(d_, e.line, Msg::DrawingArcLacksValues);
        checkAngles(e, *a0, *a1);
        countCopy(e);
        if (*r < 0) fatalOnConsole(Msg::DrawingNegativeRadius, {d_.path, e.line, "ARC"});
        if (!(*r > 0)) return;  // no curve
        const Affine ocs = objectSystem(v);
        // The Arc constructor normalises the angles itself, so they can be passed on as read.
        if (scaledOnly(m, top) && isIdentity(ocs)) {
            out_.arcs.pushFront(Arc(Point(*cx, *cy), *r, *a0, *a1));
            return;
        }
        out_.plain = false;
        double start = *a0, end = *a1;
        // Makes the sweep run forward: from 350 to 10 degrees becomes 350 to 370, a sweep of 20
        // and not -340.
        normaliseArcAngles(start, end);
        circularPiece(m.after(ocs), Point(*cx, *cy), *r, start * pi() / 180,
                      (end - start) * pi() / 180);
    }

    void circle(const DxfEntity& e, const Affine& m, bool top) {
        const Values v(d_, e);
        const auto cx = v.get(10), cy = v.get(20), r = v.get(40);
        if (!(cx && cy && r)) lineError(d_, e.line, Msg::DrawingCircleLacksValues);
        countCopy(e);
        if (*r < 0) fatalOnConsole(Msg::DrawingNegativeRadius, {d_.path, e.line, "CIRCLE"});
        if (!(*r > 0)) return;
        const Affine ocs = objectSystem(v);
        if (scaledOnly(m, top) && isIdentity(ocs)) {
            out_.circles.pushFront(Circle(Point(*cx, *cy), *r));
            return;
        }
        out_.plain = false;
        const Affine full = m.after(ocs);
        if (full.keepsCircles()) {
            // The determinant is the area factor, so its root is the length factor. It is negative
            // for a mirroring map, which does not matter to a full circle.
            const double s = std::sqrt(std::fabs(full.det()));
            const Point c = full.apply({*cx, *cy});
            if (!std::isfinite(s * *r) || !std::isfinite(c.x) || !std::isfinite(c.y)) {
                lineError(d_, e.line, Msg::DrawingEntityTransformedOutOfRange);
            }
            out_.circles.pushFront(Circle(c, s * *r));
            return;
        }
        // The inner map takes the unit circle to this circle, so the combined map takes the unit
        // circle straight to the ellipse seen on the sheet.
        ellipticPiece(e, full.after({*r, 0, 0, *r, *cx, *cy}), 0, 2 * pi());
    }

    // The arc of the circle (centre, radius) from parameter t0 over `sweep` radians (signed), seen
    // through `m`: an arc record when the map keeps circles, else chords of an ellipse.
    void circularPiece(const Affine& m, const Point& centre, double radius, double t0,
                       double sweep) {
        if (m.keepsCircles()) {
            const double s = std::sqrt(std::fabs(m.det()));
            const Point c = m.apply(centre);
            const Point p =
                m.apply({centre.x + radius * std::cos(t0), centre.y + radius * std::sin(t0)});
            // A mirroring map turns a counterclockwise arc into a clockwise one.
            const double worldSweep = m.det() > 0 ? sweep : -sweep;
            double start = std::atan2(p.y - c.y, p.x - c.x) * 180 / pi();
            double degrees = std::fabs(worldSweep) * 180 / pi();
            // Arc records run counterclockwise, so a clockwise arc is stored from its other end: a
            // start of 90 degrees with a sweep of -90 becomes the arc from 0 to 90.
            if (worldSweep < 0) start -= degrees;
            if (!(std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(s * radius) &&
                  std::isfinite(start) && degrees <= 360.0 + 1e-9)) {
                fatalOnConsole(Msg::DrawingArcTransformedOutOfRange, {d_.path});
            }
            out_.arcs.pushFront(Arc(c, s * radius, start, start + degrees));
            return;
        }
        ellipticPieceAt(m.after({radius, 0, 0, radius, centre.x, centre.y}), t0, t0 + sweep);
    }

    void ellipticPiece(const DxfEntity& e, const Affine& map, double t0, double t1) {
        (void)e;
        ellipticPieceAt(map, t0, t1);
    }

    // Chords of the unit circle's image under `map` from parameter t0 to t1 (either direction).
    void ellipticPieceAt(const Affine& map, double t0, double t1) {
        // Because the map acts on the unit circle, its largest stretch is the long half axis of
        // the ellipse, and stretch times span is an upper bound for the length of the curve.
        const double stretch = map.largestStretch();
        if (!std::isfinite(stretch) || !std::isfinite(map.tx) || !std::isfinite(map.ty)) {
            fatalOnConsole(Msg::DrawingCurveTransformedOutOfRange, {d_.path});
        }
        if (!(stretch > 0) || t0 == t1) return;
        const double span = std::fabs(t1 - t0);
        // The chord rule of arcs, and at least 16 chords a turn.
        double n = std::trunc(stretch * span / chordLength_ + 1);
        // With a stretch of 10, a chord length of 10 and a full turn, the rule above gives
        // trunc(7.28) = 7, which this raises to 16.
        n = std::max(n, std::ceil(span / (pi() / 8)));
        if (options_.arcTolerance > 0) {
            // A chord over the angle step departs from a circle of radius R by R * (1 - cos(step /
            // 2)); solved for step, a tolerance of 0.05 at R = 10 gives about 0.2 radians, or 32
            // chords a turn. The cap of 0.5 limits a step to 120 degrees and keeps acos within its
            // domain on tiny curves.
            const double unit = std::min(0.5, curveTolerance_ / stretch);
            const double step = 2 * std::acos(1 - unit);
            n = std::max(n, std::ceil(span / step));
        }
        // Must come before the cast and the loop: it also refuses an infinite or NaN count, which
        // has no integer value.
        addChords(n);
        // Each chord stores this index and its two parameters, so entries of out_.curves must not
        // be reordered or removed without updating the edges.
        const auto curve = static_cast<std::int32_t>(out_.curves.size());
        out_.curves.push_back({map});
        const auto count = static_cast<std::int64_t>(n);
        // Refers into the vector, so nothing may be added to out_.curves while the loop below uses
        // it.
        const CurveSource& source = out_.curves.back();
        double before = t0;
        const Point first = source.at(t0);
        // A full turn closes exactly onto its first point.
        const bool full = span >= 2 * pi() - 1e-12;
        Point p = first;
        for (std::int64_t i = 1; i <= count; ++i) {
            // Computed from i and not by repeated addition, so rounding does not build up, and the
            // last chord ends exactly at t1.
            const double t = i == count ? t1 : t0 + (t1 - t0) * static_cast<double>(i) / n;
            const Point q = i == count && full ? first : source.at(t);
            out_.curveEdges.pushFront({p, q, curve, before, t});
            p = q;
            before = t;
        }
    }

    // Total over all curves and polylines of the drawing; circles and arcs that stay records are
    // not counted here.
    double chords_ = 0.0;
    void addChords(double n) {
        chords_ += n;
        if (!(chords_ <= kMaxChords)) {
            fatalOnConsole(Msg::DrawingTooManyChords, {d_.path});
        }
    }

    // One segment of a polyline from a to b with a bulge, in object coordinates, seen through m.
    void polylineSegment(const Affine& m, const Point& a, const Point& b, double bulge) {
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double chord = std::hypot(dx, dy);
        // The formulas below divide by the chord length.
        if (chord == 0) return;
        // A bulge this small would put the centre extremely far away, so the segment is drawn
        // straight.
        if (!(std::fabs(bulge) > 1e-12) || !std::isfinite(bulge)) {
            addEdge(m.apply(a), m.apply(b));
            return;
        }
        // For a = (0, 0), b = (2, 0) and bulge 1, the sweep is half a turn, the offset about 0,
        // the centre (1, 0) and the radius 1; the arc runs counterclockwise below the chord
        // through (1, -1). The signed offset moves the centre to the correct side, also for arcs
        // of more than half a turn.
        const double sweep = 4 * std::atan(bulge);
        const double offset = chord / 2 / std::tan(sweep / 2);
        const Point centre(a.x + dx / 2 - dy / chord * offset, a.y + dy / 2 + dx / chord * offset);
        const double radius = chord / (2 * std::fabs(std::sin(sweep / 2)));
        if (!std::isfinite(radius) || !std::isfinite(centre.x) || !std::isfinite(centre.y)) {
            addEdge(m.apply(a), m.apply(b));
            return;
        }
        const double t0 = std::atan2(a.y - centre.y, a.x - centre.x);
        circularPiece(m, centre, radius, t0, sweep);
    }

    void vertices(const Affine& m, std::vector<Vertex>& vs, bool closed) {
        // Repeated vertices make no segment.
        const std::size_t n = vs.size();
        if (n < 2) return;
        // An upper bound on the segments, counted once for the whole polyline; repeated vertices
        // may make fewer.
        addChords(static_cast<double>(n));
        for (std::size_t i = 0; i + 1 < n; ++i)
            polylineSegment(m, vs[i].p, vs[i + 1].p, vs[i].bulge);
        // The last vertex's bulge belongs to the closing segment and has no effect on an open
        // polyline.
        if (closed) polylineSegment(m, vs[n - 1].p, vs[0].p, vs[n - 1].bulge);
    }

    void lwpolyline(const DxfEntity& e, const Affine& m) {
        const Values v(d_, e);
        countCopy(e);
        std::vector<Vertex> vs;
        // Vertices depend on the order of the groups, so Values, which keeps only the last of a
        // code, cannot read them. Code 10 opens a vertex and the 20 and 42 that follow belong to
        // it; a second 20 for the same vertex is ignored.
        bool haveY = false;
        for (const DxfGroup& g : e.groups) {
            if (g.code == 10) {
                vs.push_back({Point(numberOf(d_, g), 0.0), 0.0});
                haveY = false;
            } else if (g.code == 20 && !vs.empty() && !haveY) {
                vs.back().p.y = numberOf(d_, g);
                haveY = true;
            } else if (g.code == 42 && !vs.empty()) {
                vs.back().bulge = numberOf(d_, g);
            }
        }
        vertices(m.after(objectSystem(v)), vs, (v.flags(70) & 1) != 0);
    }

    void polyline(const DxfEntity& e, const Affine& m) {
        const Values v(d_, e);
        const std::int64_t flags = v.flags(70);
        if ((flags & (16 | 64)) != 0) return;  // polygon meshes and polyface meshes
        countCopy(e);
        std::vector<Vertex> vs;
        for (const DxfEntity& child : e.children) {
            if (child.type != "VERTEX") continue;
            const Values cv(d_, child);
            if ((cv.flags(70) & 16) != 0) continue;  // a spline frame control point
            // A coordinate missing from a VERTEX counts as 0, whereas a LINE without one ends the
            // run.
            vs.push_back({Point(cv.get(10, 0.0), cv.get(20, 0.0)), cv.get(42, 0.0)});
        }
        // 3D polylines lie in world coordinates; 2D ones in their object system.
        const Affine system = (flags & 8) != 0 ? Affine{} : objectSystem(v);
        vertices(m.after(system), vs, (flags & 1) != 0);
    }

    void ellipse(const DxfEntity& e, const Affine& m) {
        const Values v(d_, e);
        const auto cx = v.get(10), cy = v.get(20), mx = v.get(11), my = v.get(21);
        if (!(cx && cy && mx && my)) lineError(d_, e.line, Msg::DrawingEllipseLacksValues);
        countCopy(e);
        const double ratio = v.get(40, 1.0);
        double t0 = v.get(41, 0.0);
        double t1 = v.get(42, 2 * pi());
        // Bounds the two loops below, which move t1 by one turn at a time.
        if (!(std::fabs(t0) <= 1e6 && std::fabs(t1) <= 1e6)) {
            lineError(d_, e.line, Msg::DrawingEllipseOutOfRange);
        }
        if (!(ratio > 0) || (*mx == 0 && *my == 0)) return;
        // Equal parameters mean a full turn, so 0 and 0 become 0 and 2 pi.
        while (t1 <= t0)
            t1 += 2 * pi();
        // The slack keeps rounding from reducing a full turn to almost nothing.
        while (t1 - t0 > 2 * pi() + 1e-12)
            t1 -= 2 * pi();
        // The minor axis turns from the major one about the extrusion direction.
        const double turn = v.get(230, 1.0) < 0 ? -1.0 : 1.0;
        // Parameter 0 falls on the end of the major axis and a quarter turn on the end of the
        // minor one. With major axis (10, 0) and ratio 0.5 the minor axis is (0, 5), or (0, -5)
        // when the extrusion points down.
        const Affine unit{*mx, -turn * ratio * *my, *my, turn * ratio * *mx, *cx, *cy};
        ellipticPieceAt(m.after(unit), t0, t1);
    }

    void spline(const DxfEntity& e, const Affine& m);
    void insert(const DxfEntity& e, const Affine& m);
    void text(const DxfEntity& e, const Affine& m);

    // Unlike the chords of ellipses, these edges are given no curve index and no parameters.
    // Closing needs more than two points, since with two the closing edge would only run back over
    // the first.
    void splinePoints(const std::vector<Point>& pts, bool closed) {
        addChords(static_cast<double>(pts.size()));
        for (std::size_t i = 0; i + 1 < pts.size(); ++i)
            out_.curveEdges.pushFront({pts[i], pts[i + 1]});
        if (closed && pts.size() > 2) out_.curveEdges.pushFront({pts.back(), pts.front()});
    }
};

// --- splines

struct Nurbs {
    int degree = 3;
    std::vector<double> knots;
    std::vector<Point> control;
    std::vector<double> weights;

    // De Boor's algorithm on weighted coordinates: x and y are multiplied by their weights,
    // blended together with them, and divided only at the end. It relies on what spline()
    // establishes: nondecreasing knots, n + p + 1 of them, one weight for each control point, and
    // a degree from 1 to kMaxSplineDegree but below n.
    Point at(double u) const {
        const int p = degree;
        const std::size_t n = control.size();
        // The span: knots[k] <= u < knots[k + 1], within [p, n - 1].
        const auto from = knots.begin() + static_cast<std::ptrdiff_t>(p) + 1;
        const auto to = knots.begin() + static_cast<std::ptrdiff_t>(n);
        // The search covers only the inner knots, so at the end of the curve, u = knots[n], it
        // still yields the last span n - 1. With no inner knots the one span is p.
        const std::size_t k =
            from < to ? static_cast<std::size_t>(std::upper_bound(from, to, u) - knots.begin()) - 1
                      : static_cast<std::size_t>(p);
        std::array<double, kMaxSplineDegree + 1> x{}, y{}, w{};
        for (int j = 0; j <= p; ++j) {
            const std::size_t i = k - static_cast<std::size_t>(p) + static_cast<std::size_t>(j);
            w[static_cast<std::size_t>(j)] = weights[i];
            x[static_cast<std::size_t>(j)] = control[i].x * weights[i];
            y[static_cast<std::size_t>(j)] = control[i].y * weights[i];
        }
        for (int r = 1; r <= p; ++r) {
            // Runs downwards because entry j needs entry j - 1 as the previous round left it.
            for (int j = p; j >= r; --j) {
                const std::size_t i = k - static_cast<std::size_t>(p) + static_cast<std::size_t>(j);
                const double lo = knots[i];
                const double hi = knots[i + static_cast<std::size_t>(p - r) + 1];
                // Repeated knots make the interval empty, and the division would be 0 / 0.
                const double alpha = hi > lo ? (u - lo) / (hi - lo) : 0.0;
                const auto J = static_cast<std::size_t>(j);
                x[J] = (1 - alpha) * x[J - 1] + alpha * x[J];
                y[J] = (1 - alpha) * y[J - 1] + alpha * y[J];
                w[J] = (1 - alpha) * w[J - 1] + alpha * w[J];
            }
        }
        const auto P = static_cast<std::size_t>(p);
        return w[P] != 0 ? Point(x[P] / w[P], y[P] / w[P]) : Point(x[P], y[P]);
    }
};

// Points of the curve f on [u0, u1], at most `tolerance` from it at every chord's middle, the
// first point included, the last left out.
template <typename F>
void sampleCurve(const F& f, double u0, double u1, double tolerance, int depth,
                 std::vector<Point>& out, std::size_t limit) {
    const Point a = f(u0);
    const Point b = f(u1);
    const double um = (u0 + u1) / 2;
    const Point mid = f(um);
    const double ex = mid.x - (a.x + b.x) / 2, ey = mid.y - (a.y + b.y) / 2;
    // The middle alone is not enough: an S-shaped piece can cross its chord there and look flat,
    // while the quarter points show the bends on both sides.
    const Point q1 = f(u0 + (u1 - u0) / 4), q3 = f(u0 + 3 * (u1 - u0) / 4);
    const double e1 = std::hypot(q1.x - (a.x + mid.x) / 2, q1.y - (a.y + mid.y) / 2);
    const double e3 = std::hypot(q3.x - (mid.x + b.x) / 2, q3.y - (mid.y + b.y) / 2);
    const bool flat = std::hypot(ex, ey) <= tolerance && e1 <= tolerance && e3 <= tolerance;
    // At the limit each call still waiting adds its one point, so the list can end slightly longer
    // than the limit, but the curve has no gap.
    if (flat || depth >= 16 || out.size() >= limit) {
        out.push_back(a);
        return;
    }
    // First half before second keeps the points in curve order, and since a piece emits only its
    // start, the shared middle appears once.
    sampleCurve(f, u0, um, tolerance, depth + 1, out, limit);
    sampleCurve(f, um, u1, tolerance, depth + 1, out, limit);
}

void Converter::spline(const DxfEntity& e, const Affine& m) {
    const Values v(d_, e);
    countCopy(e);
    const std::int64_t flags = v.flags(70);
    const bool closed = (flags & 1) != 0;
    Nurbs s;
    // A missing degree reads as 0 and is refused below if there are control points to use.
    s.degree = static_cast<int>(v.flags(71));
    std::vector<Point> fit;
    for (const DxfGroup& g : e.groups) {
        if (g.code == 40) s.knots.push_back(numberOf(d_, g));
        if (g.code == 41) s.weights.push_back(numberOf(d_, g));
        if (g.code == 10) s.control.emplace_back(numberOf(d_, g), 0.0);
        if (g.code == 20 && !s.control.empty()) s.control.back().y = numberOf(d_, g);
        if (g.code == 11) fit.emplace_back(numberOf(d_, g), 0.0);
        if (g.code == 21 && !fit.empty()) fit.back().y = numberOf(d_, g);
    }
    // Mapping the control points gives the same curve as mapping every point of it, and the
    // weights and knots stay valid. It has to happen before sampling, so that flatness is judged
    // at the final size.
    for (Point& p : s.control)
        p = m.apply(p);
    for (Point& p : fit)
        p = m.apply(p);
    // The tolerance is in sheet units; m already converted the points.
    std::vector<Point> pts;
    const std::size_t n = s.control.size();
    if (n >= 2) {
        if (s.degree < 1 || s.degree > kMaxSplineDegree) {
            lineError(d_, e.line, Msg::DrawingSplineDegree);
        }
        // A curve of degree p needs at least p + 1 control points; degree 3 with three points is
        // lowered to 2. The knot count is tested afterwards, against the lowered degree.
        if (static_cast<std::size_t>(s.degree) >= n) s.degree = static_cast<int>(n) - 1;
        const std::size_t p = static_cast<std::size_t>(s.degree);
        if (s.knots.size() != n + p + 1) {
            // Clamped uniform knots.
            s.knots.clear();
            // Five control points of degree 3 give 0 0 0 0 1 2 2 2 2, so the curve starts at the
            // first control point and ends at the last.
            for (std::size_t i = 0; i < n + p + 1; ++i) {
                const double k = i <= p   ? 0.0
                                 : i >= n ? static_cast<double>(n - p)
                                          : static_cast<double>(i - p);
                s.knots.push_back(k);
            }
        }
        // Nurbs::at finds its span by binary search, which needs sorted knots.
        for (std::size_t i = 1; i < s.knots.size(); ++i) {
            if (!(s.knots[i] >= s.knots[i - 1])) lineError(d_, e.line, Msg::DrawingSplineKnots);
        }
        if (s.weights.size() != n) s.weights.assign(n, 1.0);
        for (const double w : s.weights)
            if (!(w > 0)) lineError(d_, e.line, Msg::DrawingSplineWeights);
        const auto f = [&s](double u) { return s.at(u); };
        // Each knot span is sampled on its own, so a corner at a repeated knot falls exactly on a
        // point. Spans of no length are skipped.
        for (std::size_t k = p; k < n; ++k) {
            const double u0 = s.knots[k], u1 = s.knots[k + 1];
            if (!(u1 > u0)) continue;
            sampleCurve(f, u0, u1, curveTolerance_, 0, pts, kMaxSplinePoints);
        }
        // sampleCurve leaves out the end of its range, so the end of the curve is added once here.
        pts.push_back(s.at(s.knots[n]));
    } else if (fit.size() >= 2) {
        // Fit points only: a centripetal-free Catmull-Rom curve through them.
        std::vector<Point> q = fit;
        const std::size_t count = q.size();
        const auto point = [&](std::ptrdiff_t i) {
            const auto c = static_cast<std::ptrdiff_t>(count);
            // The second remainder is for negative indices: in C++ -1 % 4 is -1, and adding 4
            // gives index 3, the last of four points. An open curve repeats its end points
            // instead.
            if (closed) return q[static_cast<std::size_t>(((i % c) + c) % c)];
            return q[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(i, 0, c - 1))];
        };
        const std::size_t segments = closed ? count : count - 1;
        for (std::size_t i = 0; i < segments; ++i) {
            const auto k = static_cast<std::ptrdiff_t>(i);
            const Point p0 = point(k - 1), p1 = point(k), p2 = point(k + 1), p3 = point(k + 2);
            // The piece runs from p1 at t = 0 to p2 at t = 1; p0 and p3 only set the direction at
            // its ends.
            const auto f = [&](double t) {
                const double t2 = t * t, t3 = t2 * t;
                return Point(0.5 * (2 * p1.x + (p2.x - p0.x) * t +
                                    (2 * p0.x - 5 * p1.x + 4 * p2.x - p3.x) * t2 +
                                    (3 * p1.x - p0.x - 3 * p2.x + p3.x) * t3),
                             0.5 * (2 * p1.y + (p2.y - p0.y) * t +
                                    (2 * p0.y - 5 * p1.y + 4 * p2.y - p3.y) * t2 +
                                    (3 * p1.y - p0.y - 3 * p2.y + p3.y) * t3));
            };
            sampleCurve(f, 0.0, 1.0, curveTolerance_, 0, pts, kMaxSplinePoints);
        }
        pts.push_back(closed ? q.front() : q.back());
    }
    for (const Point& p : pts)
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            lineError(d_, e.line, Msg::DrawingSplineOutOfRange);
    // Drops the repeated start, because splinePoints adds the closing edge itself and would
    // otherwise make one of zero length.
    if (closed && pts.size() > 1 && pts.front().x == pts.back().x &&
        pts.front().y == pts.back().y) {
        pts.pop_back();
    }
    splinePoints(pts, closed);
}

// --- block inserts

void Converter::insert(const DxfEntity& e, const Affine& m) {
    const Values v(d_, e);
    const std::string name(e.text(2));
    const auto found = d_.blocks.find(name);
    if (found == d_.blocks.end()) {
        fatalOnConsole(Msg::DrawingMissingBlock, {d_.path, e.line, name});
    }
    // The stack holds the blocks being drawn at this moment, so a block that inserts itself,
    // directly or through others, is caught before it recurses without end. Using a block twice
    // side by side is allowed.
    for (const std::string& open : blockStack_) {
        if (open == name) {
            fatalOnConsole(Msg::DrawingInsertsItself, {d_.path, e.line, name});
        }
    }
    if (static_cast<int>(blockStack_.size()) >= kMaxBlockDepth) {
        lineError(d_, e.line, Msg::DrawingInsertTooDeep);
    }
    const DxfBlock& block = found->second;
    double bx = 0.0, by = 0.0;
    for (const DxfGroup& g : block.groups) {
        if (g.code == 10) bx = numberOf(d_, g);
        if (g.code == 20) by = numberOf(d_, g);
    }
    const double sx = v.get(41, 1.0), sy = v.get(42, 1.0);
    const double rotation = v.get(50, 0.0);
    if (!(std::fabs(rotation) <= kMaxArcAngle))
        lineError(d_, e.line, Msg::DrawingInsertAngleOutOfRange);
    // Missing, zero and negative counts mean one. The product is taken in doubles because two
    // large integer counts could overflow before the limit is tested.
    const double columns = std::max<double>(1, static_cast<double>(v.flags(70)));
    const double rows = std::max<double>(1, static_cast<double>(v.flags(71)));
    if (!(columns * rows <= kMaxCopies)) lineError(d_, e.line, Msg::DrawingInsertTooManyEntities);
    const double columnStep = v.get(44, 0.0), rowStep = v.get(45, 0.0);
    // Maps are applied from the last to the first: base point to the origin, scale, cell offset,
    // rotation, insertion point, object system, then m. The grid steps are therefore rotated but
    // not scaled by sx and sy. With base (1, 1), sx 2, column step 5, rotation 90 and insertion at
    // (10, 20), the block point (2, 1) in column 1 becomes (7, 0), then (0, 7), and lands on (10,
    // 27).
    const Affine place = m.after(objectSystem(v))
                             .after(translation(v.get(10, 0.0), v.get(20, 0.0)))
                             .after(rotationDegrees(rotation));
    blockStack_.push_back(name);
    for (std::int64_t r = 0; r < static_cast<std::int64_t>(rows); ++r) {
        for (std::int64_t c = 0; c < static_cast<std::int64_t>(columns); ++c) {
            const Affine cell = place
                                    .after(translation(static_cast<double>(c) * columnStep,
                                                       static_cast<double>(r) * rowStep))
                                    .after({sx, 0, 0, sy, 0, 0})
                                    .after(translation(-bx, -by));
            // Counted for each cell, so a large grid of an empty block uses up the limit too.
            countCopy(e);
            for (const DxfEntity& inner : block.entities)
                entity(inner, cell, false);
        }
    }
    blockStack_.pop_back();
}

// --- texts

void Converter::text(const DxfEntity& e, const Affine& m) {
    const Values v(d_, e);
    DrawingText t;
    std::string value;
    bool given = false;
    for (const DxfGroup& g : e.groups) {
        if (g.code == 1) {
            // An MTEXT gathers its pieces from groups 3 and 1 in file order, while a TEXT keeps
            // only its last group 1. Without a group 1 the entity yields nothing, even if there
            // were pieces in group 3.
            value = e.type == "MTEXT" ? value + std::string(g.value) : std::string(g.value);
            t.line = g.line;
            given = true;
        } else if (g.code == 3 && e.type == "MTEXT") {
            value += g.value;
        }
    }
    if (!given) return;
    const Point at = m.apply({v.get(10, 0.0), v.get(20, 0.0)});
    t.x = at.x;
    t.y = at.y;
    const double stretch = m.largestStretch();
    t.height = v.get(40, 0.0) * (isIdentity(m) ? 1.0 : stretch);
    t.angle = v.get(50, 0.0);
    // The angle of the mapped x axis is added; a map that turns by 90 degrees has a = 0 and c = 1
    // and adds 90.
    if (!isIdentity(m)) t.angle += std::atan2(m.c, m.a) * 180 / pi();
    // The text as the drawing shows it, each line of an MTEXT a text of its own.
    const std::vector<std::string> lines =
        e.type == "MTEXT" ? mtextLines(value) : std::vector<std::string>{plainTextCodes(value)};
    for (const std::string& line : lines) {
        // Blank lines of a text with several lines are dropped, but a single empty text is still
        // recorded.
        if (line.empty() && lines.size() > 1) continue;
        DrawingText one = t;
        one.text = line.substr(0, kTextValueLimit);
        out_.texts.push_back(std::move(one));
    }
}

// Millimetres in one unit for a $INSUNITS code. A code outside the table gives nothing, and
// drawingContent then leaves the scale as it was.
std::optional<double> unitMillimetres(std::int32_t insunits) {
    switch (insunits) {
        case 1:
            return 25.4;
        case 2:
            return 304.8;
        case 4:
            return 1.0;
        case 5:
            return 10.0;
        case 6:
            return 1000.0;
        case 8:
            return 0.0000254;
        case 9:
            return 0.0254;
        case 10:
            return 914.4;
        case 14:
            return 100.0;
        default:
            return std::nullopt;
    }
}

}  // namespace

// The result applies in first and this map second, so the order of the two matters.
Affine Affine::after(const Affine& in) const {
    return {a * in.a + b * in.c, a * in.b + b * in.d,        c * in.a + d * in.c,
            c * in.b + d * in.d, a * in.tx + b * in.ty + tx, c * in.tx + d * in.ty + ty};
}

bool Affine::keepsCircles() const {
    // Columns of equal length and at right angles.
    const double l1 = a * a + c * c, l2 = b * b + d * d, dot = a * b + c * d;
    // Both tests are relative to the larger column, so they work alike for tiny and huge scales; a
    // map that collapses everything to a point fails. Mirroring maps pass, and callers handle the
    // sign of the determinant.
    const double scale = std::max(l1, l2);
    return scale > 0 && std::fabs(l1 - l2) <= 1e-9 * scale && std::fabs(dot) <= 1e-9 * scale;
}

double Affine::largestStretch() const {
    // The largest singular value of the linear part.
    const double p = a * a + b * b + c * c + d * d;
    const double q = det();
    const double disc = std::sqrt(std::max(0.0, p * p / 4 - q * q));
    return std::sqrt(p / 2 + disc);
}

Point CurveSource::at(double t) const {
    return map.apply({std::cos(t), std::sin(t)});
}

DrawingContent drawingContent(const DxfDrawing& drawing, const DrawingOptions& options,
                              double chordLength) {
    DrawingContent out;
    if (const auto v = drawing.headerValue("$INSUNITS")) {
        out.insunits = static_cast<std::int32_t>(parseInteger(*v).value);
    }
    if (const auto v = drawing.headerValue("$ACADVER")) out.acadver = std::string(*v);
    // Converts only when both units are known: 25.4 mm in the drawing against a sheet unit of 10
    // mm gives a scale of 2.54.
    if (options.sheetUnit && out.insunits) {
        if (const auto mm = unitMillimetres(*out.insunits)) {
            out.scale = *mm / millimetresPer(*options.sheetUnit);
        }
    }
    Affine root;
    // At a scale of exactly 1 the root map stays the identity, which lets top-level entities keep
    // their values as read.
    if (out.scale != 1.0) {
        root = {out.scale, 0, 0, out.scale, 0, 0};
        out.plain = false;
    }
    // LINE, ARC and CIRCLE records keep their values as read unless the drawing is converted.
    Converter converter(drawing, options, chordLength, out);
    for (const DxfEntity& e : drawing.entities) {
        if (e.inPaperSpace()) continue;
        converter.entity(e, root, true);
    }
    return out;
}

}  // namespace sheetnest
