// "SLVD" static-light-volume files, as the bake writes them (little-endian, field by field):
//   0  magic "SLVD"
//   4  u32 version 1
//   8  u32 X, 12 u32 Y, 16 u32 Z: grid points per axis
//   20 X x Y x Z records, x fastest, then y, then z; each record six colours of three floats,
//      the light arriving from -X, -Y, -Z, +X, +Y, +Z (72 bytes).
// The file is a user file: its name stays inside the user folder and gets the extension "sldv".
//
// Threads: whichever thread owns the writer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/math/Vec.h"
#include "engine/render/imagefiles/FileStreamAdapter.h"

namespace qv {

inline constexpr uint32_t kSlvdVersion = 1;
inline constexpr uint32_t kSlvdHeaderBytes = 20;
inline constexpr uint32_t kSlvdRecordBytes = 72;

// The name with its extension (after the last '.' of its last component) replaced by "sldv", or
// ".sldv" appended when it has none.
std::string MakeSlvdFileName(const char* name);

// Creates the user file of MakeSlvdFileName(name) and writes the header; null when the name is
// refused or the file cannot be made. Finish with Close (stored when every write succeeded) or
// Abandon (dropped; an earlier file of the name stays).
std::unique_ptr<CFileStreamAdapter> WriteSlvdHeader(const char* name, uint32_t x, uint32_t y, uint32_t z);

// One record: the six colours in record order.
void WriteSlvdRecord(CValueWriter& writer, const Vec3 colours[6]);

}  // namespace qv
