// The bubble manager: for each category of objects, the set of objects that are "in" the bubble
// around the viewers.
//
// What it is for
// - The game module registers categories (a budget of objects in at a time, how many may enter
//   and leave per update, and enter / refresh / leave callbacks), adds objects with a centre, a
//   reach and a user value, and calls Update with the viewer spheres once a frame. An object is
//   eligible while a viewer centre lies within its reach; the manager asks it in (enter), tells it
//   when it drifts out of the distance band the callbacks gave it (refresh), and sends it out when
//   no viewer is within reach any more (leave).
// - Three independent instances are registered: "IBubbleMgr.Default", "IBubbleMgr.Server" and
//   "IBubbleMgr.Client"; the engine client and server hand out their own side's instance.
//
// Who calls it, on which thread
// - One side's main-thread code only (the game module through the engine interfaces, the sample
//   game). Nothing here locks.
//
// Rules worth knowing
// - Distance key: the integer part of the distance to the nearest viewer centre; with no viewers,
//   or when it does not fit a 32-bit integer (or is not a number), the key is INT_MIN and the
//   object neither enters nor leaves by Update.
// - Candidates: leave and refresh consider in-objects with keys above 10; enter considers
//   out-objects with keys of 0 and above (an object standing on a viewer can enter). When more
//   candidates qualify than an update may move, the farthest are kept (BubbleCandidateSet.h holds
//   that order as one comparison). Callbacks are called in no particular order.
// - Update allocates nothing: each category owns its fixed candidate sets, sized when it is
//   added.
// - Callbacks may call RemoveObject, AddObject, AddCategory and LeaveAll on the same manager
//   during Update: the candidates are gathered first, an entry removed meanwhile is only retired
//   (skipped, freed when Update ends), and an entry moved by LeaveAll is skipped where it no longer
//   belongs. A nested Update from a callback is ignored.
// - A null enter callback refuses every candidate; a null refresh or leave callback is skipped
//   (the object still leaves).
// - A BubbleHandle is the only way to an object: keep one handle per object and do not copy it
//   (removing through two copies would free the object twice).
#pragma once

#include <cstdint>
#include <limits>

#include "engine/core/math/Shapes.h"
#include "engine/core/memory/IntrusiveRing.h"
#include "engine/core/registry/InterfaceRegistry.h"

namespace qv {

class IBubbleMgr;

// Asked whether a candidate enters: `distance` is its key as a float; the callback may set the
// band (`nearBand`, `farBand`) the object keeps while in. True lets it in.
using BubbleEnterFn = bool (*)(float distance, uint32_t userValue, float* nearBand, float* farBand);
// Called for an in-object that left its band, to give it a new one.
using BubbleRefreshFn = void (*)(float distance, uint32_t userValue, float* nearBand, float* farBand);
// Told that an object left.
using BubbleLeaveFn = void (*)(uint32_t userValue);

// The description of a category, copied by AddCategory.
struct BubbleCategory {
  uint32_t id = 0;
  uint32_t budget = 0;     // most objects in at a time; clamped to kMaxBubbleBudget
  uint32_t maxEnters = 0;  // most objects entering in one update; clamped to the budget
  uint32_t maxLeaves = 0;  // most objects leaving (and refreshed) in one update; clamped to the budget
  BubbleEnterFn enter = nullptr;
  BubbleRefreshFn refresh = nullptr;
  BubbleLeaveFn leave = nullptr;
};

constexpr uint32_t kMaxBubbleBudget = 4096;
// At most this many viewer spheres and frusta take part in an update.
constexpr uint32_t kMaxBubbleViewers = 4;

// One added object, owned by its manager (which keeps it in contiguous chunks with the others,
// and walks them every update: keep it small).
struct BubbleEntry : ListNode<> {
  Sphere sphere;          // centre and reach
  float nearBand = 0.0f;  // an in-object nearer than this is refreshed
  float farBand = std::numeric_limits<float>::max();  // an in-object farther than this is refreshed
  uint32_t userValue = 0;
  uint32_t categoryIndex : 30 = 0;  // in the order the categories were added
  uint32_t inside : 1 = 0;
  uint32_t retired : 1 = 0;  // removed during an update or LeaveAll, freed when it ends
};

// The game module's hold on one object; both null when unused.
struct BubbleHandle {
  BubbleEntry* entry = nullptr;
  IBubbleMgr* manager = nullptr;
};

// Six planes of a view frustum (kept by the manager; they take no part in the choice).
struct BubbleFrustum {
  Plane planes[6];
};

// Operations in slot order, after the destructor and GetClassName ("CBubbleMgr").
class IBubbleMgr : public IBaseInterface {
 public:
  // Appends a category with empty rings. False (nothing changes) when a category with that id
  // exists or its candidate sets cannot be allocated.
  virtual bool AddCategory(const BubbleCategory& category) = 0;
  // Adds an object to the front of the category's out-ring and makes the handle hold it. An
  // unknown category (or a null handle) changes nothing and answers false; otherwise the handle's
  // current object is removed first, as RemoveObject does. False also when memory ran out (the
  // handle is then empty).
  virtual bool AddObject(BubbleHandle* handle, uint32_t categoryId, const Sphere& sphere,
                         uint32_t userValue) = 0;
  // Frees the handle's object without any callback and empties the handle. Nothing for a null or
  // empty handle; a handle of another manager is passed to that manager.
  virtual void RemoveObject(BubbleHandle* handle) = 0;
  // Stores up to kMaxBubbleViewers frusta and viewer spheres (a null array counts as none), then
  // moves objects in and out of each category in the order the categories were added.
  virtual void Update(const BubbleFrustum* frusta, uint32_t frustumCount, const Sphere* viewers,
                      uint32_t viewerCount) = 0;
  // Every in-object of every category moves out, with its leave callback.
  virtual void LeaveAll() = 0;
};

IBubbleMgr& GetDefaultBubbleMgr();
IBubbleMgr& GetServerBubbleMgr();
IBubbleMgr& GetClientBubbleMgr();

}  // namespace qv
