#include "engine/world/common/CommonOps.h"
#include "engine/world/helpers/ObjectHelpers.h"

namespace qv::common {

float GetConsoleVarFloat(CConsoleValue* value) { return 0; }

const char* GetConsoleVarString(CConsoleValue* value) { return nullptr; }

bool GetConsoleVarBool(CConsoleValue* value) { return false; }

int32_t OpenFileOutStream(const char* path, uint32_t mode, IStreamOut** stream) { return kHelperMissing; }

int32_t CreateMemoryStreamIn(const void* data, uint32_t size, IStreamIn** stream) { return kHelperMissing; }

int32_t CreateBlockChainOutStream(BlockChainBlock** chain, IStreamOut** stream, uint32_t tag) {
  return kHelperMissing;
}

int32_t CreateBlockChainInStream(BlockChainBlock* firstBlock, IStreamIn** stream, uint32_t tag) {
  return kHelperMissing;
}

int32_t FreeBlockChain(BlockChainBlock* firstBlock) { return kHelperMissing; }

int32_t CompressBlockChain(BlockChainBlock* chain, BlockChainBlock** compressed) { return kHelperMissing; }

int32_t DecompressBlockChain(IStreamIn* stream, BlockChainBlock** chain) { return kHelperMissing; }

uint32_t GetSoundId(const char* name) { return 0; }

}  // namespace qv::common
