// Model files: what every instance of one model shares. A loaded file (CModelFile) holds the
// model's name, its string block, its animation set and skeleton (made by the animation engine
// while the file is read), the child model files whose animations it borrows, the render piece
// names, the physics description (bodies with their collision shapes, constraints, named physics
// states), string pair records and a per-bone table.
//
// Who calls it
// - Only the model file cache (ModelFileCache.h) makes, loads and frees files; instances, the
//   engine model interface and model physics read them through the const operations and hold
//   references (AddRef / ReleaseModelRef).
// - Threads: main thread only, like the cache and the animation engine it calls.
//
// Stored form (little-endian; "MODL", version 50)
// - magic u32, version u32, 19 u32 header counts H0..H18 (ModelHeaderCount names them), the
//   string block (H8 bytes), H18 u32 offsets into it (the animation set's key-string table), the
//   animation-set block (read by the animation engine), the child count u32 and each child's name
//   (u16 length and that many bytes), the extension flag u8, the extension section when the flag
//   is not 0, and last the bone table (H2 u16 values).
// - Extension section: render-string count u32 (low 16 bits), the physics section, H3 piece-name
//   string references, H4 pair records {reference, reference, u32 value}, the extra string's
//   reference. A string reference is a u32 offset into the string block.
// - Physics section: root bone u32 (low 16 bits), radius f32, body count B and B bodies {bone u8,
//   offset position 3 f32 and rotation 4 f32, friction f32, mass f32, group slot u32 (low 16
//   bits), a collision shape in the shape-stream form}, constraint count K and K constraints
//   {type u32 (0-6), bone A u32, bone B u32, pivot A 3 f32, pivot B 3 f32, the type's own fields
//   in the constraint-stream form}, state count S and S states {name reference, then per body:
//   enabled u8, follow strength f32, parent blend f32}.
//
// Memory
// - All variable-sized data (name, strings, string pointers, physics records, piece names, pair
//   records, bone table) lives in ONE block sized by ComputeBlockSize from the header counts
//   alone and handed out in read order, each part rounded up to 8 bytes (pointers live in it).
//   Child-list nodes after the first are allocated separately.
//
// Outside input
// - Counts and offsets come from the file. The block size is computed in checked 64-bit
//   arithmetic, and every count must fit in the bytes the stream has left before anything is
//   allocated. Section counts may not exceed the header's (bodies, constraints per type, states);
//   every string reference lies inside the string block, which must end in a zero byte; body,
//   root and constraint bones lie below the bone count, a bone carries at most one body, and the
//   two bones of a constraint differ and carry bodies; a shape or constraint record that cannot be
//   made fails the load. A failed load leaves the file cleared.
// - The bone table's values are kept as stored: GetBoneRemap answers -1 for a value that names no
//   bone, so callers can refuse it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/math/Transform.h"

namespace qv {

class CModelFileCache;
class CPhysicsConstraintData;
class CPhysicsShape;
class IAnimationEngine;
class IStreamIn;
class Skeleton;
struct BoneRecord;
struct SocketRecord;

inline constexpr uint32_t kModelFileMagic = 0x4C444F4D;  // the bytes "MODL"
inline constexpr uint32_t kModelFileVersion = 50;
inline constexpr uint32_t kModelHeaderCountTotal = 19;
// The longest child-model name kept; longer names are cut and the rest skipped.
inline constexpr uint32_t kModelChildNameMax = 259;
// The bone-to-body table's value for a bone without a body, and a body without a parent body.
inline constexpr uint8_t kModelNoBody = 255;
inline constexpr uint32_t kModelBoneToBodyEntries = 256;
inline constexpr uint32_t kModelConstraintTypeCount = 7;

// The header counts by index.
enum ModelHeaderCount : uint32_t {
  kModelKeyCount = 0,         // keys of all the set's animations
  kModelAnimationCount = 1,
  kModelBoneCount = 2,        // must not be 0
  kModelPieceCount = 3,
  kModelPairCount = 4,
  kModelUnusedCount = 5,      // handed to the set, which does not use it
  kModelSocketCount = 6,
  kModelMaskCount = 7,
  kModelStringBlockSize = 8,  // bytes
  kModelStateCount = 9,
  kModelBodyCount = 10,
  kModelFirstConstraintCount = 11,  // 11..17: constraints of types 0..6
  kModelStringCount = 18,     // entries of the string-offset table
};

struct ModelFileHeader {
  uint32_t counts[kModelHeaderCountTotal] = {};
  uint32_t operator[](uint32_t index) const { return counts[index]; }
};

struct ModelPhysicsBody {
  CPhysicsShape* shape = nullptr;  // one reference held
  RigidTransform offset;           // body to bone
  RigidTransform inverseOffset;
  float friction = 0.4f;
  float mass = 0.5f;
  uint16_t groupSlot = 0;
  uint8_t bone = 0;
  uint8_t parentBody = kModelNoBody;
};

struct ModelPhysicsConstraint {
  uint16_t boneA = 0;  // the constraint joins the bodies of these bones
  uint16_t boneB = 0;
  CPhysicsConstraintData* data = nullptr;  // one reference held
};

struct ModelPhysicsStateEntry {
  bool enabled = false;
  float followStrength = 0.0f;
  float parentBlend = 0.0f;
};

struct ModelPhysicsState {
  const char* name = nullptr;
  ModelPhysicsStateEntry* entries = nullptr;  // one per body
};

// Kept with the file; nothing interprets it.
struct ModelStringPairRecord {
  const char* first = nullptr;
  const char* second = nullptr;
  uint32_t value = 0;
};

class CModelFile;

// A cache bucket's ring: a file links to itself while it is not cached.
struct ModelFileRingLink {
  ModelFileRingLink* prev = this;
  ModelFileRingLink* next = this;
};

// A node of a file's child list: the first node (inside the file) holds the file itself.
struct ModelChildNode {
  CModelFile* file = nullptr;
  ModelChildNode* next = nullptr;
};

class CModelFile : private ModelFileRingLink {
 public:
  CModelFile();
  ~CModelFile();
  CModelFile(const CModelFile&) = delete;
  CModelFile& operator=(const CModelFile&) = delete;

  // Reads the file from the stream under the name; children load through the cache, the set is
  // made by the cache's animation engine. 0 on success, 1 on failure (the file is then cleared).
  int Load(IStreamIn& stream, const char* name, CModelFileCache& cache);
  // The block size the header's counts and the name need (each part rounded up to 8); 0 when the
  // sum overflows or exceeds kMaxBlockSize.
  static uint64_t ComputeBlockSize(const ModelFileHeader& header, const char* name);
  static constexpr uint64_t kMaxBlockSize = uint64_t{1} << 31;
  // Releases children, set, shapes and constraint data, unlinks from the cache ring and frees the
  // block; the name becomes "".
  void Clear();

  // ---- References ----
  void AddRef() { ++refCount_; }
  // A plain decrement: nothing is freed until the cache's next purge.
  void Release() {
    if (refCount_ != 0) --refCount_;
  }
  uint32_t RefCount() const { return refCount_; }

  // ---- Queries ----
  // The body index of a bone; kModelNoBody for a bone without body or above 255.
  uint8_t GetPhysicsBodyIndex(uint32_t bone) const;
  // The piece name equal to `name` ignoring case (first match) and its index; null when none.
  const char* FindPiece(const char* name, int32_t* index) const;
  // The physics state named `name` ignoring case and its index (-1 when none).
  const ModelPhysicsState* FindPhysicsState(const char* name, int32_t* index) const;
  // The skeleton's socket of a name hash and its index; null without sockets or match.
  const SocketRecord* FindSocket(uint32_t nameHash, int32_t* index) const;
  // The skeleton's bone of a name hash and its index; null without skeleton or match.
  const BoneRecord* FindBone(uint32_t nameHash, int32_t* index) const;
  // The bone-table value of a bone, or -1 when the bone is out of range or its value names no
  // bone of the skeleton.
  int32_t GetBoneRemap(uint32_t bone) const;

  // ---- Fields ----
  const char* Name() const { return name_; }
  uint32_t NameHash() const { return nameHash_; }
  float PhysicsRadius() const { return physicsRadius_; }
  float BoundingRadius() const { return boundingRadius_; }
  uint16_t PhysicsRootBone() const { return physicsRootBone_; }
  uint16_t RenderStringCount() const { return renderStringCount_; }
  const ModelPhysicsBody* Bodies() const { return bodies_; }
  uint32_t BodyCount() const { return bodyCount_; }
  const ModelPhysicsConstraint* Constraints() const { return constraints_; }
  uint32_t ConstraintCount() const { return constraintCount_; }
  const ModelPhysicsState* PhysicsStates() const { return states_; }
  uint32_t PhysicsStateCount() const { return stateCount_; }
  const char* const* PieceNames() const { return pieceNames_; }
  uint32_t PieceCount() const { return pieceCount_; }
  const ModelStringPairRecord* PairRecords() const { return pairs_; }
  uint32_t PairCount() const { return pairCount_; }
  const char* ExtraString() const { return extraString_; }
  const uint16_t* BoneTable() const { return boneTable_; }
  uint32_t BoneTableCount() const { return boneTableCount_; }
  const uint8_t* BoneToBodyTable() const { return boneToBody_; }
  const Skeleton* GetSkeleton() const { return skeleton_; }
  uint32_t AnimationSetHandle() const { return animationSet_; }
  // The child list: the first node holds this file, each further node one child.
  const ModelChildNode* ChildList() const { return &self_; }
  uint16_t ChildListLength() const { return childListLength_; }
  uint32_t BlockSize() const { return blockSize_; }

 private:
  friend class CModelFileCache;
  class BlockCursor;

  bool LoadPhysicsSection(IStreamIn& stream, const ModelFileHeader& header, BlockCursor& block);
  bool LoadChildren(IStreamIn& stream, CModelFileCache& cache);
  // Adds the file once (referenced); false when the list cannot grow.
  bool AddToChildList(CModelFile* file);
  void ReleaseChildren();
  // The string at a reference, or null when the reference lies outside the string block.
  const char* StringAt(uint32_t reference) const;

  uint32_t nameHash_ = 0;
  const char* name_ = "";
  float physicsRadius_ = 0.0f;
  ModelPhysicsBody* bodies_ = nullptr;
  uint32_t bodyCount_ = 0;
  ModelPhysicsConstraint* constraints_ = nullptr;
  uint32_t constraintCount_ = 0;
  ModelPhysicsState* states_ = nullptr;
  uint32_t stateCount_ = 0;
  const char** pieceNames_ = nullptr;
  uint32_t pieceCount_ = 0;
  ModelStringPairRecord* pairs_ = nullptr;
  uint32_t pairCount_ = 0;
  ModelChildNode self_;
  uint16_t childListLength_ = 1;
  uint16_t renderStringCount_ = 0;
  uint16_t physicsRootBone_ = 0;
  uint32_t refCount_ = 0;
  float boundingRadius_ = 0.0f;
  uint32_t blockSize_ = 0;
  uint8_t* block_ = nullptr;
  const char* strings_ = nullptr;  // the string block inside block_
  uint32_t stringBlockSize_ = 0;
  const char* extraString_ = nullptr;
  uint8_t boneToBody_[kModelBoneToBodyEntries];
  const Skeleton* skeleton_ = nullptr;
  uint32_t animationSet_ = 0;
  IAnimationEngine* engine_ = nullptr;  // the engine that made animationSet_
  uint16_t* boneTable_ = nullptr;
  uint32_t boneTableCount_ = 0;
};

// Drops the holder's reference (a plain decrement) and nulls the holder.
void ReleaseModelRef(CModelFile*& holder);

}  // namespace qv
