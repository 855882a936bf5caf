/*
 * Holds the one pointer, not owned here, through which global constants reach the effect in use.
 */
#include "engine/render/shader/GlobalConstantTarget.h"

namespace qv {

namespace {
IGlobalConstantTarget* g_activeTarget = nullptr;
}  // namespace

void SetActiveGlobalConstantTarget(IGlobalConstantTarget* target) { g_activeTarget = target; }

IGlobalConstantTarget* GetActiveGlobalConstantTarget() { return g_activeTarget; }

}  // namespace qv
