// qv-volume descriptions: the small text form from which content builds make a volume database.
//
// One directive a line; "#" starts a comment; words are separated by spaces or tabs, so names have
// no spaces.
//   version N                 the file version: 6 (default) stores volumes; above 6 stores none,
//                             so such a description has no volume lines
//   database ID               the database id (default 0), also the id of the database's own set
//   type NAME [FLAGS]         a volume type whose id is the name hash of NAME (at most 32 bytes);
//                             FLAGS default 3 (1: server side, 2: client side)
//   box SHAPE MINX MINY MINZ MAXX MAXY MAXZ
//                             a box shape between two corners: six inward planes, each with a
//                             face of two triangles
//   convex SHAPE              starts a convex shape, made of the plane and face lines after it
//   plane NX NY NZ D          a plane of that shape, facing inwards (inside: n.p - D > 0)
//   face X Y Z X Y Z ...      the face of the plane before it: at least three vertices
//   set ID                    the volumes after it, up to the next set line, form a set entry of
//                             database id ID; volumes before any set line form the database's own
//                             set
//   volume TYPE SHAPE X Y Z [rot=QX,QY,QZ,QW] [scale=S] [link=N] [record=NAME]
//                             a placed volume: rotation default 0,0,0,1 (of any length but 0: it
//                             turns as the unit quaternion), scale default 1 (above 0), link
//                             number 0 (none); record names a record of the "VolumeDB" category
//                             (index 0 when not given)
//   record NAME [V1 .. V5]    a property record of the "VolumeDB" category keyed by the hash of
//                             NAME; values as qv-objres takes them (integers or floats)
// The database follows the description's order: shapes and volumes as given, sets in the order
// they start. A property database is written when any record is given.
//
// Threads: any; nothing is shared.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/DescriptionTool.h"
#include "tools/volume/VolumeDbWriter.h"

namespace qv::tools {

inline constexpr const char* kVolumeDbRecordCategory = "VolumeDB";
inline constexpr uint32_t kDefaultVolumeTypeFlags = 3;

// The content a description describes, or false with "line N: why" (or a reason about the whole).
bool BuildVolumeDbContent(std::string_view text, VolumeDbContent& out, std::string& error);

// BuildVolumeDbContent, then WriteVolumeDb; the form qv-volume's runner takes.
bool BuildVolumeDb(std::string_view text, const DescribedFileLoader& loadFile, std::vector<uint8_t>& out,
                   std::string& error);

}  // namespace qv::tools
