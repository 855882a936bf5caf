#include "engine/animation/engine/EngineAnimationAccess.h"

namespace qv {

namespace {

// A plain pointer the holder writes: records of the library may be destroyed by exit-time
// destructors after the holder is gone, and then they read null here rather than a dead holder.
IBaseInterface* s_engineAnimation = nullptr;
CInterfaceHolder s_engineAnimationHolder(kEngineAnimationInterfaceName, &s_engineAnimation);

}  // namespace

IEngineAnimation* EngineAnimationOfLibrary() { return static_cast<IEngineAnimation*>(s_engineAnimation); }

}  // namespace qv
