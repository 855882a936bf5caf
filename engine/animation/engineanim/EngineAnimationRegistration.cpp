// The process's engine animation interface, its registration as "IEngineAnimation.Default" and
// the holder it is reached through. GetEngineAnimation lives here so that whoever uses the
// interface links the registration too.
#include "engine/animation/engineanim/EngineAnimationImpl.h"

namespace qv {

namespace {

CEngineAnimationImpl s_engineAnimation;

QV_REGISTER_INTERFACE_OBJECT(s_engineAnimation, kEngineAnimationInterfaceName);

TInterfaceHolder<IEngineAnimation> s_engineAnimationHolder(kEngineAnimationInterfaceName);

}  // namespace

IEngineAnimation* GetEngineAnimation() { return s_engineAnimationHolder.GetInterface(); }

CEngineAnimationImpl& GetEngineAnimationImpl() { return s_engineAnimation; }

CAnimationData* AcceptAnixData(uint8_t* block, uint32_t size) { return s_engineAnimation.Table().Accept(block, size); }

}  // namespace qv
