// Integer (pixel) and float rectangles {left, top, right, bottom}, as the scene code cuts views,
// scissors and screen-space bounds. A rectangle is valid when right >= left and bottom >= top; a
// valid rectangle may be empty (zero width or height).
#pragma once

#include <cstdint>

namespace qv {

struct IntRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

struct FloatRect {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
};

inline bool operator==(const IntRect& a, const IntRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline bool operator==(const FloatRect& a, const FloatRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool IsValidRect(const IntRect& r);
bool IsValidRect(const FloatRect& r);  // false when any side is NaN

// The larger of the two first corners and the smaller of the two second corners; a result that is
// not valid (the rectangles do not meet) becomes all zeros. Touching rectangles give an empty,
// valid rectangle on the shared edge.
IntRect IntersectRects(const IntRect& a, const IntRect& b);
FloatRect IntersectRects(const FloatRect& a, const FloatRect& b);

// Strict overlap: a.left < b.right, a.top < b.bottom, b.left < a.right and b.top < a.bottom. Touching
// rectangles do not overlap.
bool RectsOverlap(const FloatRect& a, const FloatRect& b);

// The smallest rectangle holding both: the smaller first corner and the larger second corner. It
// does not know empty rectangles: a union that starts from all zeros holds the origin.
FloatRect UnionRects(const FloatRect& a, const FloatRect& b);

}  // namespace qv
