// Saving and restoring model physics: the bodies' records, the follow scale and the state index.
// A restore reads and checks everything first, so a refused record changes nothing.
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/model/file/ModelFile.h"
#include "engine/model/physics/ModelPhysics.h"
#include "engine/model/physics/ModelPhysicsLayer.h"

namespace qv {

namespace {

constexpr uint32_t kTailBytes = 8;  // follow scale and state index

// Least significant byte first whatever the machine's own order, which is what ReadU32LE and
// ReadF32LE expect on the way back: 0x01020304 goes out as 04 03 02 01.
void WriteU32(IStreamOut& stream, uint32_t value) {
  const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  stream.Write(bytes, sizeof bytes);
}

}  // namespace

bool CModelPhysics::Save(IStreamOut& stream) const {
  IModelPhysicsLayer& layer = GetModelPhysicsLayer();
  bool ok = true;
  // SaveBody stands before ok in the test, so one failed body doesn't stop the later ones from
  // being written; the failure is still returned at the end.
  for (uint32_t i = 0; i < MadeBodyCount(); ++i) ok = layer.SaveBody(*bodies_[i], stream) && ok;
  uint32_t scaleBits;
  std::memcpy(&scaleBits, &followScale_, sizeof scaleBits);
  WriteU32(stream, scaleBits);
  WriteU32(stream, static_cast<uint32_t>(state_));
  return ok && !stream.HasError();
}

// The record holds no body count: its size comes from the bodies this instance has made, so they
// must exist before the call and match in number and order those that were saved.
bool CModelPhysics::Load(IStreamIn& stream) {
  IModelPhysicsLayer& layer = GetModelPhysicsLayer();
  const uint32_t bodies = MadeBodyCount();
  // Widened to size_t before multiplying, so the product isn't cut to 32 bits. With no bodies the
  // 8 tail bytes are still read.
  std::vector<uint8_t> bytes(size_t{bodies} * layer.SavedBodyBytes() + kTailBytes);
  if (stream.Read(bytes.data(), bytes.size()) != 0) return false;

  {
    // This pass uses up its stream, so the second pass opens a new one over the same bytes.
    StreamInPtr check(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
    if (!check) return false;
    for (uint32_t i = 0; i < bodies; ++i)
      if (!layer.CheckSavedBody(*check)) return false;
    const float scale = ReadF32LE(*check);
    const int32_t state = static_cast<int32_t>(ReadU32LE(*check));
    const int64_t states = file_ != nullptr ? file_->PhysicsStateCount() : 0;
    // With 3 states in the file, index 2 passes and 3 is refused. Without a file the count is 0,
    // which refuses index 0 and above.
    if (check->HasError() || !std::isfinite(scale) || state < kNoPhysicsState || state >= states) return false;
  }

  StreamInPtr apply(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
  if (!apply) return false;
  for (uint32_t i = 0; i < bodies; ++i)
    if (!layer.LoadBody(*bodies_[i], *apply)) return false;
  followScale_ = ReadF32LE(*apply);
  // The bodies' records carry their motion types: the index alone is restored.
  state_ = static_cast<int32_t>(ReadU32LE(*apply));
  // The bodies have just been overwritten, so a pose worked out before the restore no longer
  // matches them.
  poseDirty_ = 1;
  return !apply->HasError();
}

uint32_t CModelPhysics::SavedStateBytes() const {
  return MadeBodyCount() * GetModelPhysicsLayer().SavedBodyBytes() + kTailBytes;
}

// Works the body count out from the length: with 100-byte bodies, 308 bytes mean 3 bodies, while
// 310 leave a remainder of 2 and are refused. The first two tests come first because they keep the
// subtraction from wrapping and the remainder from dividing by zero. The index has only its lower
// bound tested here; Load compares it with the file's state count.
bool CModelPhysics::CheckSavedState(IStreamIn& stream, uint64_t bytes) {
  IModelPhysicsLayer& layer = GetModelPhysicsLayer();
  const uint32_t bodyBytes = layer.SavedBodyBytes();
  if (bytes < kTailBytes || bodyBytes == 0 || (bytes - kTailBytes) % bodyBytes != 0) return false;
  for (uint64_t body = 0; body < (bytes - kTailBytes) / bodyBytes; ++body) {
    if (!layer.CheckSavedBody(stream)) return false;
  }
  const float scale = ReadF32LE(stream);
  const int32_t state = static_cast<int32_t>(ReadU32LE(stream));
  return !stream.HasError() && std::isfinite(scale) && state >= kNoPhysicsState;
}

}  // namespace qv
