// The model file cache: every loaded model file of the process, keyed by file name, reference
// counted and purged explicitly.
//
// Who calls it
// - The object set-up of the engine client and server loads the model an object's create record
//   names; the "mdl" resource loader (ModelResourceLoader.h) loads and releases models by name;
//   parent model files load their children through it. Purges run at client and server shut-down
//   and on level change.
// - GetModelFileCache answers the process's cache (made on first use, reading through the file
//   manager and the registered animation engine); tests build their own over an in-memory file
//   manager and an engine of their own.
//
// Rules
// - 128 buckets by name hash & 0x7f, each a ring of files; a lookup hashes the name once and
//   compares names (ignoring case) only within one bucket.
// - FindOrLoad answers a file with one reference added for the caller, or null: a cached file, or
//   one newly read from the file manager (count 1, linked at the front of its bucket). Releasing a
//   reference is a plain decrement; PurgeUnused frees files whose count is 0, pass after pass
//   until a pass frees nothing (freeing a parent releases its children).
// - Child models: a name already being loaded further up the chain (a file naming itself, A -> B
//   -> A), or a chain deeper than kMaxChildDepth, loads as a child that did not load. Only the
//   children that loaded have their sets attached below the parent's. A name that
//   failed once is not tried again until the outermost load ends, so files naming each other
//   cannot make the work grow with every level.
//
// Threads: the thread that made the cache only (the animation engine it feeds takes no lock
// either). A call from another thread is refused (null, nothing changes) with a console warning.
#pragma once

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "engine/model/file/ModelFile.h"

namespace qv {

class IAnimationEngine;
class IFileMgr;
class IStreamIn;

class CModelFileCache {
 public:
  static constexpr uint32_t kBucketCount = 128;
  static constexpr uint32_t kMaxChildDepth = 16;

  // files: the file manager to read through (null: the process's); engine: the animation engine
  // that makes the sets (null: the registered one).
  explicit CModelFileCache(IFileMgr* files = nullptr, IAnimationEngine* engine = nullptr);
  // Purges, then clears and frees every file left.
  ~CModelFileCache();
  CModelFileCache(const CModelFileCache&) = delete;
  CModelFileCache& operator=(const CModelFileCache&) = delete;

  CModelFile* FindOrLoad(const char* name);
  // Lookup only: the cached file with one reference added, or null.
  CModelFile* FindAndAddRef(const char* name);
  // Lookup only, no count change.
  CModelFile* Find(const char* name);
  // Answers the number of files freed.
  uint32_t PurgeUnused();
  // One pass: frees the files that were unused when the pass began; answers how many.
  uint32_t PurgePass();

  // Files in the cache.
  uint32_t Count() const;
  IAnimationEngine* AnimationEngine() const { return engine_; }
  // Whether the caller is on the cache's thread; prints a warning naming the operation when not.
  bool CheckThread(const char* operation) const;

 private:
  IStreamIn* Open(const char* name) const;
  void Link(CModelFile* file);
  static void Unlink(CModelFile* file);
  static CModelFile* FileOf(ModelFileRingLink* link) { return static_cast<CModelFile*>(link); }
  bool IsLoading(const char* name) const;
  bool HasFailed(const char* name) const;

  ModelFileRingLink buckets_[kBucketCount];
  IFileMgr* files_;
  IAnimationEngine* engine_;
  std::thread::id owner_;
  // The names being loaded, outermost first.
  const char* loading_[kMaxChildDepth + 1] = {};
  uint32_t loadingDepth_ = 0;
  // Names that failed to load since the outermost load began.
  std::vector<std::string> failed_;
};

CModelFileCache& GetModelFileCache();

}  // namespace qv
