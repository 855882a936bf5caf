#include "engine/render/lighting/LightLists.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/render/lighting/LightSelection.h"
#include "engine/render/lighting/LightVolumes.h"
#include "engine/render/renderer/RenderSceneParams.h"
#include "engine/render/scene/SceneLights.h"

namespace qv {
namespace {

// A point's pixel is taken only in front of this w: nearer, the projection blows up or flips.
constexpr float kLeastPixelW = 0.001f;

uint16_t ClampPixel(float value) {
  // Callers have already refused non-finite values.
  return static_cast<uint16_t>(std::clamp(value, 0.0f, 65535.0f));
}

}  // namespace

LightList& GetFirstLightList() {
  static LightList list;
  return list;
}

LightList& GetSecondLightList() {
  static LightList list;
  return list;
}

bool LightRectsOverlap(const LightScreenRect& a, const LightScreenRect& b) {
  return a.left < b.right && a.top < b.bottom && b.left < a.right && b.top < a.bottom;
}

uint32_t LightVolumeCorners(const CSceneLight& light, Vec3 (&corners)[12]) {
  const LightVolumeShape shape = LightVolumeShapeOf(light);
  if (shape.kind == LightVolumeKind::kNone) return 0;
  const Vec3* unit = nullptr;
  const uint32_t count = UnitVolumeCorners(shape.kind, &unit);
  const Matrix3x4 toWorld = LightObjectToWorld(light);
  for (uint32_t i = 0; i < count; ++i)
    corners[i] = toWorld.TransformPoint(MapUnitVolumePoint(shape, unit[i]));
  return count;
}

bool ComputeLightScreenRect(const Matrix4& worldToPixel, const CSceneLight& light, LightScreenRect& rect) {
  Vec3 corners[12];
  const uint32_t count = LightVolumeCorners(light, corners);
  if (count == 0) {
    rect = LightScreenRect{};
    return false;
  }
  float minX = 65535.0f;
  float minY = 65535.0f;
  float maxX = 0.0f;
  float maxY = 0.0f;
  for (uint32_t i = 0; i < count; ++i) {
    const Vec4 p =
        Matrix4::TransformVector4(worldToPixel, Vec4{corners[i].x, corners[i].y, corners[i].z, 1.0f});
    // NaN fails the comparison too: a light that cannot be placed covers the whole screen.
    if (!(p.w >= kLeastPixelW)) {
      rect = kWholeScreenLightRect;
      return true;
    }
    const float x = p.x / p.w;
    const float y = p.y / p.w;
    if (!std::isfinite(x) || !std::isfinite(y)) {
      rect = kWholeScreenLightRect;
      return true;
    }
    minX = std::min(minX, std::clamp(x, 0.0f, 65535.0f));
    minY = std::min(minY, std::clamp(y, 0.0f, 65535.0f));
    maxX = std::max(maxX, std::clamp(x, 0.0f, 65535.0f));
    maxY = std::max(maxY, std::clamp(y, 0.0f, 65535.0f));
  }
  rect = LightScreenRect{ClampPixel(minX), ClampPixel(minY), ClampPixel(maxX), ClampPixel(maxY)};
  return false;
}

namespace {

// Runs up to this long compare each entry with its whole group; longer ones look the group up
// through a grid, so thousands of small lights (which rarely overlap, so their groups grow long)
// do not cost a comparison with every earlier light of the group.
constexpr size_t kDirectPartitionLength = 64;
// Cells of 32 x 32 pixels over the first 4096 pixels of each axis; pixels beyond fall into the
// last column or row.
constexpr uint32_t kCellShift = 5;
constexpr uint32_t kGridSide = 128;

// Rectangles without width never overlap each other, nor do those without height.
enum Shape : uint8_t { kArea, kNoWidth, kNoHeight, kShapeCount };

Shape ShapeOf(const LightScreenRect& rect) {
  if (rect.left == rect.right) return kNoWidth;
  return rect.top == rect.bottom ? kNoHeight : kArea;
}

// The rectangles of the open group by the grid cells their bounds touch, so two that overlap
// always share a cell; each cell keeps them by shape, so a query skips the shape of its own that
// it cannot overlap (thousands of lights seen as a single pixel row or column stay cheap).
class GroupGrid {
 public:
  GroupGrid() {
    for (auto& cells : cells_) cells.resize(kGridSide * kGridSide);
  }

  bool Overlaps(std::span<const LightEntry> run, const LightScreenRect& rect) const {
    const Shape own = ShapeOf(rect);
    bool found = false;
    Visit(rect, [&](uint32_t cell) {
      for (uint8_t shape = 0; shape < kShapeCount && !found; ++shape) {
        if (shape != kArea && shape == own) continue;
        found = AnyOverlap(run, cells_[shape][cell], rect);
      }
    });
    return found;
  }

  void Insert(uint32_t index, const LightScreenRect& rect) {
    std::vector<std::vector<uint32_t>>& cells = cells_[ShapeOf(rect)];
    Visit(rect, [&](uint32_t cell) {
      used_.push_back(cell);
      cells[cell].push_back(index);
    });
  }

  void Clear() {
    for (const uint32_t cell : used_) {
      for (auto& cells : cells_) cells[cell].clear();
    }
    used_.clear();
  }

 private:
  static bool AnyOverlap(std::span<const LightEntry> run, const std::vector<uint32_t>& cell,
                         const LightScreenRect& rect) {
    for (const uint32_t index : cell) {
      if (LightRectsOverlap(run[index].rect, rect)) return true;
    }
    return false;
  }

  template <typename Each>
  static void Visit(const LightScreenRect& rect, Each each) {
    const auto cellOf = [](uint32_t pixel) { return std::min(kGridSide - 1, pixel >> kCellShift); };
    for (uint32_t y = cellOf(rect.top); y <= cellOf(rect.bottom); ++y) {
      for (uint32_t x = cellOf(rect.left); x <= cellOf(rect.right); ++x) each(y * kGridSide + x);
    }
  }

  std::vector<std::vector<uint32_t>> cells_[kShapeCount];
  std::vector<uint32_t> used_;
};

// Kept between views (render thread only): its cells keep their capacity.
GroupGrid& PartitionGrid() {
  static GroupGrid grid;
  return grid;
}

}  // namespace

void PartitionLightRun(std::span<LightEntry> run) {
  size_t front = 0;
  for (size_t i = 0; i < run.size(); ++i) {
    if (run[i].fullScreen == 0) continue;
    std::swap(run[front], run[i]);
    run[front].stencilClear = 1;
    ++front;
  }
  const std::span<LightEntry> rest = run.subspan(front);
  if (rest.size() <= kDirectPartitionLength) {
    size_t groupStart = 0;
    for (size_t i = 0; i < rest.size(); ++i) {
      rest[i].stencilClear = 0;
      for (size_t j = groupStart; j < i; ++j) {
        if (LightRectsOverlap(rest[j].rect, rest[i].rect)) {
          rest[i - 1].stencilClear = 1;
          groupStart = i;
          break;
        }
      }
    }
  } else {
    GroupGrid& group = PartitionGrid();
    for (size_t i = 0; i < rest.size(); ++i) {
      rest[i].stencilClear = 0;
      if (group.Overlaps(rest, rest[i].rect)) {
        rest[i - 1].stencilClear = 1;
        group.Clear();
      }
      group.Insert(static_cast<uint32_t>(i), rest[i].rect);
    }
    group.Clear();
  }
  if (!run.empty()) run.back().stencilClear = 1;
}

void OrderLightList(LightList& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const LightEntry& a, const LightEntry& b) { return a.key < b.key; });
  size_t start = 0;
  while (start < list.size()) {
    size_t end = start + 1;
    while (end < list.size() && list[end].key == list[start].key) ++end;
    PartitionLightRun(std::span<LightEntry>(list.data() + start, end - start));
    start = end;
  }
}

void BuildLightLists(const LightListView& view, std::span<CSceneObject* const> objects, LightList& first,
                     LightList& second) {
  first.clear();
  second.clear();
  if (view.params == nullptr) return;
  for (CSceneObject* object : objects) {
    if (object == nullptr || object->GetKind() != kSceneObjectKindLight) continue;
    auto* light = static_cast<CSceneLight*>(object);
    const float intensity = LightIntensity(*view.params, *light, view.eye);
    if (!ShouldDrawLight(view.params->lightDetail, *light, intensity)) continue;
    LightEntry entry;
    entry.key = light->GetSortKey();
    entry.fullScreen = ComputeLightScreenRect(view.worldToPixel, *light, entry.rect) ? 1 : 0;
    entry.stencilClear = 1;
    entry.light = light;
    (light->GetListSelector() != 0 ? first : second).push_back(entry);
  }
  OrderLightList(first);
  OrderLightList(second);
}

}  // namespace qv
