// The object-resource container ("objres" files): a small header and a run of typed records, each
// the bytes of one sub-resource (a property database, an object list, collision data, ...).
//
// Contract
// - WalkObjRes reads the header from the stream's current position, then hands each record in file
//   order to the visitor as (record, a stream of exactly the record's bytes). Whatever the visitor
//   reads, the walk goes on at the next record: reads past a record's end fail inside the record
//   stream and the parent is moved to the record's end afterwards.
// - The file is outside input: the record count is refused when its record heads alone would not
//   fit in the bytes the stream holds, and a record whose size runs past the end stops the walk
//   with an error (records before it have been visited; a loader discards what they gave).
// - Every record is handed over, size 0 and unknown keys too: which records load is the caller's
//   choice (the engine skips keys without a registered type and empty records).
// - Any thread; the visitor runs on the caller's thread.
//
// File format (little-endian)
//   offset 0   u32 magic "OBJR", u32 version (6), u32 value (kept with the object resource, not
//              interpreted), u32 record count
//         16   records: u32 type key (ComputeNameHash of a resource type name, e.g.
//              "ObjRes.ObjList"), u32 byte size, then that many bytes
// An object resource stores its property database before its object lists: sub-resources are
// finalised in record order, and a list needs the database of its resource.
#pragma once

#include <cstdint>

#include "engine/core/string/NameHash.h"

namespace qv {

class IStreamIn;

namespace objres {

inline constexpr uint32_t kObjResMagic = 0x524A424F;  // "OBJR" as a little-endian u32
inline constexpr uint32_t kObjResVersion = 6;
inline constexpr uint32_t kObjResHeaderSize = 16;
inline constexpr uint32_t kObjResRecordHeadSize = 8;

// Resource type names of the records an object resource carries, and their keys.
inline constexpr const char* kObjResTypeName = "objres";
inline constexpr const char* kObjListTypeName = "ObjRes.ObjList";
inline constexpr const char* kObjPropsTypeName = "ObjRes.ObjProps";
inline constexpr const char* kWorldPhysicsTypeName = "ObjRes.WorldPhysics";
inline constexpr const char* kVolumeDbTypeName = "ObjRes.VolumeDB";
inline constexpr uint32_t kObjListTypeKey = ComputeNameHash("ObjRes.ObjList");
inline constexpr uint32_t kObjPropsTypeKey = ComputeNameHash("ObjRes.ObjProps");

struct ObjResHeader {
  uint32_t version;
  uint32_t value;
  uint32_t recordCount;
};

struct ObjResRecord {
  uint32_t index;    // in file order, from 0
  uint32_t typeKey;
  uint32_t size;
  uint64_t offset;   // of the record's bytes, from the container's start
};

class IObjResVisitor {
 public:
  // Called once, before any record. False ends the walk (WalkObjRes then answers false).
  virtual bool OnHeader(const ObjResHeader& header) { return true; }
  // bytes holds exactly the record's bytes; it is valid only during the call.
  virtual void OnRecord(const ObjResRecord& record, IStreamIn& bytes) = 0;

 protected:
  ~IObjResVisitor() = default;
};

// True when the whole container was walked; false with a reason otherwise.
bool WalkObjRes(IStreamIn& stream, IObjResVisitor& visitor, const char** error = nullptr);

}  // namespace objres
}  // namespace qv
