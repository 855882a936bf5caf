// The custom-draw frame memory: two buffers (1536 KB each by default) that custom-drawn objects
// write their per-frame data into on the game thread, while the render thread draws the previous
// frame from the other one; and the list of custom-draw objects (CustomDrawObject.h).
//
// Frames
// - Flip (game thread, at the renderer's frame start): the other buffer becomes current, used
//   bytes and the object count start at 0, the game frame number grows by 1 and is posted to the
//   render-side copy (a command on the process ring, or at once on the render thread), so the
//   render thread sees the new number in order with the frame's commands. A buffer is therefore
//   written again two frames after it was.
// - Collect (game thread, for each view prepared): for every linked object, most recent first:
//   drawn recently = its last-draw frame lies in the 5 frames before the current game frame
//   ((last - current) as unsigned 32-bit is at least 0xFFFFFFFB). Enabled objects drawn recently,
//   and enabled ones with the always-update flag, get their update with the current position and
//   the bytes left; the used bytes grow by what they report and the object count by the objects
//   they report. An object not drawn recently tells its owner 0 (flag 0x10) and 1 (flag 0x20).
//   Answers the frame's object count so far.
// - A callback reporting more bytes than it was given counts as having used what was left (it
//   cannot have written more without overrunning the buffer; later callbacks would get positions
//   past its end). The first time a memory object sees this it prints a warning.
// - An object may unlink itself from within its own callbacks; other objects must not be linked
//   or unlinked while a collection runs.
//
// Threads: everything on the game thread except GetRenderFrame, GetRenderBuffer and the stamp
// that InvokeCustomDraw writes, which are the render thread's. Allocate and Free while no render
// thread reads the buffers (renderer start and exit).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/render/customdraw/CustomDrawObject.h"

namespace qv {

class CCustomDrawMemory {
 public:
  static constexpr uint32_t kDefaultSize = 1536 * 1024;

  CCustomDrawMemory() = default;
  CCustomDrawMemory(const CCustomDrawMemory&) = delete;
  CCustomDrawMemory& operator=(const CCustomDrawMemory&) = delete;

  // Makes both buffers (kept when already made); false when the memory cannot be had.
  bool Allocate(uint32_t size = kDefaultSize);
  void Free();
  bool IsAllocated() const { return buffers_[0] != nullptr; }

  void Flip();
  uint32_t Collect(const RigidTransform& view);

  // Links at the front of the list; an object already linked stays where it is.
  void Link(CustomDrawObject& object);
  // Nothing for an object not linked.
  void Unlink(CustomDrawObject& object);
  CustomDrawObject* GetFirst() const { return head_; }

  uint32_t GetSize() const { return size_; }
  uint32_t GetCurrentIndex() const { return current_; }
  uint32_t GetUsedBytes() const { return used_; }
  uint32_t GetObjectCount() const { return objects_; }
  uint32_t GetGameFrame() const { return gameFrame_; }
  // Null while not allocated.
  uint8_t* GetBuffer(uint32_t index) const { return index < 2 ? buffers_[index].get() : nullptr; }

  // Render thread: the frame number the render thread is at and the buffer of that frame.
  uint32_t GetRenderFrame() const { return renderFrame_; }
  const uint8_t* GetRenderBuffer() const { return buffers_[renderFrame_ & 1].get(); }

 private:
  void SetRenderFrame(uint32_t frame) { renderFrame_ = frame; }
  void WarnOverReport(uint32_t reported, uint32_t left);

  std::unique_ptr<uint8_t[]> buffers_[2];
  uint32_t size_ = 0;
  // The current buffer always equals gameFrame_ & 1 (both start at 0 and change together).
  uint32_t current_ = 0;
  uint32_t used_ = 0;
  uint32_t objects_ = 0;
  uint32_t gameFrame_ = 0;
  uint32_t renderFrame_ = 0;
  CustomDrawObject* head_ = nullptr;
  bool overReportWarned_ = false;
};

// The process's frame memory and list.
CCustomDrawMemory& GetCustomDrawMemory();

// The operations the renderer calls, on the process's frame memory.
bool AllocateCustomDrawMemory();  // renderer start
void FreeCustomDrawMemory();      // exit
void FlipCustomDrawMemory();      // frame start, game thread
uint32_t CollectCustomDrawData(const RigidTransform& view);
void LinkCustomDrawObject(CustomDrawObject& object);
void UnlinkCustomDrawObject(CustomDrawObject& object);

}  // namespace qv
