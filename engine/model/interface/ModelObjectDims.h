// The physical dimensions of a model instance: its model's "base" extent times the object's
// scale, as half extents (CEngineObject::SetExtents, which reports change 0x2000; unchanged
// extents are left alone and not reported). The engine
// client refreshes them after a client-side animation change (CZTClient::UpdateObjectDims).
// Objects that are not model instances, and instances without a model, keep their extents.
//
// Threads: main thread only.
#pragma once

namespace qv {

class CEngineObject;

void UpdateModelObjectDims(CEngineObject* object);

}  // namespace qv
