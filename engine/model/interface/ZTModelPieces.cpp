// Pieces, the reserved slots, the render scalar and render strings, and the model file's name.
#include "engine/core/string/Strings.h"
#include "engine/model/file/ModelFile.h"
#include "engine/model/interface/ZTModelAccess.h"
#include "engine/model/interface/ZTModelClient.h"
#include "engine/model/render/ModelRenderObject.h"

namespace qv {

using model_access::AsInstance;
using model_access::ModelReach;
using model_access::ReachModel;

EngineModelResult CZTModelClient::GetPieceCount(CEngineObject* object, uint32_t* count) {
  if (count != nullptr) *count = 0;
  const ModelReach reach = ReachModel(object, count != nullptr);
  if (reach.Refused()) return reach.refusal;
  *count = reach.file->PieceCount();
  return kModelOk;
}

// A piece's identifier is its index, so this is a range check and a conversion to the signed form,
// in which -1 means no piece. With 3 pieces, index 2 gives 2 and index 3 gives kModelNotFound.
EngineModelResult CZTModelClient::GetPiece(CEngineObject* object, uint32_t index, int32_t* piece) {
  if (piece != nullptr) *piece = -1;
  const ModelReach reach = ReachModel(object, piece != nullptr);
  if (reach.Refused()) return reach.refusal;
  if (index >= reach.file->PieceCount()) return kModelNotFound;
  *piece = static_cast<int32_t>(index);
  return kModelOk;
}

EngineModelResult CZTModelClient::FindPiece(CEngineObject* object, const char* name, int32_t* piece) {
  if (piece != nullptr) *piece = -1;
  const ModelReach reach = ReachModel(object, name != nullptr && piece != nullptr);
  if (reach.Refused()) return reach.refusal;
  // The search writes to a local, so whatever it leaves there on a miss cannot replace the -1
  // already given to the caller.
  int32_t index = -1;
  if (reach.file->FindPiece(name, &index) == nullptr) return kModelNotFound;
  *piece = index;
  return kModelOk;
}

// The index must be checked before the name array is read. On a refusal the buffer keeps its old
// content; it is not emptied first as in GetModelFileName.
EngineModelResult CZTModelClient::GetPieceName(CEngineObject* object, uint32_t index, char* buffer,
                                               uint32_t size) {
  const ModelReach reach = ReachModel(object, buffer != nullptr);
  if (reach.Refused()) return reach.refusal;
  if (index >= reach.file->PieceCount()) return kModelNotFound;
  StrCopy(buffer, reach.file->PieceNames()[index], size);
  return kModelOk;
}

// Takes the signed identifier from GetPiece or FindPiece, so the -1 of a failed lookup is turned
// away before any cast. The usable range is the smaller of the piece count and the hidden set: in
// a model of 70 pieces, piece 66 has a name but gets kModelNotFound here.
EngineModelResult CZTModelClient::SetPieceHidden(CEngineObject* object, int32_t piece, bool hidden) {
  const ModelReach reach = ReachModel(object);
  if (reach.Refused()) return reach.refusal;
  CModelInstance* instance = reach.instance;
  // The hidden set has 64 bits: a piece beyond them could never be shown or hidden.
  if (piece < 0 || static_cast<uint32_t>(piece) >= reach.file->PieceCount() ||
      static_cast<uint32_t>(piece) >= kMaxHiddenPieces) {
    return kModelNotFound;
  }
  // Asking for the state a piece already has stops here, so the instance has no change to report.
  // The result is kModelUnchanged, not kModelOk, and a caller that tests for success must allow
  // for both.
  if (instance->IsPieceHidden(static_cast<uint32_t>(piece)) == hidden) return kModelUnchanged;
  // The instance reports the change (256) itself.
  instance->SetPieceHidden(static_cast<uint32_t>(piece), hidden);
  return kModelOk;
}

// Needs an instance but no model file, and passes the value on without a range check.
EngineModelResult CZTModelClient::SetRenderScalar(CEngineObject* object, float scalar) {
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr) return kModelInvalid;
  instance->SetRenderScalar(scalar);
  return kModelOk;
}

// Succeeds without looking at the object, so even a null one gives kModelOk.
EngineModelResult CZTModelClient::Reserved8(CEngineObject* /*object*/) { return kModelOk; }

// Succeeds with 0 in out, whatever the object is; a null out is tolerated.
EngineModelResult CZTModelClient::ReservedOp9(CEngineObject* /*object*/, uint32_t* out) {
  if (out != nullptr) *out = 0;
  return kModelOk;
}

EngineModelResult CZTModelClient::Reserved10(CEngineObject* /*object*/, uint32_t /*a*/, uint32_t /*b*/) {
  return kModelFailed;
}

// Fails, yet still sets out to 0, so the caller does not read an uninitialised value.
EngineModelResult CZTModelClient::ReservedOp11(CEngineObject* /*object*/, uint32_t /*a*/, uint32_t* out) {
  if (out != nullptr) *out = 0;
  return kModelFailed;
}

EngineModelResult CZTModelClient::ReservedOp12(CEngineObject* /*object*/, uint32_t /*a*/, uint32_t /*b*/,
                                               uint32_t /*c*/) {
  return kModelFailed;
}

EngineModelResult CZTModelClient::ReservedOp31(CEngineObject* /*object*/, uint32_t /*a*/) { return kModelOk; }

EngineModelResult CZTModelClient::GetModelFileName(CEngineObject* object, char* buffer, uint32_t size) {
  // Emptied before the checks, so a refused call also leaves a terminated string. A size of 0
  // leaves no room even for the terminator, hence the test.
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr || buffer == nullptr) return kModelInvalid;
  // An instance without a model file is no error: the name stays empty and the result is kModelOk.
  if (const CModelFile* file = instance->GetModelFile()) StrCopy(buffer, file->Name(), size);
  return kModelOk;
}

EngineModelResult CZTModelClient::GetRenderString(CEngineObject* object, uint32_t index, char* buffer,
                                                  uint32_t size) {
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr || buffer == nullptr) return kModelInvalid;
  // The limit comes from the instance, so the strings can be read back without a render object.
  if (index >= instance->GetRenderStringCount()) return kModelFailed;
  instance->GetRenderString(index, buffer, size);
  return kModelOk;
}

// Stores the text in the instance first and then hands it to the render object. The order matters
// for the result: kModelFailed from a missing render object does not mean nothing changed, as
// GetRenderString will already return the new text.
EngineModelResult CZTModelClient::SetRenderString(CEngineObject* object, uint32_t index, const char* text) {
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr) return kModelInvalid;
  if (index >= instance->GetRenderStringCount()) return kModelFailed;
  if (!instance->SetRenderString(index, text)) return kModelFailed;
  // Kept either way; only a render object can show it.
  CModelRenderObject* render = instance->GetModelRenderObject();
  if (render == nullptr) return kModelFailed;
  // A null text reaches the instance as it is, but is replaced here, so the render object is not
  // given a null pointer.
  render->SetRenderString(index, text != nullptr ? text : "");
  return kModelOk;
}

}  // namespace qv
