#include "engine/model/file/ModelFileCache.h"

#include <new>

#include "engine/animation/engine/AnimationEngine.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/string/NameHash.h"
#include "engine/core/string/Strings.h"
#include "engine/resource/core/ResourceMgr.h"
#include "engine/resource/files/FileMgr.h"
#include "engine/resource/files/FileMgrInterface.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

CModelFileCache::CModelFileCache(IFileMgr* files, IAnimationEngine* engine)
    : files_(files), engine_(engine != nullptr ? engine : GetAnimationEngine()), owner_(std::this_thread::get_id()) {}

CModelFileCache::~CModelFileCache() {
  PurgeUnused();
  // Whatever is still referenced goes too. Every child list is dropped before any file is
  // freed, so no release reaches a freed file.
  for (ModelFileRingLink& head : buckets_) {
    for (ModelFileRingLink* link = head.next; link != &head; link = link->next) FileOf(link)->ReleaseChildren();
  }
  for (ModelFileRingLink& head : buckets_) {
    while (head.next != &head) {
      CModelFile* file = FileOf(head.next);
      file->Clear();
      delete file;
    }
  }
}

bool CModelFileCache::CheckThread(const char* operation) const {
  if (std::this_thread::get_id() == owner_) return true;
  GetConsoleRepository().Print(kConsoleColourWarning, 0,
                               "model files: %s refused: called away from the thread that owns the cache\n",
                               operation);
  return false;
}

IStreamIn* CModelFileCache::Open(const char* name) const {
  return files_ != nullptr ? files_->OpenFile(name) : GetFileMgr().OpenFile(name, nullptr);
}

void CModelFileCache::Link(CModelFile* file) {
  ModelFileRingLink& head = buckets_[file->NameHash() & (kBucketCount - 1)];
  file->prev = &head;
  file->next = head.next;
  head.next->prev = file;
  head.next = file;
}

bool CModelFileCache::IsLoading(const char* name) const {
  for (uint32_t i = 0; i < loadingDepth_; ++i) {
    if (StrICompare(loading_[i], name) == 0) return true;
  }
  return false;
}

bool CModelFileCache::HasFailed(const char* name) const {
  for (const std::string& failed : failed_) {
    if (StrICompare(failed.c_str(), name) == 0) return true;
  }
  return false;
}

CModelFile* CModelFileCache::Find(const char* name) {
  if (!CheckThread("Find") || StrIsEmpty(name)) return nullptr;
  const uint32_t hash = ComputeNameHash(name);
  ModelFileRingLink& head = buckets_[hash & (kBucketCount - 1)];
  for (ModelFileRingLink* link = head.next; link != &head; link = link->next) {
    CModelFile* file = FileOf(link);
    if (file->NameHash() == hash && StrICompare(file->Name(), name) == 0) return file;
  }
  return nullptr;
}

CModelFile* CModelFileCache::FindAndAddRef(const char* name) {
  CModelFile* file = Find(name);
  if (file != nullptr) file->AddRef();
  return file;
}

CModelFile* CModelFileCache::FindOrLoad(const char* name) {
  if (!CheckThread("FindOrLoad") || StrIsEmpty(name)) return nullptr;
  if (CModelFile* cached = FindAndAddRef(name)) return cached;
  // A file that names itself, or a ring of files naming each other, would load forever: a name
  // already being loaded, or a chain too deep, loads as a child that is not there.
  if (IsLoading(name) || loadingDepth_ > kMaxChildDepth || HasFailed(name)) return nullptr;
  CModelFile* file = nullptr;
  if (IStreamIn* stream = Open(name)) {
    file = new (std::nothrow) CModelFile;
    if (file != nullptr) {
      loading_[loadingDepth_++] = name;
      const int result = file->Load(*stream, name, *this);
      --loadingDepth_;
      if (result != 0) {
        file->Clear();
        delete file;
        file = nullptr;
      }
    }
    stream->Release();
  }
  if (file == nullptr) {
    if (loadingDepth_ == 0) {
      failed_.clear();
    } else {
      failed_.emplace_back(name);
    }
    return nullptr;
  }
  if (loadingDepth_ == 0) failed_.clear();
  file->refCount_ = 1;
  Link(file);
  return file;
}

uint32_t CModelFileCache::PurgePass() {
  if (!CheckThread("PurgeUnused")) return 0;
  // Files unused when the pass begins move to a ring of their own first, so that children their
  // clearing releases wait for the next pass.
  ModelFileRingLink doomed;
  for (ModelFileRingLink& head : buckets_) {
    ModelFileRingLink* link = head.next;
    while (link != &head) {
      ModelFileRingLink* next = link->next;
      if (FileOf(link)->RefCount() == 0) {
        link->prev->next = link->next;
        link->next->prev = link->prev;
        link->prev = doomed.prev;
        link->next = &doomed;
        doomed.prev->next = link;
        doomed.prev = link;
      }
      link = next;
    }
  }
  uint32_t freed = 0;
  while (doomed.next != &doomed) {
    CModelFile* file = FileOf(doomed.next);
    file->Clear();  // unlinks it from the doomed ring
    delete file;
    ++freed;
  }
  return freed;
}

uint32_t CModelFileCache::PurgeUnused() {
  uint32_t total = 0;
  for (uint32_t freed = PurgePass(); freed != 0; freed = PurgePass()) total += freed;
  return total;
}

uint32_t CModelFileCache::Count() const {
  uint32_t count = 0;
  for (const ModelFileRingLink& head : buckets_) {
    for (const ModelFileRingLink* link = head.next; link != &head; link = link->next) ++count;
  }
  return count;
}

CModelFileCache& GetModelFileCache() {
  // The file manager, the resource manager (with the handle table the sets' key-data handles live
  // in) and the animation engine are made first, so they outlive the cache, whose destruction at
  // exit clears every file left and so releases those handles.
  GetFileMgr();
  GetResourceMgr();
  static CModelFileCache cache;
  return cache;
}

}  // namespace qv
