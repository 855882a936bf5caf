// Object references of save-kind messages while a world save or restore runs.
//
// A world restored into a fresh server gives its objects new ids, so a save names objects by
// their save index instead: the object's position in the saved object order (0xFFFF for none or
// an object the save leaves out), resolved on restore through the restore's own map from index to
// the object it made. The save or restore installs its map with a CSaveObjectIndexScope for the
// length of the call and the previous one comes back when the scope ends, so nothing outlives a
// call or leaks from one server into another. With no scope installed, save-kind references are
// 16-bit object ids as before.
//
// Threads: main thread only (the server's).
#pragma once

#include <cstdint>

namespace qv {

class CEngineObject;

inline constexpr uint16_t kNoSaveObjectIndex = 0xFFFF;

class ISaveObjectIndex {
 public:
  virtual ~ISaveObjectIndex() = default;
  // The object's save index, kNoSaveObjectIndex when the save leaves it out.
  virtual uint16_t IndexOf(const CEngineObject* object) const = 0;
  // The object made for a save index; null for an index out of range or one whose object was
  // passed over.
  virtual CEngineObject* ObjectAt(uint16_t index) const = 0;
};

// The index installed now; null outside a save or restore.
ISaveObjectIndex* GetSaveObjectIndex();

// Installs `index` for its lifetime and puts back whatever was installed before.
class CSaveObjectIndexScope {
 public:
  explicit CSaveObjectIndexScope(ISaveObjectIndex* index);
  ~CSaveObjectIndexScope();
  CSaveObjectIndexScope(const CSaveObjectIndexScope&) = delete;
  CSaveObjectIndexScope& operator=(const CSaveObjectIndexScope&) = delete;

 private:
  ISaveObjectIndex* index_;
  ISaveObjectIndex* previous_;
};

}  // namespace qv
