// Lookups on a loaded model file: bodies by bone, pieces and physics states by name, sockets and
// bones by name hash, and the checked bone-table value.
#include "engine/animation/skeleton/Skeleton.h"
#include "engine/core/string/Strings.h"
#include "engine/model/file/ModelFile.h"

namespace qv {

// A bone past the end of the table answers the same kModelNoBody as a bone inside it that carries
// no body.
uint8_t CModelFile::GetPhysicsBodyIndex(uint32_t bone) const {
  return bone < kModelBoneToBodyEntries ? boneToBody_[bone] : kModelNoBody;
}

// Answers the file's own spelling of the name, not the caller's. On a miss index keeps its old
// value, so test the returned pointer first.
const char* CModelFile::FindPiece(const char* name, int32_t* index) const {
  if (name != nullptr) {
    for (uint32_t i = 0; i < pieceCount_; ++i) {
      if (StrICompare(pieceNames_[i], name) == 0) {
        if (index != nullptr) *index = static_cast<int32_t>(i);
        return pieceNames_[i];
      }
    }
  }
  return nullptr;
}

const ModelPhysicsState* CModelFile::FindPhysicsState(const char* name, int32_t* index) const {
  // Set before the null check, so a null name and a miss both leave -1 here, unlike in the other
  // lookups.
  if (index != nullptr) *index = -1;
  if (name == nullptr) return nullptr;
  for (uint32_t i = 0; i < stateCount_; ++i) {
    if (StrICompare(states_[i].name, name) == 0) {
      if (index != nullptr) *index = static_cast<int32_t>(i);
      return &states_[i];
    }
  }
  return nullptr;
}

const SocketRecord* CModelFile::FindSocket(uint32_t nameHash, int32_t* index) const {
  if (skeleton_ == nullptr || skeleton_->SocketCount() == 0) return nullptr;
  const SocketRecord* sockets = skeleton_->Sockets();
  for (uint32_t i = 0; i < skeleton_->SocketCount(); ++i) {
    if (sockets[i].nameHash == nameHash) {
      if (index != nullptr) *index = static_cast<int32_t>(i);
      return &sockets[i];
    }
  }
  return nullptr;
}

const BoneRecord* CModelFile::FindBone(uint32_t nameHash, int32_t* index) const {
  if (skeleton_ == nullptr) return nullptr;
  // A local receives the position so that the caller's index changes only on a hit.
  int found = -1;
  const BoneRecord* bone = skeleton_->FindBoneRecord(nameHash, &found);
  if (bone != nullptr && index != nullptr) *index = found;
  return bone;
}

int32_t CModelFile::GetBoneRemap(uint32_t bone) const {
  if (bone >= boneTableCount_ || skeleton_ == nullptr) return -1;
  const uint16_t value = boneTable_[bone];
  // Checked on each read so that no caller indexes past the skeleton: with 40 bones a stored 39 is
  // answered, while 40 or 65535 gives -1.
  return value < skeleton_->BoneCount() ? value : -1;
}

}  // namespace qv
