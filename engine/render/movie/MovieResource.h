// The "vid" resource type: a movie resource file is "VIDO", a u32 version that must be 5, then
// the payload, kept in memory as one block. Payload: bytes 0-3 a u32 the type answers as the
// resource's memory size; byte 6 the file flag; from byte 8 on either the movie file's bytes (flag
// 0) or the name of a loose movie file with its terminating zero (flag non-zero), which the player
// resolves through the file manager's mounts. Bytes 4, 5 and 7 are not read.
//
// Outside input: a payload shorter than 9 bytes, a name whose terminator is not inside the block,
// and a name that could leave the mounts (absolute, a drive or device prefix, a ".." component)
// are refused, as are files larger than kMaxMovieResourceBytes.
//
// Threads: Load on the resource loader thread; Finalize and Destroy on the render thread (queue
// 1), where they tell the movie listener that the resource was made or goes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class CResourceType;
class IStreamIn;

inline constexpr char kMovieTypeName[] = "vid";
inline constexpr uint32_t kMovieResourceVersion = 5;
inline constexpr uint32_t kMovieResourceMinPayload = 9;
inline constexpr uint64_t kMaxMovieResourceBytes = 1ull << 30;
// Offsets in the payload.
inline constexpr size_t kMoviePayloadFileFlag = 6;
inline constexpr size_t kMoviePayloadData = 8;

// The created resource object.
struct CMovieResource {
  uint32_t nameHash = 0;  // ComputeNameHash of the resource name, seed 0
  std::shared_ptr<const std::vector<uint8_t>> payload;

  uint32_t GetMemorySize() const;
  bool IsFile() const { return (*payload)[kMoviePayloadFileFlag] != 0; }
  // The loose file's game name (IsFile only).
  const char* GetFileName() const { return reinterpret_cast<const char*>(payload->data() + kMoviePayloadData); }
};

// Reads and checks a "vid" file; null (with `why`) when refused. The name hash is left 0.
std::unique_ptr<CMovieResource> ReadMovieResource(IStreamIn& stream, std::string* why);

// Who hears of movie resources made and destroyed: the movie manager.
class IMovieResourceListener {
 public:
  virtual void OnMovieResourceLoaded(const CMovieResource& resource) = 0;
  virtual void OnMovieResourceUnloaded(const CMovieResource& resource) = 0;

 protected:
  ~IMovieResourceListener() = default;
};

// Null for none. Set while no "vid" resource is finalised (start-up, stop, tests).
void SetMovieResourceListener(IMovieResourceListener* listener);

// A new handler (count 1).
CResourceType* CreateMovieResourceType();

}  // namespace qv
