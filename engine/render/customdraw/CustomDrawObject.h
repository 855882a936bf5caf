// The custom-draw object: the record by which an object drawn by code outside the renderer joins
// each frame. Scene-object handles of custom-drawn meshes embed one and link it into the
// frame memory's list (CustomDrawMemory.h); the game side's collection pass calls its update
// callback, which writes what the object will draw into the frame memory, and the render thread
// later calls its draw callback (CustomDrawInvoke.h).
//
// Flags: kCustomDrawEnabled (1) the object is updated; kCustomDrawAlwaysUpdate (8) even when it
// was not drawn recently; kCustomDrawNotifyOwner0 (0x10) / kCustomDrawNotifyOwner1 (0x20) tell
// the owner with 0 / 1 each time the collection finds it not drawn recently.
//
// Draw data: two records, one per frame-memory buffer. The update of game frame n fills record
// n & 1 (passed to the update) while the render thread may still draw frame n - 1 from the other;
// the draw of render frame n reads record n & 1. So neither thread touches what the other writes.
//
// Threads: the links, flags, callback, owner and user data belong to the game thread; the
// last-draw frame is stamped on the render thread and read by the game thread (atomic).
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/math/Transform.h"
#include "engine/core/math/Vec.h"

namespace qv {

class IDynamicBuffers;
struct CustomDrawObject;

inline constexpr uint8_t kCustomDrawEnabled = 0x1;
inline constexpr uint8_t kCustomDrawAlwaysUpdate = 0x8;
inline constexpr uint8_t kCustomDrawNotifyOwner0 = 0x10;
inline constexpr uint8_t kCustomDrawNotifyOwner1 = 0x20;

// What the update hands on to the draw: a record (as a rule the object's data in the frame
// memory) and two words.
struct CustomDrawData {
  const void* record = nullptr;
  uint32_t words[2] = {0, 0};
};

// What the collection pass gives an update callback.
struct CustomDrawUpdate {
  CustomDrawObject* object = nullptr;
  void* userData = nullptr;
  const RigidTransform* view = nullptr;  // the camera of the view being prepared
  bool drawnRecently = false;
  uint8_t* position = nullptr;         // the first free byte of this frame's memory (null without memory)
  uint32_t bytesLeft = 0;              // room from there on
  CustomDrawData* drawData = nullptr;  // this frame's draw data of the object
};

// What an update reports: the bytes it wrote from `position` on, and the objects it counts.
struct CustomDrawUse {
  uint32_t bytes = 0;
  uint32_t objects = 0;
};

// The outside code's side (the game module implements it).
class ICustomDrawCallback {
 public:
  // Game thread, during the collection pass.
  virtual void Update(const CustomDrawUpdate& update, CustomDrawUse& use) = 0;
  // Render thread: draws through the dynamic buffers with the eye position and the draw data
  // its update of that frame left.
  virtual void Draw(IDynamicBuffers& buffers, const Vec3& eye, const CustomDrawData& drawData) = 0;

 protected:
  ~ICustomDrawCallback() = default;
};

// The owner of the object (the scene-object handle): told, on the game thread, when the object
// was not drawn recently (index 0 for flag 0x10, 1 for flag 0x20).
class ICustomDrawOwner {
 public:
  virtual void OnNotDrawnRecently(uint32_t index) = 0;

 protected:
  ~ICustomDrawOwner() = default;
};

struct CustomDrawObject {
  // The frame memory's list (most recently linked first).
  CustomDrawObject* previous = nullptr;
  CustomDrawObject* next = nullptr;
  bool linked = false;

  uint8_t flags = 0;
  // The render-side frame number of the last draw.
  std::atomic<uint32_t> lastDrawFrame{0};
  ICustomDrawCallback* callback = nullptr;
  ICustomDrawOwner* owner = nullptr;
  void* userData = nullptr;
  CustomDrawData drawData[2];
};

}  // namespace qv
