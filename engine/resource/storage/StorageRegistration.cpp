// "IFileStorageRequestMgr.Default": the one storage request manager of the process.

#include "engine/resource/storage/StorageRequestMgr.h"

namespace qv {

namespace {
Win32_StorageRequestMgr g_storageRequestMgr;
}  // namespace

Win32_StorageRequestMgr& GetStorageRequestMgr() { return g_storageRequestMgr; }

}  // namespace qv

QV_REGISTER_INTERFACE_OBJECT(qv::g_storageRequestMgr, qv::kFileStorageRequestMgrInterfaceName);
