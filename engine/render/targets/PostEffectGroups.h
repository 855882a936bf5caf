// The post-effect target groups a render-target set holds for its view: bloom (set flag 0x80),
// velocity (0x100) and ambient occlusion (0x200). The post effects make and destroy them; the set
// only asks for them when it is created and gives them back when it releases its targets. Until
// the post effects install their makers, no group is made and the set's slots stay empty.
//
// Threads: render thread (sets create and release their targets there); the makers are installed
// at renderer start, before any set is created.
#pragma once

#include <cstdint>

namespace qv {

// Opaque here: the post effects own its shape.
class CPostEffectGroup;

enum class PostEffectGroupKind : uint8_t { kBloom = 0, kVelocity = 1, kAmbientOcclusion = 2 };
inline constexpr uint32_t kPostEffectGroupKindCount = 3;

struct PostEffectGroupMakers {
  // A group for a set of width x height, or null when none could be made.
  CPostEffectGroup* (*create)(PostEffectGroupKind kind, uint32_t width, uint32_t height) = nullptr;
  void (*destroy)(PostEffectGroupKind kind, CPostEffectGroup* group) = nullptr;
};

// Empty makers (the default) make nothing.
void SetPostEffectGroupMakers(const PostEffectGroupMakers& makers);

// Null when no maker is installed or it made none.
CPostEffectGroup* CreatePostEffectGroup(PostEffectGroupKind kind, uint32_t width, uint32_t height);
// Null does nothing.
void DestroyPostEffectGroup(PostEffectGroupKind kind, CPostEffectGroup* group);

}  // namespace qv
