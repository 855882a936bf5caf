// COcclusionQuerySlot as the occlusion-query pool needs it today: a slot that knows its index,
// makes its device occlusion query when taken and after a device restore, releases it on loss and
// when returned, and reports a visible fraction. This is a stand-in: the batch queue's slot (the
// double-buffered query pairs drawn through the custom-draw path) replaces it, keeping these
// operations. Until then nothing issues the query, so the fraction stays 1.0 (fully visible: a
// stand-in must never hide an object).
//
// Threads: render thread (the pool's); device loss and restore on the main thread while the
// render thread idles.
#pragma once

#include <cstdint>

namespace devicekit {
class IQuery;
}

namespace qv {

class COcclusionQuerySlot {
 public:
  COcclusionQuerySlot() = default;
  ~COcclusionQuerySlot();
  COcclusionQuerySlot(const COcclusionQuerySlot&) = delete;
  COcclusionQuerySlot& operator=(const COcclusionQuerySlot&) = delete;

  // Taken from the pool: remembers its index, clears its state and makes its query.
  void Reset(uint32_t index);
  // Makes the device query when there is a device and none is held; false when the device
  // refused it (the slot then reports 1.0).
  bool CreateQueries();
  void ReleaseQueries();
  bool HasQueries() const { return query_ != nullptr; }

  uint32_t GetIndex() const { return index_; }
  // The last visible fraction (1.0 until a measurement exists).
  float GetResult() const { return result_; }
  // Reads a finished measurement into the result. The stand-in has none to read.
  void Update();

 private:
  uint32_t index_ = 0;
  float result_ = 1.0f;
  devicekit::IQuery* query_ = nullptr;
};

}  // namespace qv
