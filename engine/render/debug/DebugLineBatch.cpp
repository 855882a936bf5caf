#include "engine/render/debug/DebugLineBatch.h"

namespace qv {
namespace {

std::vector<DebugPolygon>& Batch() {
  static std::vector<DebugPolygon> batch;
  return batch;
}

}  // namespace

void CDebugLineBatch::AddPolygon(const Vec3* points, uint32_t count, uint32_t colour) {
  if (points == nullptr || count < 2) return;
  Batch().push_back(DebugPolygon{std::vector<Vec3>(points, points + count), colour});
}

const std::vector<DebugPolygon>& CDebugLineBatch::GetPolygons() { return Batch(); }

void CDebugLineBatch::Clear() { Batch().clear(); }

}  // namespace qv
