/*
 * Puts a gate in front of the request list: submissions and explicit worker starts first pass
 * through PrepareWorker, which does the one-time setup and refuses once the process is exiting.
 * Results, updates and frees go straight to the list, so they skip that check.
 */
#include "engine/resource/storage/StorageRequestMgr.h"

#include <cstdlib>

#include "engine/resource/files/FileMgr.h"
#include "engine/resource/storage/StorageOperations.h"

namespace qv {

namespace {

// Kept per process, not per object: only the first object to reach PrepareWorker is given its
// operations.
bool g_prepared = false;
bool g_exiting = false;

void StopStorageAtExit() {
  // Set before the shutdown, and never cleared, so that no later submission can start the worker
  // again.
  g_exiting = true;
  GetStorageRequestMgr().Shutdown();
}

}  // namespace

Win32_StorageRequestMgr::Win32_StorageRequestMgr() = default;

Win32_StorageRequestMgr::~Win32_StorageRequestMgr() { list_.Shutdown(); }

bool Win32_StorageRequestMgr::PrepareWorker() {
  // An ordinary Shutdown leaves this flag alone, so a submission after it still passes.
  if (g_exiting) return false;
  if (!g_prepared) {
    g_prepared = true;
    // Exit handlers and static destructors run in the reverse order of their registration: a
    // handler installed once the file manager exists stops the worker before that manager goes.
    list_.SetOperations(MakeFileStorageOperations(GetFileMgr()));
    std::atexit(&StopStorageAtExit);
  }
  return true;
}

bool Win32_StorageRequestMgr::StartWorker() { return PrepareWorker() && list_.StartWorker(); }

uint32_t Win32_StorageRequestMgr::SubmitRead(const char* name, const StorageDescriptor& descriptor,
                                             uint32_t requestedSize) {
  // Ids start at 1, so 0 can't be mistaken for a request.
  return PrepareWorker() ? list_.SubmitRead(name, descriptor, requestedSize) : 0;
}

uint32_t Win32_StorageRequestMgr::SubmitWrite(const void* data, uint32_t length, const char* name,
                                              const StorageDescriptor& descriptor) {
  return PrepareWorker() ? list_.SubmitWrite(data, length, name, descriptor) : 0;
}

uint32_t Win32_StorageRequestMgr::SubmitEnumerate(const char* nameFilter, const StorageDescriptor& descriptor) {
  return PrepareWorker() ? list_.SubmitEnumerate(nameFilter, descriptor) : 0;
}

uint32_t Win32_StorageRequestMgr::SubmitDelete(const char* name, const StorageDescriptor& descriptor) {
  return PrepareWorker() ? list_.SubmitDelete(name, descriptor) : 0;
}

}  // namespace qv
