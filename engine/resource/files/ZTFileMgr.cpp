// "IFileMgr.Default": the file manager's operations as the game module sees them.

#include "engine/resource/files/FileMgr.h"
#include "engine/resource/files/FileMgrInterface.h"

namespace qv {

namespace {

// Holds no state of its own: the file operations go to the one manager GetFileMgr() returns, so
// every instance of this class works on the same mounts.
class CZTFileMgr final : public IFileMgr {
 public:
  const char* GetClassName() const override { return "CZTFileMgr"; }
  // The interface has no counterpart for the manager's second argument, so null is passed for it.
  IStreamIn* OpenFile(const char* name) override { return GetFileMgr().OpenFile(name, nullptr); }
  FileListNode* ListDirectory(const char* path) override { return GetFileMgr().ListDirectory(path); }
  void FreeListing(FileListNode* list) override { GetFileMgr().FreeListing(list); }
  IStreamIn* OpenUserFileRead(const char* name, bool noCloud) override {
    return GetFileMgr().OpenUserFileRead(name, noCloud);
  }
  IStreamOut* OpenUserFileWrite(const char* name, bool noCloud) override {
    return GetFileMgr().OpenUserFileWrite(name, noCloud);
  }
  int SaveBlockChain(BlockChainBlock* chain, IStreamOut* out) override {
    return GetFileMgr().SaveBlockChain(chain, out);
  }
  int LoadBlockChain(BlockChainBlock** chain, IStreamIn* in) override { return GetFileMgr().LoadBlockChain(chain, in); }
  // Turns the manager's bool round into a status code: 0 when the path was written, 1 when it was
  // not.
  int GetUserFilePath(const char* name, char* buffer, size_t size) override {
    return GetFileMgr().GetUserFilePath(name, buffer, size) ? 0 : 1;
  }
};

}  // namespace

}  // namespace qv

// Stands outside the namespace, so both the class and the interface name need their qv:: prefix.
QV_REGISTER_INTERFACE(qv::CZTFileMgr, qv::kFileMgrInterfaceName);
