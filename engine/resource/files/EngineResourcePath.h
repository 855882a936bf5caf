// Where the engine's own resources live among the game's files: folders below the mounts that hold
// what the engine itself needs (development materials, internal shaders, the fallback model), kept
// apart from the game's content.
//
// Kinds: 0 and 1 "materials\0dev\engine", 2 "shaders\internal", any other "internal\engine"
// (kind 3 is the one the object set-up of model instances uses for "default.mdl").
//
// Threads: any; nothing is shared.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

inline constexpr uint32_t kEngineResourceMaterials = 1;
inline constexpr uint32_t kEngineResourceShaders = 2;
inline constexpr uint32_t kEngineResourceInternal = 3;

// The folder of the kind (never null).
const char* GetEngineResourceRoot(uint32_t kind);

// Writes the kind's folder, a backslash and the file name into the buffer. Answers the characters
// written, or -1 when the path does not fit (the buffer then holds the empty string, so a cut path
// never names some other file), the buffer is null or size is 0. A null file name counts as "".
int FormatEngineResourcePath(uint32_t kind, const char* fileName, char* buffer, size_t size);

}  // namespace qv
