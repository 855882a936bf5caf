/*
 * Serializes a model description into the bytes of a model file, and builds shape bytes for its
 * bodies. The animation set is written first, because its bone order, strings and counts feed
 * everything after it. Strings are then collected to fix their offsets, the physics section goes
 * into a separate buffer while its input is checked, and only then are the header and the rest put
 * together in file order. A refusal at any step returns empty bytes, with the reason in *why if
 * the caller passed one.
 */
#include "tools/model/ModelWriter.h"

#include <cstring>

#include "tools/physics/ShapeStreamWriter.h"

namespace qv::tools {

namespace {

class Bytes {
 public:
  void U8(uint8_t v) { out.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    // Lowest byte first whatever the host's byte order: 0x4C444F4D comes out as 4D 4F 44 4C, which
    // reads "MODL".
    for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void F32(float v) {
    uint32_t bits;
    // Copies the bit pattern rather than converting the value, so 1.0f is stored as 0x3F800000.
    std::memcpy(&bits, &v, 4);
    U32(bits);
  }
  void Vec(const Vec3& v) {
    F32(v.x);
    F32(v.y);
    F32(v.z);
  }
  void Append(const std::vector<uint8_t>& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
  void Append(const std::vector<char>& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
  uint32_t Size() const { return static_cast<uint32_t>(out.size()); }

  std::vector<uint8_t> out;
};

// The model's own strings, appended after the set block's.
class StringBlock {
 public:
  explicit StringBlock(std::vector<char> start) : bytes_(std::move(start)) {}
  // Returns where the text starts, counted from the start of the whole block. With 10 bytes
  // present, adding "Body" returns 10 and leaves 15. Equal strings are not merged, and an empty
  // one still takes its zero byte.
  uint32_t Add(const std::string& text) {
    const uint32_t offset = static_cast<uint32_t>(bytes_.size());
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    bytes_.push_back('\0');
    return offset;
  }
  std::vector<char>& Data() { return bytes_; }

 private:
  std::vector<char> bytes_;
};

}  // namespace

uint32_t ConstraintFieldCount(uint32_t type) {
  static constexpr uint32_t kCounts[] = {0, 1, 6, 15, 19, 13, 15};
  // An unknown type also gives 0, just like type 0, so a caller has to check the type separately.
  return type < 7 ? kCounts[type] : 0;
}

ModelFileBytes WriteModelFile(const ModelFileDesc& desc, std::string* why) {
  ModelFileBytes result;
  std::string reason;
  const AnimationSetBlockBytes set = WriteAnimationSetBlock(desc.animation, &reason);
  if (set.block.empty()) {
    if (why != nullptr) *why = "animation set: " + reason;
    return result;
  }
  const std::vector<uint32_t>& engineIndex = set.facts.engineIndex;
  const uint32_t boneCount = static_cast<uint32_t>(engineIndex.size());
  // Turns a described bone into the reader's index. On failure it fills reason, which the caller
  // hands to refuse, and leaves out unchanged.
  auto boneIndex = [&](int described, const char* what, uint32_t& out) {
    if (described < 0 || static_cast<uint32_t>(described) >= boneCount) {
      reason = std::string(what) + " names bone " + std::to_string(described) + ", which is not described";
      return false;
    }
    out = engineIndex[described];
    return true;
  };
  auto refuse = [&](const std::string& text) {
    if (why != nullptr) *why = text;
    return ModelFileBytes{};
  };

  // Strings: the set's first, then ours.
  StringBlock strings(set.strings);
  std::vector<uint32_t> stateNames, pieceNames;
  std::vector<std::array<uint32_t, 2>> pairNames;
  for (const ModelStateDesc& state : desc.states) stateNames.push_back(strings.Add(state.name));
  for (const std::string& piece : desc.pieces) pieceNames.push_back(strings.Add(piece));
  for (const ModelPairDesc& pair : desc.pairs) pairNames.push_back({strings.Add(pair.first), strings.Add(pair.second)});
  const uint32_t extraName = strings.Add(desc.extraString);
  // The extra string was added last, even if empty, so the last byte is its terminator and the
  // block is never empty here.
  if (desc.dropLastStringTerminator) strings.Data().back() = 'x';

  // The physics section first, into its own bytes, so every check happens before the header.
  Bytes physics;
  uint32_t root = 0;
  // Checked even when storedRootBone replaces the value or the extension is off.
  if (!boneIndex(desc.rootBone, "the root", root)) return refuse(reason);
  physics.U32(desc.storedRootBone.value_or(root));
  physics.F32(desc.physicsRadius);
  physics.U32(desc.storedBodyCount.value_or(static_cast<uint32_t>(desc.bodies.size())));
  for (const ModelBodyDesc& body : desc.bodies) {
    uint32_t bone = 0;
    // A stored bone skips the range check. Only its low eight bits reach the file, so 258 would be
    // written as 2.
    if (!body.storedBone && !boneIndex(body.bone, "a body", bone)) return refuse(reason);
    physics.U8(static_cast<uint8_t>(body.storedBone.value_or(bone)));
    physics.Vec(body.offset.position);
    physics.F32(body.offset.rotation.x);
    physics.F32(body.offset.rotation.y);
    physics.F32(body.offset.rotation.z);
    physics.F32(body.offset.rotation.w);
    physics.F32(body.friction);
    physics.F32(body.mass);
    physics.U32(body.groupSlot);
    // No length is written before the shape, so a reader finds the next body only by parsing these
    // bytes.
    physics.Append(body.shape);
  }
  uint32_t perType[7] = {};
  physics.U32(desc.storedConstraintCount.value_or(static_cast<uint32_t>(desc.constraints.size())));
  for (const ModelConstraintDesc& constraint : desc.constraints) {
    // Must come before perType is indexed, which has room for types 0 to 6 only.
    if (constraint.type >= 7) return refuse("a constraint of type " + std::to_string(constraint.type));
    // The file stores no field count, so a wrong number here would shift everything that follows.
    if (constraint.fields.size() != ConstraintFieldCount(constraint.type)) {
      return refuse("a constraint of type " + std::to_string(constraint.type) + " takes " +
                    std::to_string(ConstraintFieldCount(constraint.type)) + " fields");
    }
    // Counts the described type; storedConstraintType changes only the value written below.
    ++perType[constraint.type];
    uint32_t a = 0, b = 0;
    if (!constraint.storedBoneA && !boneIndex(constraint.boneA, "a constraint", a)) return refuse(reason);
    if (!constraint.storedBoneB && !boneIndex(constraint.boneB, "a constraint", b)) return refuse(reason);
    physics.U32(desc.storedConstraintType.value_or(constraint.type));
    physics.U32(constraint.storedBoneA.value_or(a));
    physics.U32(constraint.storedBoneB.value_or(b));
    physics.Vec(constraint.pivotA);
    physics.Vec(constraint.pivotB);
    for (float field : constraint.fields) physics.F32(field);
  }
  physics.U32(desc.storedStateCount.value_or(static_cast<uint32_t>(desc.states.size())));
  for (size_t s = 0; s < desc.states.size(); ++s) {
    physics.U32(stateNames[s]);
    // Runs over the bodies, not the entries, as the file has no entry count per state. Surplus
    // entries are ignored and missing ones get defaults. With two bodies each state takes 4 + 2 *
    // 9 = 22 bytes.
    for (size_t b = 0; b < desc.bodies.size(); ++b) {
      const ModelStateEntryDesc entry =
          b < desc.states[s].entries.size() ? desc.states[s].entries[b] : ModelStateEntryDesc{};
      physics.U8(entry.enabled ? 1 : 0);
      physics.F32(entry.followStrength);
      physics.F32(entry.parentBlend);
    }
  }

  for (const std::string& child : desc.children) {
    // The length is cast to u16 when written, so a longer name would get a length that doesn't
    // match its bytes.
    if (child.size() > 0xFFFF) return refuse("a child name over 65535 bytes");
  }
  if (!desc.boneTable.empty() && desc.boneTable.size() != boneCount) {
    return refuse("the bone table has " + std::to_string(desc.boneTable.size()) + " values for " +
                  std::to_string(boneCount) + " bones");
  }

  std::array<uint32_t, 19> counts{};
  // The set numbers its counts differently: its 1, 2, 3, 5 and 6 become 0, 1, 2, 6 and 7 here.
  counts[0] = set.counts[1];
  counts[1] = set.counts[2];
  counts[2] = set.counts[3];
  counts[3] = static_cast<uint32_t>(desc.pieces.size());
  counts[4] = static_cast<uint32_t>(desc.pairs.size());
  counts[5] = 0;
  counts[6] = set.counts[5];
  counts[7] = set.counts[6];
  // Valid only once all strings have been added, since each one grows the block.
  counts[8] = static_cast<uint32_t>(strings.Data().size());
  counts[9] = static_cast<uint32_t>(desc.states.size());
  counts[10] = static_cast<uint32_t>(desc.bodies.size());
  for (int t = 0; t < 7; ++t) counts[11 + t] = perType[t];
  counts[18] = static_cast<uint32_t>(set.stringOffsets.size());
  // Overrides come last and touch the header alone; the data below keeps its true sizes.
  for (size_t i = 0; i < counts.size(); ++i) counts[i] = desc.storedCounts[i].value_or(counts[i]);

  Bytes file;
  file.U32(desc.storedMagic.value_or(0x4C444F4Du));
  file.U32(desc.storedVersion.value_or(50));
  for (uint32_t count : counts) file.U32(count);
  file.Append(strings.Data());
  for (uint32_t offset : set.stringOffsets) file.U32(offset);
  file.Append(set.block);
  // The header before the string block takes 4 + 4 + 19 * 4 = 84 bytes, the default of
  // facts.stringBlockOffset.
  result.facts.childrenOffset = file.Size();
  file.U32(desc.storedChildCount.value_or(static_cast<uint32_t>(desc.children.size())));
  for (const std::string& child : desc.children) {
    file.U16(static_cast<uint16_t>(child.size()));
    file.out.insert(file.out.end(), child.begin(), child.end());
  }
  file.U8(desc.extension ? 1 : 0);
  // When off, the physics bytes are dropped, but their checks have run and the header still counts
  // them.
  if (desc.extension) {
    file.U32(desc.renderStringCount);
    file.Append(physics.out);
    for (size_t i = 0; i < desc.pieces.size(); ++i) {
      // The override list may be shorter than the pieces or have unset entries; both fall back to
      // the true offset.
      const bool stored = i < desc.storedPieceOffsets.size() && desc.storedPieceOffsets[i];
      file.U32(stored ? *desc.storedPieceOffsets[i] : pieceNames[i]);
    }
    for (size_t i = 0; i < desc.pairs.size(); ++i) {
      file.U32(pairNames[i][0]);
      file.U32(pairNames[i][1]);
      file.U32(desc.pairs[i].value);
    }
    file.U32(desc.storedExtraStringOffset.value_or(extraName));
  }
  result.facts.boneTableOffset = file.Size();
  // Written with or without the extension. An empty table becomes 0, 1, 2 and so on, each bone
  // mapping to itself.
  for (uint32_t i = 0; i < boneCount; ++i) file.U16(desc.boneTable.empty() ? static_cast<uint16_t>(i) : desc.boneTable[i]);

  result.file = std::move(file.out);
  result.facts.counts = counts;
  result.facts.engineIndex = engineIndex;
  return result;
}

// The result goes into ModelBodyDesc::shape and is copied to the file as it stands. This mass
// belongs to the shape bytes and is separate from the body's own mass field. Half extents {10, 20,
// 5} describe a box of 20 by 40 by 10.
std::vector<uint8_t> BoxShapeBytes(const Vec3& halfExtents, float mass) {
  ShapeStreamWriter writer;
  writer.Box(mass, 0.0f, 0.0f, halfExtents);
  return writer.Data();
}

std::vector<uint8_t> SphereShapeBytes(float radius, float mass) {
  ShapeStreamWriter writer;
  writer.Sphere(radius, mass, 0.0f);
  return writer.Data();
}

std::vector<uint8_t> CapsuleShapeBytes(float radius, const Vec3& first, const Vec3& second, float mass) {
  ShapeStreamWriter writer;
  writer.Capsule(mass, 0.0f, radius, first, second);
  return writer.Data();
}

}  // namespace qv::tools
