// A plane point that carries its own coincidence radius, and the list of points that grows at its
// front.
#pragma once

#include <cstdint>
#include <deque>

namespace sheetnest {

struct Point {
    double x = 0.0;
    double y = 0.0;
    double tol = 1e-15;  // another point coincides with this one when strictly nearer than this

    Point() = default;
    Point(double px, double py) : x(px), y(py) {}

    double distance(const Point& other) const;
    // dx*dx + dy*dy < r*r, strictly.
    bool isWithin(const Point& other, double r) const;
    // dx*dx + dy*dy < tol*tol with this point's own tol (not the other's).
    bool coincides(const Point& other) const;
    // Turns the point about `centre` by `angle` radians, counter-clockwise; `tol` stays.
    void rotate(const Point& centre, double angle);
};

// Points inserted at the front only: a walk from the front yields the most recent first.
class PointList {
  public:
    using const_iterator = std::deque<Point>::const_iterator;
    using iterator = std::deque<Point>::iterator;

    void pushFront(const Point& p) { items_.push_front(p); }
    iterator erase(iterator it) { return items_.erase(it); }
    void clear() { items_.clear(); }
    std::int32_t count() const { return static_cast<std::int32_t>(items_.size()); }
    bool empty() const { return items_.empty(); }

    const Point& front() const { return items_.front(); }
    const Point& back() const { return items_.back(); }
    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

  private:
    std::deque<Point> items_;
};

}  // namespace sheetnest
