#include <cstring>

#include "engine/core/blockchain/BlockChain.h"
#include "engine/core/console/ConsoleState.h"
#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/core/stream/Stream.h"
#include "engine/sound/manager/SoundMgrInterface.h"
#include "engine/world/common/CommonOps.h"
#include "engine/world/helpers/ObjectHelpers.h"

namespace qv::common {
namespace {

// The game's block chains all use the largest blocks (64 KB).
constexpr int kGameChainSizeClass = 4;

// The game module's 32-bit memory tag rides in the line field, the one number a tag carries.
MemTag ChainTag(uint32_t tag) { return MemTag{"", "", static_cast<int>(tag)}; }

// Hands a chain made for the caller over, or frees it when the operation failed.
int32_t HandOverChain(BlockChainBlock* made, bool ok, BlockChainBlock** out) {
  if (!ok) {
    FreeBlockChain(kGameChainSizeClass, made);
    *out = nullptr;
    return kHelperFailed;
  }
  *out = made;
  return kHelperOk;
}

}  // namespace

// 63
float GetConsoleVarFloat(CConsoleValue* value) { return value != nullptr ? value->GetFloat() : 0.0f; }

// 64
const char* GetConsoleVarString(CConsoleValue* value) { return value != nullptr ? value->GetText() : ""; }

// 65: only the exact text the Boolean setters write counts as true.
bool GetConsoleVarBool(CConsoleValue* value) {
  return value != nullptr && std::strcmp(value->GetText(), kConsoleTextTrue) == 0;
}

// 77: a whole file goes through a temporary name (a crash never leaves half of it); an appended
// file is written in place.
int32_t OpenFileOutStream(const char* path, uint32_t mode, IStreamOut** stream) {
  if (stream == nullptr) return kHelperNullArgument;
  *stream = nullptr;
  if (path == nullptr || (mode != kFileOutCreate && mode != kFileOutAppend)) return kHelperNullArgument;
  *stream = mode == kFileOutAppend ? qv::OpenFileOutStream(path, true) : qv::OpenFileOutStreamAtomic(path);
  return *stream != nullptr ? kHelperOk : kHelperFailed;
}

// 78
int32_t CreateMemoryStreamIn(const void* data, uint32_t size, IStreamIn** stream) {
  if (stream == nullptr) return kHelperNullArgument;
  *stream = nullptr;
  if (data == nullptr && size != 0) return kHelperNullArgument;
  *stream = qv::CreateMemoryStreamIn(data, size);
  return *stream != nullptr ? kHelperOk : kHelperFailed;
}

// 79
int32_t CreateBlockChainOutStream(BlockChainBlock** chain, IStreamOut** stream, uint32_t tag) {
  if (stream == nullptr) return kHelperNullArgument;
  *stream = nullptr;
  if (chain == nullptr) return kHelperNullArgument;
  *stream = qv::CreateBlockChainOutStream(kGameChainSizeClass, chain, ChainTag(tag));
  return *stream != nullptr ? kHelperOk : kHelperFailed;
}

// 80
int32_t CreateBlockChainInStream(BlockChainBlock* firstBlock, IStreamIn** stream, uint32_t tag) {
  if (stream == nullptr) return kHelperNullArgument;
  *stream = nullptr;
  if (firstBlock == nullptr) return kHelperNullArgument;
  *stream = qv::CreateBlockChainInStream(kGameChainSizeClass, firstBlock, ChainTag(tag));
  return *stream != nullptr ? kHelperOk : kHelperFailed;
}

// 81: a chain of another class is refused, never freed into the wrong pool.
int32_t FreeBlockChain(BlockChainBlock* firstBlock) {
  if (firstBlock == nullptr) return kHelperNullArgument;
  if (!BlockChainHasClass(firstBlock, kGameChainSizeClass)) return kHelperFailed;
  return qv::FreeBlockChain(kGameChainSizeClass, firstBlock) == 0 ? kHelperOk : kHelperFailed;
}

// 82: `compressed` takes a new chain; on failure it is null and nothing is left allocated.
int32_t CompressBlockChain(BlockChainBlock* chain, BlockChainBlock** compressed) {
  if (chain == nullptr || compressed == nullptr) return kHelperNullArgument;
  BlockChainBlock* made = nullptr;
  const bool ok = qv::CompressBlockChain(kGameChainSizeClass, chain, &made) == 0;
  return HandOverChain(made, ok, compressed);
}

// 83: the compressed form is read from the stream; `chain` takes a new chain as for 82.
int32_t DecompressBlockChain(IStreamIn* stream, BlockChainBlock** chain) {
  if (stream == nullptr || chain == nullptr) return kHelperNullArgument;
  BlockChainBlock* made = nullptr;
  const bool ok = DecompressBlockChainStream(kGameChainSizeClass, stream, &made) == 0;
  return HandOverChain(made, ok, chain);
}

// 88: the sound manager's id of a name (the audio kit's own function of it); 0 for an empty name
// and while no sound manager is registered.
uint32_t GetSoundId(const char* name) {
  static TInterfaceHolder<ISoundMgr> soundMgr(kSoundMgrInterfaceName);
  return soundMgr ? soundMgr->GetSoundId(name) : 0;
}

}  // namespace qv::common
