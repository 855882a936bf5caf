// The process's animation engine, its registration as "IAnimationEngine.Default", the holder
// every user reads it through, and the engine's console variables. GetAnimationEngine and
// UseRootCache live here so that whoever uses the engine links these registrations too.
#include "engine/animation/engine/AnimationConsoleVars.h"
#include "engine/animation/engine/AnimationEngineImpl.h"
#include "engine/core/console/ConsoleVars.h"

namespace qv {

namespace {

AnimationEngineImpl s_animationEngine;

QV_REGISTER_INTERFACE_OBJECT(s_animationEngine, kAnimationEngineInterfaceName);

TInterfaceHolder<IAnimationEngine> s_animationEngineHolder(kAnimationEngineInterfaceName);

CConsoleVarBool g_useCtAnimation("Animation.UseCtAnimation", false, "Sets to use CT Animation path");
CConsoleVarBool g_useRootCache("Anim.UseRootCache", true, "If true cache the root transforms");

}  // namespace

IAnimationEngine* GetAnimationEngine() { return s_animationEngineHolder.GetInterface(); }

bool UseRootCache() { return g_useRootCache.Get(); }

}  // namespace qv
