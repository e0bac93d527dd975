// The loose entities of a part drawing: straight edges, arcs and circles, and their lists. Every
// list grows at its front; walks run from the first element (the one inserted last).
#pragma once

#include <cstdint>
#include <list>

#include "geometry/point.hpp"

namespace sheetnest {

struct Edge {
    Point start;
    Point end;
    // For a chord of a curve: the curve's number in its drawing's curve table and the curve
    // parameters of the chord's start and end; -1 for a straight edge.
    std::int32_t curve = -1;
    double t0 = 0.0;
    double t1 = 0.0;
};

class EdgeList;

// The most chords one drawing may turn its arcs and circles into. A huge radius would otherwise
// ask for billions of edges; a radius of about 1.5 million units still fits at chord length 5.
constexpr double kMaxChords = 2000000.0;

// The largest arc angle, in degrees, taken from a drawing. Raising the end angle by 360 must make
// progress and must end after a bounded number of steps.
constexpr double kMaxArcAngle = 1000000.0;

// The angles of an arc from `start` to `end` (degrees, counter-clockwise) as an arc record keeps
// them: the end raised by whole turns until not below the start; an arc of more than a turn is
// taken modulo 360 as CAD programs take it (its start brought into (-360, 360) and its sweep to at
// most one turn, a whole number of turns being a full circle). Angles beyond kMaxArcAngle in size
// must be refused before.
void normaliseArcAngles(double& start, double& end);

struct Arc {
    Point centre;
    double radius = 0.0;
    double startAngle = 0.0;  // degrees
    double endAngle = 0.0;    // degrees, as normaliseArcAngles leaves it

    Arc() = default;
    // Angles beyond kMaxArcAngle in size end the run.
    Arc(const Point& c, double r, double start, double end);
    // The number of chords the arc is cut into, truncated toward zero but still a double, so
    // that an oversized count can be refused before it is turned into an integer.
    double chordCount(double chordLength) const;
    // Puts the chords of the arc into `edges` with pushFront, in the order they are made; each
    // chord carries `curve` and its angles in radians as its parameters.
    void toEdges(EdgeList& edges, double chordLength, std::int32_t curve = -1) const;
};

struct Circle {
    Point centre;
    double radius = 0.0;

    Circle() = default;
    Circle(const Point& c, double r) : centre(c), radius(r) {}
    // As Arc::chordCount.
    double chordCount(double chordLength) const;
    // Puts the chords of the circle into `edges` with pushFront, in the order they are made; each
    // chord carries `curve` and its angles in radians as its parameters.
    void toEdges(EdgeList& edges, double chordLength, std::int32_t curve = -1) const;
};

template <typename T>
class FrontList {
  public:
    using iterator = typename std::list<T>::iterator;
    using const_iterator = typename std::list<T>::const_iterator;

    void pushFront(const T& item) { items_.push_front(item); }
    iterator erase(iterator it) { return items_.erase(it); }
    void clear() { items_.clear(); }
    std::int32_t count() const { return static_cast<std::int32_t>(items_.size()); }
    bool empty() const { return items_.empty(); }
    const T& front() const { return items_.front(); }
    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

  private:
    std::list<T> items_;
};

class EdgeList : public FrontList<Edge> {};
class ArcList : public FrontList<Arc> {};
class CircleList : public FrontList<Circle> {};

// The two tests of a joined chain: a chain of fewer than three points, or one that does not
// close on itself, raises an error shown on the console.
void checkLoop(const PointList& chain);

}  // namespace sheetnest
