// Block chains saved and loaded through the manager: 64 KB blocks, under the mount lock.

#include "engine/core/blockchain/BlockChain.h"
#include "engine/resource/files/FileMgr.h"

namespace qv {

int CFileMgr::SaveBlockChain(BlockChainBlock* chain, IStreamOut* out) {
  std::lock_guard<std::mutex> lock(mountLock_);
  return qv::SaveBlockChain(kBlockChainSizeClass, chain, out);
}

int CFileMgr::LoadBlockChain(BlockChainBlock** chain, IStreamIn* in) {
  std::lock_guard<std::mutex> lock(mountLock_);
  return qv::LoadBlockChain(kBlockChainSizeClass, chain, in);
}

}  // namespace qv
