/*
 * Forwards the making and destroying of post-effect groups to installed function pointers, so a
 * target set needs no knowledge of the effects behind them.
 */
#include "engine/render/targets/PostEffectGroups.h"

namespace qv {

namespace {

PostEffectGroupMakers g_makers;

}  // namespace

void SetPostEffectGroupMakers(const PostEffectGroupMakers& makers) { g_makers = makers; }

CPostEffectGroup* CreatePostEffectGroup(PostEffectGroupKind kind, uint32_t width, uint32_t height) {
  return g_makers.create != nullptr ? g_makers.create(kind, width, height) : nullptr;
}

void DestroyPostEffectGroup(PostEffectGroupKind kind, CPostEffectGroup* group) {
  if (group != nullptr && g_makers.destroy != nullptr) g_makers.destroy(kind, group);
}

}  // namespace qv
