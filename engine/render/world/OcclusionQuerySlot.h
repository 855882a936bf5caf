// COcclusionQuerySlot: how much of a custom mesh was visible, measured by a double-buffered pair
// of occlusion queries and read one frame late. The batch queue's custom-draw path draws a mesh
// holding a slot twice (DrawCustomObjectTwoPass, through IOcclusionQuerySlot): Flip, query 0
// around the normal draw, query 1 around a second draw that passes every depth test,
// ClearPending. A frame later Update reads the pair of the other parity
// without waiting: visible fraction = count0 / count1, or 1.0 when count1 is 0 (nothing to
// compare against). Never flipped gives 0; a pair still being drawn, or whose counts are not ready
// yet, keeps the last result; a failed read gives 0.
//
// The occlusion-query pool (OcclusionQueryPool.h) owns 128 slots: Reset when a mesh takes one,
// ReleaseQueries when it is returned and on device loss, CreateQueries after the restore. The
// device's occlusion queries count samples passed and answer "not ready" until the GPU finished;
// nothing here ever waits for the GPU or flushes it.
//
// Threads: render thread (pool, draws, Update); device loss and restore on the main thread while
// the render thread idles. GetResult may be read from any thread: the result is atomic (a lone
// float with no other data hanging on it).
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/render/customdraw/CustomDrawInvoke.h"

namespace devicekit {
class IQuery;
}

namespace qv {

class COcclusionQuerySlot : public IOcclusionQuerySlot {
 public:
  COcclusionQuerySlot() = default;
  virtual ~COcclusionQuerySlot();
  COcclusionQuerySlot(const COcclusionQuerySlot&) = delete;
  COcclusionQuerySlot& operator=(const COcclusionQuerySlot&) = delete;

  // Taken from the pool: remembers its index, clears its state and makes its queries.
  void Reset(uint32_t index);
  // Makes the four device queries that are missing and clears result, flags and parity; false
  // when there is no device or it refused one (a missing query is made again at Begin).
  bool CreateQueries();
  // Releases the four queries and clears the same fields.
  void ReleaseQueries();
  bool HasQueries() const;

  uint32_t GetIndex() const { return index_; }

  // The draw's side: parity = 1 - parity, pending, issued[parity].
  void Flip() override;
  // Query n (0 or 1) of the current parity: made when missing, then its begin / its end issued.
  void Begin(uint32_t n) override;
  void End(uint32_t n) override;
  void ClearPending() override;
  // Reads the other parity's pair into the result (see above).
  virtual void Update();
  // The last visible fraction (0 at first).
  virtual float GetResult() const { return result_.load(std::memory_order_relaxed); }

  bool IsPending() const { return pending_ != 0; }
  // Whether the pair of that parity was drawn and not read yet.
  bool IsIssued(uint32_t parity) const { return parity < 2 && issued_[parity] != 0; }
  uint32_t GetParity() const { return parity_; }

 private:
  void ClearState();
  devicekit::IQuery* MakeQuery();

  uint32_t index_ = 0;
  std::atomic<float> result_{0.0f};
  uint8_t pending_ = 0;
  uint8_t issued_[2] = {0, 0};
  devicekit::IQuery* queries_[2][2] = {{nullptr, nullptr}, {nullptr, nullptr}};
  uint32_t parity_ = 0;
};

}  // namespace qv
