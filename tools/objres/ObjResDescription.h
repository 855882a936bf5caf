// qv-objres descriptions: the small text form from which content builds make an object resource
// (its property database and its object list).
//
// One directive a line; "#" starts a comment; words are separated by spaces or tabs, so names have
// no spaces.
//   value N                          the object resource's stored value (default 0)
//   record CATEGORY NAME [V1 .. V5]  a property record keyed by the hash of NAME; up to five
//                                    values, each an integer (decimal, negative or 0x hex, stored
//                                    as 32 bits) or a decimal with "." or "e" (stored as a float);
//                                    missing values are 0
//   group ID                         starts a group of the object list
//   object CLASS NAME X Y Z [rot=QX,QY,QZ,QW] [props=RECORD] [value=N]
//                                    an entry of the current group (a group 0 when none was
//                                    started): rotation default 0,0,0,1; props names a record of
//                                    the category ObjectDB (its index is stored, none by default);
//                                    value is the 16-bit creation value
//   blockc HEX                       the list's block C bytes, as hex digit pairs
//
// The object resource holds the property database (when any record was given), then the extra
// records the caller passes (built elsewhere, such as a world's collision data), then the object
// list (when any group or object was given): the engine finalises records in file order, and the
// list's objects may need what the records before it hold.
//
// Threads: any; nothing is shared.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::tools {

struct BuiltObjRes {
  std::vector<uint8_t> objectResource;
  std::vector<uint8_t> objectList;        // empty when the description has no list
  std::vector<uint8_t> propertyDatabase;  // empty when it has no record
};

// A record added as given, keyed by the name hash of its resource type name.
struct ExtraObjResRecord {
  std::string typeName;
  std::vector<uint8_t> bytes;
};

// False with "line N: why" in error for a description that cannot be built.
bool BuildObjResFromDescription(std::string_view text, BuiltObjRes& out, std::string& error,
                                const std::vector<ExtraObjResRecord>& extraRecords = {});

}  // namespace qv::tools
