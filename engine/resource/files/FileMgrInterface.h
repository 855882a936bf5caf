// "IFileMgr.Default": the file manager's operations for the game module, which reaches them
// through the interface registry and includes only this header (streams and listing nodes are
// called through their own virtual or plain interfaces, so the module links nothing of the
// manager). The operations keep their slot order after IBaseInterface's destructor and class
// name; the implementation (CZTFileMgr, "CZTFileMgr") forwards each to GetFileMgr().
//
// Threads: as the file manager (FileMgr.h): any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/registry/InterfaceRegistry.h"

namespace qv {

class IStreamIn;
class IStreamOut;
struct BlockChainBlock;
struct FileListNode;

inline constexpr char kFileMgrInterfaceName[] = "IFileMgr.Default";

class IFileMgr : public IBaseInterface {
 public:
  // A game file from the mounts in search order; null when none holds it or the name is refused.
  // Release the stream when done.
  virtual IStreamIn* OpenFile(const char* name) = 0;
  // The merged listing of a folder of the mounts (FileListNode.h); free it with FreeListing.
  virtual FileListNode* ListDirectory(const char* path) = 0;
  virtual void FreeListing(FileListNode* list) = 0;
  // A user file: the cloud file first unless noCloud, then the user folder.
  virtual IStreamIn* OpenUserFileRead(const char* name, bool noCloud) = 0;
  // Stored when the stream is released (atomically for files in the user folder).
  virtual IStreamOut* OpenUserFileWrite(const char* name, bool noCloud) = 0;
  // 0 success, 1 failure; 64 KB blocks.
  virtual int SaveBlockChain(BlockChainBlock* chain, IStreamOut* out) = 0;
  virtual int LoadBlockChain(BlockChainBlock** chain, IStreamIn* in) = 0;
  // The user folder followed by the name: 0, or 1 (and "") when the name is refused or the path
  // does not fit.
  virtual int GetUserFilePath(const char* name, char* buffer, size_t size) = 0;
};

}  // namespace qv
