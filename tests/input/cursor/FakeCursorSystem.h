// A cursor system that records what the service asks of it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/input/cursor/CursorSystem.h"

namespace qv::test {

// Tests set some fields to steer the answers and read others as the log. The cursors it hands out
// are addresses of its own members, so nothing is allocated and FreeCursor only counts.
struct FakeCursorSystem final : ICursorSystem {
  std::vector<bool> visibility;  // every SetCursorVisible, in order
  int created = 0;
  int freed = 0;
  void* current = nullptr;
  CursorImage lastImage;
  bool failCreate = false;
  bool hasWindow = true;
  // Both sizes are odd, so a test can see how halves are rounded.
  int32_t x = 100, y = 50, width = 321, height = 201;
  std::vector<std::pair<int32_t, int32_t>> warps;
  std::vector<bool> captures;
  std::optional<CursorRect> confinement;
  int confinementSets = 0;
  int confinementReleases = 0;

  void SetCursorVisible(bool visible) override { visibility.push_back(visible); }
  void* CreateColorCursor(const CursorImage& image) override {
    // A failed creation leaves the count and the last image as they were.
    if (failCreate) return nullptr;
    lastImage = image;
    ++created;
    // Differs from the arrow's pointer, so a test can tell the two kinds apart, though two cursors
    // of one kind share an address.
    return &lastImage;
  }
  void* CreateArrowCursor() override {
    if (failCreate) return nullptr;
    ++created;
    return &created;
  }
  void FreeCursor(void*) override { ++freed; }
  void SetCursor(void* cursor) override { current = cursor; }
  bool GetClientArea(int32_t& ox, int32_t& oy, int32_t& w, int32_t& h) override {
    if (!hasWindow) return false;
    ox = x, oy = y, w = width, h = height;
    return true;
  }
  void WarpCursor(int32_t sx, int32_t sy) override { warps.emplace_back(sx, sy); }
  void SetCapture(bool on) override { captures.push_back(on); }
  // Reports the last rectangle set and returns false after a release.
  bool GetConfinement(CursorRect& rect) override {
    if (!confinement) return false;
    rect = *confinement;
    return true;
  }
  void SetConfinement(const CursorRect* rect) override {
    if (rect == nullptr) {
      ++confinementReleases;
      confinement.reset();
    } else {
      ++confinementSets;
      confinement = *rect;
    }
  }
};

}  // namespace qv::test
