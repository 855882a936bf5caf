// The "swf" and "gfx" resource types: a movie file read whole into one block of memory. The kit
// reads movies only from such loaded resources (the manager's file opener). Load runs on the
// resource loader thread, the rest on the main thread.
#pragma once

#include <cstdint>

namespace qv {

class CResourceType;

inline constexpr char kUIMovieTypeSwf[] = "swf";
inline constexpr char kUIMovieTypeGfx[] = "gfx";

// The loaded object of a movie resource.
struct UIMovieFileResource {
  uint8_t* data = nullptr;
  uint32_t size = 0;
};

// A new handler (count 1).
CResourceType* CreateUIMovieResourceType();

}  // namespace qv
