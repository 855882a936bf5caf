// Reading a model file: header, string block and table, the animation set, the children, the
// extension section and the bone table, all variable-sized parts taken from one block.
#include "engine/model/file/ModelFile.h"

#include <cstring>
#include <new>

#include "engine/animation/data/AnimationRecords.h"
#include "engine/animation/engine/AnimationEngine.h"
#include "engine/core/memory/EngineMemory.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/string/NameHash.h"
#include "engine/core/string/Strings.h"
#include "engine/model/file/ModelFileBlock.h"
#include "engine/model/file/ModelFileCache.h"
#include "engine/physics/constraint/ConstraintData.h"
#include "engine/physics/shapes/PhysicsShape.h"

namespace qv {

namespace {

uint8_t ReadU8(IStreamIn& stream) {
  uint8_t value = 0;
  stream.Read(&value, 1);
  return value;
}

uint16_t ReadU16LE(IStreamIn& stream) {
  uint8_t b[2] = {};
  stream.Read(b, 2);
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

}  // namespace

CModelFile::CModelFile() {
  self_.file = this;
  nameHash_ = ComputeNameHash("");
  std::memset(boneToBody_, kModelNoBody, sizeof(boneToBody_));
}

CModelFile::~CModelFile() { Clear(); }

void ReleaseModelRef(CModelFile*& holder) {
  if (holder != nullptr) holder->Release();
  holder = nullptr;
}

const char* CModelFile::StringAt(uint32_t reference) const {
  // The block ends in a zero byte (checked on load), so every string inside it ends there too.
  return reference < stringBlockSize_ ? strings_ + reference : nullptr;
}

void CModelFile::ReleaseChildren() {
  ModelChildNode* node = self_.next;
  while (node != nullptr) {
    ModelChildNode* next = node->next;
    node->file->Release();
    delete node;
    node = next;
  }
  self_.next = nullptr;
  childListLength_ = 1;
}

void CModelFile::Clear() {
  pieceNames_ = nullptr;
  pieceCount_ = 0;
  pairs_ = nullptr;
  pairCount_ = 0;
  ReleaseChildren();
  if (animationSet_ != 0 && engine_ != nullptr) engine_->DeleteAnimationSet(animationSet_);
  animationSet_ = 0;
  engine_ = nullptr;
  skeleton_ = nullptr;
  boundingRadius_ = 0.0f;
  for (uint32_t i = 0; i < bodyCount_; ++i) {
    if (bodies_[i].shape != nullptr) bodies_[i].shape->Release();
  }
  bodies_ = nullptr;
  bodyCount_ = 0;
  states_ = nullptr;
  stateCount_ = 0;
  for (uint32_t i = 0; i < constraintCount_; ++i) {
    if (constraints_[i].data != nullptr) constraints_[i].data->Release();
  }
  constraints_ = nullptr;
  constraintCount_ = 0;
  prev->next = next;
  next->prev = prev;
  prev = next = this;
  name_ = "";
  nameHash_ = ComputeNameHash("");
  MemFree(block_);
  block_ = nullptr;
  blockSize_ = 0;
  strings_ = nullptr;
  stringBlockSize_ = 0;
  extraString_ = nullptr;
  boneTable_ = nullptr;
  boneTableCount_ = 0;
  std::memset(boneToBody_, kModelNoBody, sizeof(boneToBody_));
  renderStringCount_ = 0;
  physicsRootBone_ = 0;
  physicsRadius_ = 0.0f;
}

bool CModelFile::AddToChildList(CModelFile* file) {
  if (file == this) return true;
  ModelChildNode* last = &self_;
  for (ModelChildNode* node = &self_; node != nullptr; node = node->next) {
    if (node->file == file) return true;
    last = node;
  }
  if (childListLength_ == UINT16_MAX) return false;
  auto* node = new (std::nothrow) ModelChildNode;
  if (node == nullptr) return false;
  node->file = file;
  last->next = node;
  file->AddRef();
  ++childListLength_;
  return true;
}

bool CModelFile::LoadChildren(IStreamIn& stream, CModelFileCache& cache) {
  const uint32_t count = ReadU32LE(stream);
  // Each name takes at least its two length bytes.
  if (stream.HasError() || uint64_t{count} * 2 > StreamBytesLeft(stream)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint16_t length = ReadU16LE(stream);
    char name[kModelChildNameMax + 1] = {};
    const uint32_t kept = length < kModelChildNameMax ? length : kModelChildNameMax;
    stream.Read(name, kept);
    SkipBytes(stream, length - kept);
    if (stream.HasError()) return false;
    // A zero byte inside the name ends it.
    CModelFile* child = cache.FindOrLoad(name);
    if (child == nullptr) continue;
    bool added = true;
    for (const ModelChildNode* node = &child->self_; node != nullptr && added; node = node->next) {
      added = AddToChildList(node->file);
    }
    // Only a child that loaded lends its set. A name refused as a repeat up the chain names a set
    // that exists already (the file being loaded there): attached here, it would close the loop
    // the other way and keep that file from ever attaching this one.
    engine_->AttachAnimationSet(animationSet_, child->AnimationSetHandle());
    child->Release();
    if (!added) return false;
  }
  return true;
}

int CModelFile::Load(IStreamIn& stream, const char* name, CModelFileCache& cache) {
  IAnimationEngine* engine = cache.AnimationEngine();
  Clear();
  if (engine == nullptr || StrIsEmpty(name)) return 1;
  // The animation engine answers handle 0 for "no set": a name hashing to 0 could not tell its
  // set from a failure, nor be cleared.
  const uint32_t setHandle = engine->HashName(name);
  if (setHandle == 0) return 1;
  auto fail = [this]() {
    Clear();
    return 1;
  };

  const uint32_t magic = ReadU32LE(stream);
  const uint32_t version = ReadU32LE(stream);
  if (stream.HasError() || magic != kModelFileMagic || version != kModelFileVersion) return fail();
  ModelFileHeader header;
  for (uint32_t& count : header.counts) count = ReadU32LE(stream);
  if (stream.HasError() || header[kModelBoneCount] == 0) return fail();
  if (!ModelCountsFitStream(header, StreamBytesLeft(stream))) return fail();
  const uint64_t size = ComputeBlockSize(header, name);
  if (size == 0) return fail();
  block_ = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(size)));
  if (block_ == nullptr) return fail();
  std::memset(block_, 0, static_cast<size_t>(size));
  blockSize_ = static_cast<uint32_t>(size);
  BlockCursor cursor(block_, size);

  const size_t nameSize = StrLen(name) + 1;
  char* nameCopy = static_cast<char*>(cursor.Take(nameSize, 1));
  std::memcpy(nameCopy, name, nameSize);
  name_ = nameCopy;
  nameHash_ = ComputeNameHash(name_);

  // The string block must end in a zero byte, so that every reference inside it names a
  // terminated string.
  const uint32_t stringBytes = header[kModelStringBlockSize];
  char* strings = static_cast<char*>(cursor.Take(stringBytes, 1));
  stream.Read(strings, stringBytes);
  if (stream.HasError() || (stringBytes != 0 && strings[stringBytes - 1] != '\0')) return fail();
  strings_ = strings;
  stringBlockSize_ = stringBytes;
  const uint32_t stringCount = header[kModelStringCount];
  const char** table = cursor.TakeArray<const char*>(stringCount);
  for (uint32_t i = 0; i < stringCount; ++i) {
    table[i] = StringAt(ReadU32LE(stream));
    if (table[i] == nullptr) return fail();
  }
  if (stream.HasError()) return fail();

  const AnimationStrings animationStrings = MakeAnimationStrings(strings, stringBytes, table, stringCount);
  AnimationSetBlockCounts counts;
  counts.nameSize = static_cast<uint32_t>(nameSize);
  counts.keyCount = header[kModelKeyCount];
  counts.animationCount = header[kModelAnimationCount];
  counts.boneCount = header[kModelBoneCount];
  counts.unused = header[kModelUnusedCount];
  counts.socketCount = header[kModelSocketCount];
  counts.maskCount = header[kModelMaskCount];
  if (engine->CreateAnimationSetFromData(stream, counts, animationStrings, name_) != setHandle) return fail();
  animationSet_ = setHandle;
  engine_ = engine;
  boundingRadius_ = engine->GetSetScalar(setHandle);
  skeleton_ = engine->GetSkeleton(setHandle);
  if (skeleton_ == nullptr) return fail();

  if (!LoadChildren(stream, cache) || stream.HasError()) return fail();

  if (ReadU8(stream) != 0) {
    renderStringCount_ = static_cast<uint16_t>(ReadU32LE(stream));
    if (!LoadPhysicsSection(stream, header, cursor)) return fail();
    const uint32_t pieceCount = header[kModelPieceCount];
    pieceNames_ = cursor.TakeArray<const char*>(pieceCount);
    for (uint32_t i = 0; i < pieceCount; ++i) {
      pieceNames_[i] = StringAt(ReadU32LE(stream));
      if (pieceNames_[i] == nullptr) return fail();
    }
    pieceCount_ = pieceCount;
    const uint32_t pairCount = header[kModelPairCount];
    pairs_ = cursor.TakeArray<ModelStringPairRecord>(pairCount);
    for (uint32_t i = 0; i < pairCount; ++i) {
      pairs_[i].first = StringAt(ReadU32LE(stream));
      pairs_[i].second = StringAt(ReadU32LE(stream));
      pairs_[i].value = ReadU32LE(stream);
      if (pairs_[i].first == nullptr || pairs_[i].second == nullptr) return fail();
    }
    pairCount_ = pairCount;
    extraString_ = StringAt(ReadU32LE(stream));
    if (extraString_ == nullptr) return fail();
  }

  const uint32_t boneCount = header[kModelBoneCount];
  boneTable_ = cursor.TakeArray<uint16_t>(boneCount);
  for (uint32_t i = 0; i < boneCount; ++i) boneTable_[i] = ReadU16LE(stream);
  boneTableCount_ = boneCount;
  // A file cut short reads zeros: it is refused rather than taken with a made-up tail.
  if (stream.HasError()) return fail();
  return 0;
}

}  // namespace qv
