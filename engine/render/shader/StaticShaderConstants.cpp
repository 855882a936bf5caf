#include "engine/render/shader/StaticShaderConstants.h"

namespace qv::shader_constants {

// Definitions in list order: one translation unit builds them in that order and destroys them in
// the reverse one.
#define QV_DEFINE_STATIC_SHADER_CONSTANT(name, type, count) \
  CGlobalShaderConstantOf<GlobalConstantType::type, count> name(#name, true);
QV_STATIC_SHADER_CONSTANTS(QV_DEFINE_STATIC_SHADER_CONSTANT)
#undef QV_DEFINE_STATIC_SHADER_CONSTANT

#define QV_COUNT_STATIC_SHADER_CONSTANT(name, type, count) +1
static_assert(0 QV_STATIC_SHADER_CONSTANTS(QV_COUNT_STATIC_SHADER_CONSTANT) == kStaticCount);
#undef QV_COUNT_STATIC_SHADER_CONSTANT

}  // namespace qv::shader_constants
