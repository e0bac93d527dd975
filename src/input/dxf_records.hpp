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
};

class EdgeList;

struct Arc {
    Point centre;
    double radius = 0.0;
    double startAngle = 0.0;  // degrees
    double endAngle = 0.0;    // degrees, raised by 360 until not below startAngle

    Arc() = default;
    Arc(const Point& c, double r, double start, double end);
    // Puts the chords of the arc into `edges` with pushFront, in the order they are made.
    void toEdges(EdgeList& edges, double chordLength) const;
};

struct Circle {
    Point centre;
    double radius = 0.0;

    // Puts the chords of the circle into `edges` with pushFront, in the order they are made.
    void toEdges(EdgeList& edges, double chordLength) const;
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

// The two tests of a joined chain, each with its console message on failure.
bool checkLoop(const PointList& chain);

}  // namespace sheetnest
