// What the "wldclnt" handler does with a world's render data besides the queries: reading a file
// into a new object (both arenas, every index checked), resolving its names at finalise and
// giving everything back at free. The handler (WorldClientResourceType.cpp) adds the render
// world's calls; tests and tools use these directly.
//
// Threads: Read on the resource loader thread; Resolve, ReleaseResources and Destroy on the render
// thread (Destroy also on the loader thread for data never finalised).
#pragma once

#include <cstdint>

namespace qv {

class CWorldClientData;
class IStreamIn;

class WorldClientStore {
 public:
  // The data read from the stream (a "WDSC" version 3 file), or null with nothing left behind.
  // On refusal `why` (when given) names the reason, a static text.
  static CWorldClientData* Read(IStreamIn& stream, const char** why = nullptr);
  // World id = ComputeNameHash(name) (null counts as ""); each mesh, material and prefab is looked
  // up by name and held; each instance gets its root node index from the named-instance table
  // (key: the hash of its prefab's name; value: its file value). The string table is freed.
  static void Resolve(CWorldClientData& data, const char* name);
  // Releases every resource Resolve took (the handles become null).
  static void ReleaseResources(CWorldClientData& data);
  // ReleaseResources, then both arenas and the string table are freed and the object returns to
  // its pool. Null is ignored. No render-world call: the handler unlinks first.
  static void Destroy(CWorldClientData* data);
  // Objects taken from the pool and not given back (tests).
  static uint32_t CountLive();
};

}  // namespace qv
