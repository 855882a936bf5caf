// The server's object-type hooks: an init and a term operation per engine object kind, run by the
// server's object creation and removal. A kind without a hook answers 0.
//
// Model instances bind the model their create record names, keep the one they show, or fall back
// to "default.mdl" (engine/model/instance/ModelInstanceSetup.h; 22 when even that fails), and
// detach it at removal. World models bind their collision element and body (1 when that fails)
// and move from the record's model origin to the centre of their element's box; their term hook
// destroys the body.
//
// Threads: main thread only.
#pragma once

#include <cstdint>

namespace qv {

class CEngineObject;
struct ObjectCreateParams;

// 0, or the kind's failure code (22 when a model instance cannot get even "default.mdl").
int32_t RunServerInitHook(CEngineObject* object, const ObjectCreateParams& params);
void RunServerTermHook(CEngineObject* object);

}  // namespace qv
