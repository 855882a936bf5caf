// Reads a payload (EffectPayload.h) into a PayloadModel, enforcing every rule the layout lists.
// A payload that breaks one is refused whole: false, with a message naming the record and the
// rule. Nothing is allocated for a record before its bytes are known to be there, so the memory
// used is bounded by the payload's size (and kMaxValueBytes for the values).
#pragma once

#include <cstddef>
#include <string>

#include "kits/effect/PayloadModel.h"

namespace effectkit {

bool ReadEffectPayload(const void* data, size_t size, PayloadModel* model, std::string* error);

}  // namespace effectkit
