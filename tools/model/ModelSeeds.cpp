// The sample model file and the fuzz corpus seeds.
#include <cmath>

#include "tools/model/ModelWriter.h"

namespace qv::tools {

namespace {

// Fields of each constraint type that the physics layer accepts: unit axes, finite limits.
std::vector<float> SampleFields(uint32_t type) {
  // Each list must hold exactly as many numbers as ConstraintFieldCount gives for its type, or
  // WriteModelFile refuses the description. Type 4, for example, joins four axes of three floats
  // and seven limits: 12 + 7 = 19.
  const std::vector<float> x = {1, 0, 0}, y = {0, 1, 0};
  auto join = [](std::initializer_list<std::vector<float>> parts) {
    std::vector<float> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  switch (type) {
    case 1: return {25.0f};
    case 2: return join({x, x});
    case 3: return join({x, x, y, y, {0.5f, -0.7f, 0.7f}});
    case 4: return join({y, y, x, x, {0.4f, 0.4f, 0.3f, 0.3f, 0.2f, 0.2f, 0.5f}});
    case 5: return join({x, y, {0, 0, 1}, {-5.0f, 5.0f, 0.6f, 0.3f}});
    case 6: return join({x, x, y, y, {-10.0f, 10.0f, 0.1f}});
    default: return {};
  }
}

// One parentless bone is enough for the writer, because the default root bone 0 is checked even
// when the extension is off.
ModelFileDesc SmallModel(const char* bone) {
  ModelFileDesc desc;
  desc.animation.skeleton.bones = {Bone(bone, -1)};
  AnimationClipDesc idle;
  idle.name = std::string(bone) + "_idle";
  idle.keys = {{0, ""}, {500, ""}};
  idle.channels.resize(1);
  desc.animation.clips.push_back(idle);
  desc.extension = false;
  return desc;
}

}  // namespace

ModelFileDesc SampleModelFile() {
  ModelFileDesc desc;
  desc.animation = SampleAnimationFile();
  desc.renderStringCount = 3;
  desc.rootBone = 0;
  desc.physicsRadius = 95.0f;
  ModelBodyDesc root;
  root.bone = 0;
  // Half-angle form: sin and cos of 0.25 give a unit quaternion that turns 0.5 radians about z.
  root.offset = RigidTransform({0, 10, 0}, Quaternion{0, 0, std::sin(0.25f), std::cos(0.25f)});
  root.friction = 0.8f;
  root.mass = 20.0f;
  root.groupSlot = 130;
  root.shape = BoxShapeBytes({10, 20, 5});
  ModelBodyDesc arm;
  arm.bone = 2;
  arm.offset = RigidTransform({1, 2, 3}, Quaternion());
  arm.shape = CapsuleShapeBytes(4, {0, 0, 0}, {0, 12, 0}, 2.0f);
  desc.bodies = {root, arm};
  ModelConstraintDesc joint;
  joint.type = 0;
  joint.boneA = 0;
  joint.boneB = 2;
  joint.pivotA = {0, 30, 0};
  joint.pivotB = {0, -2, 0};
  desc.constraints = {joint};
  // Entries follow the order of desc.bodies, so the first is for root and the second for arm.
  desc.states = {{"Ragdoll", {{true, 0.0f, 0.0f}, {true, 0.25f, 0.5f}}},
                 {"Animated", {{false, 1.0f, 0.0f}, {true, 1.0f, 1.0f}}}};
  desc.pieces = {"Body", "Helmet"};
  desc.pairs = {{"team", "blue", 7}};
  desc.extraString = "extra";
  // Needs one value per bone, here three; this table swaps bones 0 and 2.
  desc.boneTable = {2, 1, 0};
  return desc;
}

std::vector<ModelSeed> ModelSeedChildren() {
  std::vector<ModelSeed> children;
  for (const char* name : {"child_a.mdl", "child_b.mdl"}) {
    ModelFileDesc desc = SmallModel(name[6] == 'a' ? "a_root" : "b_root");
    // name[6] is the letter after "child_". Only child_a names a child, so the two files form a
    // chain that ends at child_b.
    if (name[6] == 'a') desc.children = {"child_b.mdl"};
    children.push_back({name, WriteModelFile(desc, nullptr).file});
  }
  return children;
}

std::vector<ModelSeed> ModelSeeds() {
  std::vector<ModelSeed> seeds;
  // A description the writer refuses comes back as empty bytes and adds no seed.
  const auto add = [&](std::string name, const ModelFileDesc& desc) {
    ModelFileBytes bytes = WriteModelFile(desc, nullptr);
    if (!bytes.file.empty()) seeds.push_back({std::move(name), std::move(bytes.file)});
  };
  add("sample", SampleModelFile());
  ModelFileDesc bare = SampleModelFile();
  bare.extension = false;
  add("no_extension", bare);
  for (uint32_t type = 0; type < 7; ++type) {
    ModelFileDesc desc = SampleModelFile();
    // Type and fields have to change together, since the writer checks one against the other.
    desc.constraints[0].type = type;
    desc.constraints[0].fields = SampleFields(type);
    add("constraint_type_" + std::to_string(type), desc);
  }
  ModelFileDesc parent = SampleModelFile();
  // child_b is reached twice, directly and through child_a, while ModelSeedChildren has no
  // missing.mdl.
  parent.children = {"child_a.mdl", "child_b.mdl", "missing.mdl"};
  add("children_diamond", parent);
  ModelFileDesc self = SampleModelFile();
  self.children = {"model"};  // the fuzz target serves the input itself under this name
  add("child_self", self);
  ModelFileDesc longName = SampleModelFile();
  // 300 still fits the u16 length and needs both of its bytes (2C 01).
  longName.children = {std::string(300, 'n'), "child_b.mdl"};
  add("child_long_name", longName);
  ModelFileDesc badBone = SampleModelFile();
  // Three values pass the writer's size check, which doesn't look at the values themselves.
  badBone.boneTable = {0, 300, 2};
  add("bone_table_out_of_range", badBone);
  ModelFileDesc overCount = SampleModelFile();
  // Changes the count inside the physics section only; the header still says two bodies.
  overCount.storedBodyCount = 3;
  add("bodies_over_header", overCount);
  ModelFileDesc badString = SampleModelFile();
  badString.storedExtraStringOffset = 0xFFFFFF;
  add("string_outside_block", badString);
  ModelFileDesc wrapped = SampleModelFile();
  // Header counts of states and bodies. Each is 2^30, so four bytes apiece already make 2^32,
  // which is 0 in 32 bits.
  wrapped.storedCounts[9] = 0x40000000;
  wrapped.storedCounts[10] = 0x40000000;
  add("block_size_wraps", wrapped);
  return seeds;
}

}  // namespace qv::tools
