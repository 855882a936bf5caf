// The model writer: turns a description (a skeleton and clips, child model names, render strings,
// a physics section, piece names, string pairs, an extra string and a bone table) into the bytes
// of a model file (magic "MODL", version 50). Written from the stored layout alone; it shares no
// code with the reader. The skeleton and the animation-set block come from tools/anim's writers,
// collision shapes from tools/physics' shape-stream writer.
//
// Bytes (little-endian)
// - "MODL", 50, 19 u32 counts: H0 keys of all clips, H1 clips, H2 bones, H3 pieces, H4 pairs, H5 0,
//   H6 sockets, H7 masks, H8 string block bytes, H9 physics states, H10 bodies, H11..H17
//   constraints of types 0..6, H18 key strings.
// - The string block: the set block's strings first (so the set's offsets stand), then the
//   model's own strings (state names, piece names, pair strings, the extra string), each ending
//   in a zero byte. Then H18 u32 key-string offsets and the set block.
// - Child count u32 and each name as a u16 length and its bytes; the extension flag u8; when set:
//   render-string count u32, the physics section (root bone u32, radius f32, bodies, constraints,
//   states), H3 piece-name offsets, H4 pairs {offset, offset, u32}, the extra string's offset;
//   last H2 u16 bone-table values.
// - A body: bone u8, offset position (3 f32) and rotation (x, y, z, w), friction f32, mass f32,
//   group slot u32, then its shape-stream bytes. A constraint: type u32, bone A u32, bone B u32,
//   pivot A and pivot B (3 f32 each), then the kind's fields as f32 in stream order (counts by
//   type: 0, 1, 6, 15, 19, 13, 15; axes are three floats). A state: name offset u32, then per
//   body enabled u8, follow strength f32, parent blend f32.
//
// Bones named by bodies, constraints, the root and the bone table are described-bone indexes
// (tools/anim's skeleton description order); the writer stores the reader's index for them. The
// stored* fields, when set, are written in place of the true values (for hostile inputs).
//
// Threads: plain functions of their arguments.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math/Transform.h"
#include "tools/anim/AnimationWriter.h"

namespace qv::tools {

struct ModelBodyDesc {
  int bone = 0;  // described bone
  RigidTransform offset;
  float friction = 0.4f;
  float mass = 0.5f;
  uint32_t groupSlot = 0;
  std::vector<uint8_t> shape;  // shape-stream bytes
  std::optional<uint32_t> storedBone;  // written as the u8
};

struct ModelConstraintDesc {
  uint32_t type = 0;
  int boneA = 0;  // described bones
  int boneB = 0;
  Vec3 pivotA;
  Vec3 pivotB;
  std::vector<float> fields;  // the kind's fields in stream order
  std::optional<uint32_t> storedBoneA;
  std::optional<uint32_t> storedBoneB;
};

struct ModelStateEntryDesc {
  bool enabled = true;
  float followStrength = 1.0f;
  float parentBlend = 0.0f;
};

struct ModelStateDesc {
  std::string name;
  std::vector<ModelStateEntryDesc> entries;  // one per body; missing entries are written as defaults
};

struct ModelPairDesc {
  std::string first;
  std::string second;
  uint32_t value = 0;
};

struct ModelFileDesc {
  AnimationFileDesc animation;  // skeleton, clips, masks and set scalar (its set name is unused)
  std::vector<std::string> children;
  bool extension = true;
  uint32_t renderStringCount = 0;
  int rootBone = 0;  // described bone
  float physicsRadius = 0.0f;
  std::vector<ModelBodyDesc> bodies;
  std::vector<ModelConstraintDesc> constraints;
  std::vector<ModelStateDesc> states;
  std::vector<std::string> pieces;
  std::vector<ModelPairDesc> pairs;
  std::string extraString;
  // Per reader bone index: the bone it maps to (reader indexes). Empty: each bone to itself.
  std::vector<uint16_t> boneTable;

  std::optional<uint32_t> storedMagic;
  std::optional<uint32_t> storedVersion;
  std::array<std::optional<uint32_t>, 19> storedCounts;
  std::optional<uint32_t> storedRootBone;
  std::optional<uint32_t> storedBodyCount;
  std::optional<uint32_t> storedConstraintCount;
  std::optional<uint32_t> storedStateCount;
  std::optional<uint32_t> storedChildCount;
  std::optional<uint32_t> storedExtraStringOffset;
  std::vector<std::optional<uint32_t>> storedPieceOffsets;  // by piece
  std::optional<uint32_t> storedConstraintType;  // for every constraint
  bool dropLastStringTerminator = false;  // the string block's last byte is written as 'x'
};

// What the writer laid out, for tests to check the reader against.
struct ModelFileFacts {
  std::array<uint32_t, 19> counts{};  // as written
  std::vector<uint32_t> engineIndex;   // per described bone: the reader's index
  uint32_t stringBlockOffset = 84;     // where the string block starts in the file
  uint32_t childrenOffset = 0;         // where the child count starts
  uint32_t boneTableOffset = 0;        // where the bone table starts
};

struct ModelFileBytes {
  std::vector<uint8_t> file;
  ModelFileFacts facts;
};

// The number of f32 fields a constraint type stores after its pivots (0 for a type above 6).
uint32_t ConstraintFieldCount(uint32_t type);

// Empty bytes with *why set when the description cannot be written (a skeleton or clip the
// animation writer refuses, a described bone out of range, a constraint with the wrong number of
// fields, a child name over 65535 bytes).
ModelFileBytes WriteModelFile(const ModelFileDesc& desc, std::string* why);

// Shape-stream bytes of simple shapes (engine units), for descriptions and tests.
std::vector<uint8_t> BoxShapeBytes(const Vec3& halfExtents, float mass = 1.0f);
std::vector<uint8_t> SphereShapeBytes(float radius, float mass = 1.0f);
std::vector<uint8_t> CapsuleShapeBytes(float radius, const Vec3& first, const Vec3& second, float mass = 1.0f);

// A small character: a 3-bone skeleton (root, spine on root, head on spine) with a socket and a
// walk clip, bodies on root and head, a ball-and-socket constraint between them, two states
// ("Ragdoll", "Animated"), two pieces, one pair, an extra string and a bone table.
ModelFileDesc SampleModelFile();

// Sample model files (the fixture above, a file without extension, one per constraint type,
// children, long child names, hostile variants), for the fuzz corpus. Children they name are
// "child_a.mdl" and "child_b.mdl" (ModelSeedChildren).
struct ModelSeed {
  std::string name;
  std::vector<uint8_t> bytes;
};
std::vector<ModelSeed> ModelSeeds();
// The small fixed children the seeds name.
std::vector<ModelSeed> ModelSeedChildren();

}  // namespace qv::tools
