/*
 * Intersects, joins and compares rectangles by their sides. Both intersection overloads share one
 * template, which relies on IsValidRect to spot rectangles that do not meet.
 */
#include "engine/render/culling/Rectangles.h"

namespace qv {
namespace {

template <typename T>
T Larger(T a, T b) {
  return a > b ? a : b;
}
template <typename T>
T Smaller(T a, T b) {
  return a < b ? a : b;
}

template <typename Rect>
Rect Intersect(const Rect& a, const Rect& b) {
  const Rect r{Larger(a.left, b.left), Larger(a.top, b.top), Smaller(a.right, b.right), Smaller(a.bottom, b.bottom)};
  // Spans 0 to 10 and 20 to 30 give left 20 and right 10, which is invalid and becomes zeros.
  return IsValidRect(r) ? r : Rect{};
}

}  // namespace

bool IsValidRect(const IntRect& r) { return r.right >= r.left && r.bottom >= r.top; }
bool IsValidRect(const FloatRect& r) { return r.right >= r.left && r.bottom >= r.top; }

IntRect IntersectRects(const IntRect& a, const IntRect& b) { return Intersect(a, b); }
FloatRect IntersectRects(const FloatRect& a, const FloatRect& b) { return Intersect(a, b); }

bool RectsOverlap(const FloatRect& a, const FloatRect& b) {
  // A zero-width rectangle strictly inside another still overlaps: 5 to 5 within 0 to 10 passes
  // both horizontal tests.
  return a.left < b.right && a.top < b.bottom && b.left < a.right && b.top < a.bottom;
}

FloatRect UnionRects(const FloatRect& a, const FloatRect& b) {
  return {Smaller(a.left, b.left), Smaller(a.top, b.top), Larger(a.right, b.right), Larger(a.bottom, b.bottom)};
}

}  // namespace qv
