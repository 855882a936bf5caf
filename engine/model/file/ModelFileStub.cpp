// Placeholder bodies while the reader is written.
#include "engine/model/file/ModelFile.h"
#include "engine/model/file/ModelFileCache.h"
#include "engine/model/file/ModelResourceLoader.h"

namespace qv {
// Zero would be a valid body index, so the table is filled with kModelNoBody, making every bone
// start without a body.
CModelFile::CModelFile() { for (uint8_t& b : boneToBody_) b = kModelNoBody; self_.file = this; }
CModelFile::~CModelFile() = default;
int CModelFile::Load(IStreamIn&, const char*, CModelFileCache&) { return 1; }
uint64_t CModelFile::ComputeBlockSize(const ModelFileHeader&, const char*) { return 0; }
void CModelFile::Clear() {}
uint8_t CModelFile::GetPhysicsBodyIndex(uint32_t) const { return kModelNoBody; }
const char* CModelFile::FindPiece(const char*, int32_t*) const { return nullptr; }
const ModelPhysicsState* CModelFile::FindPhysicsState(const char*, int32_t*) const { return nullptr; }
const SocketRecord* CModelFile::FindSocket(uint32_t, int32_t*) const { return nullptr; }
const BoneRecord* CModelFile::FindBone(uint32_t, int32_t*) const { return nullptr; }
int32_t CModelFile::GetBoneRemap(uint32_t) const { return -1; }
// Takes the pointer by reference and clears it, so a second call on the same holder does nothing
// and the reference is dropped once.
void ReleaseModelRef(CModelFile*& holder) { if (holder) holder->Release(); holder = nullptr; }
// Both pointers are stored as given, null included, and no default is looked up here.
CModelFileCache::CModelFileCache(IFileMgr* files, IAnimationEngine* engine) : files_(files), engine_(engine) {}
CModelFileCache::~CModelFileCache() = default;
CModelFile* CModelFileCache::FindOrLoad(const char*) { return nullptr; }
CModelFile* CModelFileCache::FindAndAddRef(const char*) { return nullptr; }
CModelFile* CModelFileCache::Find(const char*) { return nullptr; }
uint32_t CModelFileCache::PurgeUnused() { return 0; }
uint32_t CModelFileCache::PurgePass() { return 0; }
uint32_t CModelFileCache::Count() const { return 0; }
bool CModelFileCache::CheckThread(const char*) const { return true; }
// A function-local static is built on the first call and lives until process exit, so callers may
// keep the reference.
CModelFileCache& GetModelFileCache() { static CModelFileCache cache; return cache; }
// Passes on whatever FindOrLoad answers, so a null from the cache reaches the resource layer
// unchanged.
void* CModelResourceLoader::Load(const char* name) { return cache_.FindOrLoad(name); }
void CModelResourceLoader::Release(void*) {}
bool CModelResourceLoader::IsLoaded(void*) { return true; }
bool CModelResourceLoader::GetSize(void*, uint32_t* size) { *size = 0; return true; }
// The cache is obtained while the loader is being built, so it is complete first and destroyed
// after the loader that refers to it.
CModelResourceLoader* GetModelResourceLoader() { static CModelResourceLoader loader(GetModelFileCache()); return &loader; }
}  // namespace qv
