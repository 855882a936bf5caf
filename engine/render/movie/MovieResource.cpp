/*
 * Reads movie resource files into checked CMovieResource objects and plugs them into the resource
 * system through a handler type. Load parses and validates the stream, Finalize stamps the name
 * hash and announces the object, and Destroy announces its end before deleting it. The listener
 * both calls reach is one process-wide atomic pointer, which may be null.
 */
#include "engine/render/movie/MovieResource.h"

#include <atomic>
#include <cstring>

#include "engine/core/stream/Stream.h"
#include "engine/core/string/NameHash.h"
#include "engine/resource/core/ResourceType.h"
#include "engine/resource/gamenames/GameNames.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {
namespace {

std::atomic<IMovieResourceListener*> g_listener{nullptr};

// Always returns false, so a check can refuse and give its reason in one return statement; `why`
// may be null.
bool Refuse(std::string* why, const char* text) {
  if (why != nullptr) *why = text;
  return false;
}

// The order of the checks matters: the size test makes the flag byte and the first data byte
// readable, and the terminator test must pass before the name is handled as a C string.
bool CheckPayload(const std::vector<uint8_t>& payload, std::string* why) {
  if (payload.size() < kMovieResourceMinPayload) return Refuse(why, "the payload is shorter than 9 bytes");
  if (payload[kMoviePayloadFileFlag] == 0) return true;
  const char* name = reinterpret_cast<const char*>(payload.data() + kMoviePayloadData);
  // At least 1, as the smallest payload accepted is 9 bytes and the data starts at byte 8.
  const size_t room = payload.size() - kMoviePayloadData;
  if (std::memchr(name, 0, room) == nullptr) return Refuse(why, "the file name has no terminator");
  if (name[0] == '\0') return Refuse(why, "the file name is empty");
  // Names come from game data: relative to the mounts, never leaving them.
  if (name[0] == '\\' || name[0] == '/' || CheckGameName(name) != name) {
    return Refuse(why, "the file name leaves the game's folders");
  }
  return true;
}

class CMovieResourceType final : public CResourceType {
 public:
  void* Load(IStreamIn& stream) override {
    std::string why;
    std::unique_ptr<CMovieResource> resource = ReadMovieResource(stream, &why);
    if (resource == nullptr) {
      GetConsoleRepository().Print(kConsoleColourWarning, 0, "[render] a movie resource was refused: %s\n", why.c_str());
    }
    // Ownership passes to the caller as a raw pointer, to be ended by Discard or Destroy; a
    // refused file gives null.
    return resource.release();
  }
  void* Finalize(void* data, const char* name) override {
    auto* resource = static_cast<CMovieResource*>(data);
    // Set before the listener is called, because the movie manager finds the waiting movies by
    // comparing this hash with their handles' hashes.
    resource->nameHash = ComputeNameHash(name != nullptr ? name : "", 0);
    if (IMovieResourceListener* listener = g_listener.load(std::memory_order_acquire)) {
      listener->OnMovieResourceLoaded(*resource);
    }
    return resource;
  }
  // Deletes without telling the listener, unlike Destroy.
  void Discard(void* data) override { delete static_cast<CMovieResource*>(data); }
  void Destroy(void* data) override {
    auto* resource = static_cast<CMovieResource*>(data);
    if (resource == nullptr) return;
    if (IMovieResourceListener* listener = g_listener.load(std::memory_order_acquire)) {
      // Told before the delete, so the listener still sees a whole object.
      listener->OnMovieResourceUnloaded(*resource);
    }
    delete resource;
  }
  uint32_t GetSize(void* data) override {
    return data != nullptr ? static_cast<CMovieResource*>(data)->GetMemorySize() : 0;
  }
};

}  // namespace

// Decodes the first four payload bytes as little-endian: 00 00 10 00 gives 0x100000, or 1048576.
// The number is the file's own statement, not the length of the block.
uint32_t CMovieResource::GetMemorySize() const {
  const uint8_t* p = payload->data();
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

std::unique_ptr<CMovieResource> ReadMovieResource(IStreamIn& stream, std::string* why) {
  char magic[4] = {};
  stream.Read(magic, sizeof magic);
  const uint32_t version = ReadU32LE(stream);
  // One error test covers both reads above, so a file too short for its header is refused here as
  // well.
  if (stream.HasError() || std::memcmp(magic, "VIDO", 4) != 0) {
    Refuse(why, "not a movie resource (magic)");
    return nullptr;
  }
  if (version != kMovieResourceVersion) {
    Refuse(why, "the version is not 5");
    return nullptr;
  }
  const uint64_t left = StreamBytesLeft(stream);
  // Tested before the allocation below, so the stream's length cannot ask for more than the limit.
  if (left > kMaxMovieResourceBytes) {
    Refuse(why, "the movie is too large");
    return nullptr;
  }
  auto payload = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(left));
  if (left > 0 && stream.Read(payload->data(), payload->size()) != 0) {
    Refuse(why, "the payload cannot be read");
    return nullptr;
  }
  // An empty payload skips the read above and is refused here by the size check.
  if (!CheckPayload(*payload, why)) return nullptr;
  auto resource = std::make_unique<CMovieResource>();
  resource->payload = std::move(payload);
  return resource;
}

void SetMovieResourceListener(IMovieResourceListener* listener) {
  g_listener.store(listener, std::memory_order_release);
}

CResourceType* CreateMovieResourceType() { return new CMovieResourceType(); }

}  // namespace qv
