/*
 * Finds the pixel rectangle that sub-view surfaces cover, and the projection and camera that draw
 * into it. ComputeSubViewRect passes each content polygon to ProjectSubViewPolygon, which clips it
 * with ClipPolygonToPlane before dividing by w, and Unite gathers the resulting boxes into one.
 * FitSubViewProjection then takes that rectangle, while SubViewCamera needs only the entry's
 * values and the main camera. The two functions that answer bool write their output only when they
 * answer true.
 */
#include "engine/render/subview/SubViewGeometry.h"

#include <algorithm>
#include <cmath>

#include "engine/render/world/RenderWorld.h"
#include "engine/render/worldclient/WorldClientData.h"

namespace qv {

namespace {

float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Rounded as the pixel rectangle is: + 0.5, truncated (held inside 32 bits first).
int32_t RoundPixel(float v) {
  // Converting an out-of-range value to int32_t is undefined, so the clamp comes before the cast;
  // double holds both limits exactly. Truncation goes towards zero: 10.6 gives 11, and -1.2 gives
  // 0.
  const double held = std::clamp(static_cast<double>(v) + 0.5, -2147483648.0, 2147483647.0);
  return static_cast<int32_t>(held);
}

// The first box is taken whole, because uniting it with the zero-initialised total would stretch
// the result to pixel (0, 0).
void Unite(SubViewPixelBounds& total, bool& any, const SubViewPixelBounds& b) {
  if (!any) {
    total = b;
    any = true;
    return;
  }
  total.left = std::min(total.left, b.left);
  total.top = std::min(total.top, b.top);
  total.right = std::max(total.right, b.right);
  total.bottom = std::max(total.bottom, b.bottom);
}

}  // namespace

uint32_t ClipPolygonToPlane(const Vec3* points, uint32_t count, const Vec3& normal, float distance,
                            Vec3* out) {
  if (count == 0 || count > kSubViewPolygonMaxPoints) return 0;
  uint32_t n = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const Vec3& a = points[i];
    const Vec3& b = points[(i + 1) % count];
    const float da = Dot(normal, a) - distance;
    const float db = Dot(normal, b) - distance;
    // Each edge writes at most two points, its start and one crossing, which is why the output
    // needs room for twice the polygon limit.
    if (da >= 0.0f) out[n++] = a;
    if ((da >= 0.0f) != (db >= 0.0f)) {
      // The ends lie on different sides here, so da - db cannot be 0. With da = 3 and db = -1, t
      // is 0.75: the crossing lies three quarters of the way from a to b.
      const float t = da / (da - db);
      out[n++] = a + t * (b - a);
    }
  }
  return n;
}

bool ProjectSubViewPolygon(const CViewState& view, const Vec3* points, uint32_t count,
                           SubViewPixelBounds* out) {
  const Vec3 forward = view.camera.rotation.GetForward();
  const float nearZ =
      view.mode == ViewMode::kPerspective ? std::max(view.nearZ, kSubViewMinimumNear) : view.nearZ;
  Vec3 clipped[kSubViewClippedMaxPoints];
  // The near plane is the plane through the eye moved nearZ along the view direction, which takes
  // a unit-length forward: an eye at 10 along it with nearZ 0.5 clips at 10.5.
  const uint32_t n =
      ClipPolygonToPlane(points, count, forward, Dot(forward, view.camera.position) + nearZ, clipped);
  SubViewPixelBounds bounds;
  bool any = false;
  for (uint32_t i = 0; i < n; ++i) {
    const Vec4 p =
        Matrix4::TransformVector4(view.worldToPixel, {clipped[i].x, clipped[i].y, clipped[i].z, 1.0f});
    const float x = p.x / p.w;
    const float y = p.y / p.w;
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    Unite(bounds, any, {x, y, x, y});
  }
  if (!any) return false;
  bounds.left = std::max(bounds.left, static_cast<float>(view.rect.left));
  bounds.top = std::max(bounds.top, static_cast<float>(view.rect.top));
  bounds.right = std::min(bounds.right, static_cast<float>(view.rect.right));
  bounds.bottom = std::min(bounds.bottom, static_cast<float>(view.rect.bottom));
  // Equal edges pass, so a polygon seen edge-on still adds its zero-width box to the union; only
  // the final rectangle must have an area.
  if (!(bounds.right >= bounds.left) || !(bounds.bottom >= bounds.top)) return false;
  *out = bounds;
  return true;
}

bool ComputeSubViewRect(const CViewState& view, const SectionRef* sections, uint32_t sectionCount,
                        PixelRect* out, const SubViewSwitches& switches) {
  if (!switches.subViews) return false;
  SubViewPixelBounds total;
  bool any = false;
  for (uint32_t s = 0; s < sectionCount; ++s) {
    const SectionRef& section = sections[s];
    if (section.data == nullptr || !section.IsValid()) continue;
    const CWorldClientData& data = *section.data;
    const uint32_t contentIndex = data.GetSection(section.index).content;
    if (contentIndex == kNoIndex) continue;
    const ContentRecord& content = data.GetContent(contentIndex);
    const ContentPolygon* polygons = data.GetContentPolygons(content);
    if (polygons == nullptr) continue;
    for (uint32_t p = 0; p < content.polygonCount; ++p) {
      SubViewPixelBounds bounds;
      if (ProjectSubViewPolygon(view, data.GetPolygonPoints(polygons[p]), polygons[p].pointCount, &bounds)) {
        Unite(total, any, bounds);
      }
    }
  }
  if (!any) return false;
  PixelRect rect{RoundPixel(total.left), RoundPixel(total.top), RoundPixel(total.right),
                 RoundPixel(total.bottom)};
  // Rounding can move an edge outside the view again: a right edge of -5 becomes -4, since -4.5
  // truncates towards zero.
  rect.left = std::max(rect.left, view.rect.left);
  rect.top = std::max(rect.top, view.rect.top);
  rect.right = std::min(rect.right, view.rect.right);
  rect.bottom = std::min(rect.bottom, view.rect.bottom);
  // A thin sliver can vanish in rounding: edges at 100.1 and 100.4 both become 100 and are refused
  // here. The whole-view switch applies only after this test, so a surface must still be seen.
  if (rect.right <= rect.left || rect.bottom <= rect.top) return false;
  *out = switches.wholeViewRect ? view.rect : rect;
  return true;
}

void FitSubViewProjection(const PixelRect& viewRect, const ViewPair& size, const ViewPair& offset,
                          const PixelRect& rect, ViewPair* fittedSize, ViewPair* fittedOffset) {
  // Projection-plane units per pixel across the view rectangle.
  const double width = static_cast<double>(int64_t{viewRect.right} - viewRect.left);
  const double height = static_cast<double>(int64_t{viewRect.bottom} - viewRect.top);
  // The view rectangle must not be empty, as its width and height are divisors. For a view 800
  // pixels wide with size.x 2 and offset.x 0, a pixel is 0.005 units; pixels 400 to 800 then span
  // 0 to 2, giving size 1 and offset 1.
  const double unitsX = 2.0 * size.x / width;
  const double unitsY = 2.0 * size.y / height;
  const double leftEdge = offset.x - static_cast<double>(size.x);
  const double topEdge = offset.y + static_cast<double>(size.y);
  const double left = leftEdge + (int64_t{rect.left} - viewRect.left) * unitsX;
  const double right = leftEdge + (int64_t{rect.right} - viewRect.left) * unitsX;
  // Pixel rows grow downwards while the projection's y grows upwards, hence the subtraction.
  const double top = topEdge - (int64_t{rect.top} - viewRect.top) * unitsY;
  const double bottom = topEdge - (int64_t{rect.bottom} - viewRect.top) * unitsY;
  *fittedSize = {static_cast<float>((right - left) * 0.5), static_cast<float>((top - bottom) * 0.5)};
  *fittedOffset = {static_cast<float>((right + left) * 0.5), static_cast<float>((top + bottom) * 0.5)};
}

RigidTransform SubViewCamera(const RigidTransform& entryTransform, const Vec3& referencePoint, float scale,
                             const RigidTransform& eye) {
  RigidTransform camera;
  // The eye's offset is scaled but not turned by the entry's rotation: at scale 0.5, an eye 10
  // units from the reference point puts the camera 5 units from the entry.
  camera.position = entryTransform.position + scale * (eye.position - referencePoint);
  camera.rotation = Quaternion::Multiply(entryTransform.rotation, eye.rotation);
  return camera;
}

}  // namespace qv
