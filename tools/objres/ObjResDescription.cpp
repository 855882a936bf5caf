/*
 * Turns description text into a property database, an object list and the object resource that
 * holds both. Each line is split into words and handled as one directive, which only gathers state
 * in the parser. Once all lines are read, the objects are replayed into the list writer with their
 * groups and property indices, and then the outputs are built. The first error stops the work with
 * its line number, before the caller's output is touched.
 */
#include "tools/objres/ObjResDescription.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <sstream>

#include "engine/core/string/NameHash.h"
#include "engine/resource/objres/ObjResContainer.h"
#include "modules/propdb/PropertyDatabase.h"
#include "tools/common/DescriptionWords.h"
#include "tools/objres/ObjListWriter.h"
#include "tools/objres/ObjResWriter.h"
#include "tools/propdb/PropDbWriter.h"

namespace qv::tools {

namespace {

// Appends to the output as it goes, so on failure the bytes before the bad pair remain there.
// "1f20" gives 0x1F and 0x20; an odd number of digits is refused.
bool ParseHex(const std::string& text, std::vector<uint8_t>& out) {
  if (text.size() % 2 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    uint8_t byte = 0;
    const auto result = std::from_chars(text.data() + i, text.data() + i + 2, byte, 16);
    // Parsing "0G" succeeds with 0 but stops at the G, so the end position must be checked as well
    // as the error code.
    if (result.ec != std::errc() || result.ptr != text.data() + i + 2) return false;
    out.push_back(byte);
  }
  return true;
}

// An object line waits for its props name to be resolved once every record is known.
struct PendingObject {
  int line;
  ObjListWriterEntry entry;
  std::string props;
};

// Good for one description: the gathered records, objects and line count are not reset between
// calls to Parse.
class DescriptionParser {
 public:
  bool Parse(std::string_view text, BuiltObjRes& out, std::string& error,
             const std::vector<ExtraObjResRecord>& extraRecords);

 private:
  bool Directive(const std::vector<std::string>& words, std::string& why);
  bool Object(const std::vector<std::string>& words, std::string& why);

  int line_ = 0;
  uint32_t value_ = 0;
  bool hasRecords_ = false;
  bool hasList_ = false;
  PropDbWriter props_;
  std::vector<PendingObject> objects_;
  // For group 5, two objects, group 7, group 8 and one object this holds (0,5), (2,7), (2,8), so
  // an empty group keeps its place.
  std::vector<std::pair<size_t, uint32_t>> groupStarts_;  // (index of the object it precedes, id)
  std::vector<uint8_t> blockC_;
};

bool DescriptionParser::Object(const std::vector<std::string>& words, std::string& why) {
  // The verb, two names and three coordinates make six words; the indexing below relies on this
  // check, and options start at word 6.
  if (words.size() < 6) {
    why = "object needs CLASS NAME X Y Z";
    return false;
  }
  PendingObject object{line_, {}, {}};
  object.entry.className = words[1];
  object.entry.objectName = words[2];
  float* position[] = {&object.entry.position.x, &object.entry.position.y, &object.entry.position.z};
  for (int i = 0; i < 3; ++i) {
    if (!ParseFloat(words[3 + i], *position[i])) {
      why = "\"" + words[3 + i] + "\" is not a finite number";
      return false;
    }
  }
  for (size_t i = 6; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word.starts_with("rot=")) {
      std::vector<std::string> parts;
      std::string part;
      std::istringstream in(word.substr(4));
      while (std::getline(in, part, ',')) parts.push_back(part);
      float* rotation[] = {&object.entry.rotation.x, &object.entry.rotation.y, &object.entry.rotation.z,
                           &object.entry.rotation.w};
      // The count is checked first so that the loop never reads past the parts; it then stops at
      // the first part that fails to parse.
      bool ok = parts.size() == 4;
      for (size_t k = 0; ok && k < 4; ++k) ok = ParseFloat(parts[k], *rotation[k]);
      if (!ok) {
        why = "rot= needs four finite numbers separated by commas";
        return false;
      }
    } else if (word.starts_with("props=") && word.size() > 6) {
      object.props = word.substr(6);
    } else if (word.starts_with("value=")) {
      uint32_t value = 0;
      // The range check makes the later cast to 16 bits lossless: 65535 passes and 65536 is
      // refused.
      if (!ParseInteger(word.substr(6), value) || value > 0xFFFF) {
        why = "value= needs an integer from 0 to 65535";
        return false;
      }
      object.entry.value = static_cast<uint16_t>(value);
    } else {
      why = "unknown object option \"" + word + "\"";
      return false;
    }
  }
  objects_.push_back(std::move(object));
  return true;
}

bool DescriptionParser::Directive(const std::vector<std::string>& words, std::string& why) {
  const std::string& verb = words[0];
  if (verb == "value" && words.size() == 2) {
    if (ParseInteger(words[1], value_)) return true;
    why = "value needs an integer";
    return false;
  }
  // The verb, category and name are three words, and up to five values bring the count to eight.
  // Values not given stay 0 from the array's initialiser.
  if (verb == "record" && words.size() >= 3 && words.size() <= 8) {
    std::array<uint32_t, 5> values{};
    for (size_t i = 3; i < words.size(); ++i) {
      if (!ParseRecordValue(words[i], values[i - 3])) {
        why = "\"" + words[i] + "\" is not a 32-bit integer or a finite decimal";
        return false;
      }
    }
    hasRecords_ = true;
    if (props_.AddRecord(words[1], words[2], MakePropRecordValue(values))) return true;
    why = props_.Error();
    return false;
  }
  if (verb == "group" && words.size() == 2) {
    uint32_t id = 0;
    if (!ParseInteger(words[1], id)) {
      why = "group needs an integer id";
      return false;
    }
    // The number of objects so far is the index of the next one, which is where this group begins.
    groupStarts_.emplace_back(objects_.size(), id);
    hasList_ = true;
    return true;
  }
  if (verb == "object") {
    hasList_ = true;
    return Object(words, why);
  }
  if (verb == "blockc" && words.size() == 2) {
    // A later blockc replaces an earlier one instead of adding to it. This directive alone is
    // enough to produce an object list, even with no group or object.
    blockC_.clear();
    hasList_ = true;
    if (ParseHex(words[1], blockC_)) return true;
    why = "blockc needs hex digit pairs";
    return false;
  }
  why = "unknown directive or wrong number of words: \"" + verb + "\"";
  return false;
}

bool DescriptionParser::Parse(std::string_view text, BuiltObjRes& out, std::string& error,
                              const std::vector<ExtraObjResRecord>& extraRecords) {
  for (const std::vector<std::string>& words : SplitDescriptionLines(text)) {
    // Counted before empty lines are skipped, so that error messages match the line numbers of the
    // text.
    ++line_;
    if (words.empty()) continue;
    std::string why;
    if (!Directive(words, why)) {
      error = "line " + std::to_string(line_) + ": " + why;
      return false;
    }
  }

  ObjListWriter list;
  list.SetBlockC(blockC_);
  size_t nextStart = 0;
  // Runs one step past the last object so that groups started after it are still added, as empty
  // groups. Several groups may share an index, hence the inner loop.
  for (size_t i = 0; i <= objects_.size(); ++i) {
    while (nextStart < groupStarts_.size() && groupStarts_[nextStart].first == i) {
      list.AddGroup(groupStarts_[nextStart++].second);
    }
    if (i == objects_.size()) break;
    PendingObject& object = objects_[i];
    if (!object.props.empty()) {
      // Looked up only now, so an object may name a record that the text declares further down.
      // The error uses the object's own line, since the parser's counter already stands at the
      // last one.
      const auto index = props_.RecordIndex(kObjectDbCategoryHash, ComputeNameHash(object.props.c_str()));
      if (!index) {
        error = "line " + std::to_string(object.line) + ": no record \"" + object.props + "\" in ObjectDB";
        return false;
      }
      object.entry.propertyIndex = *index;
    }
    list.AddEntry(object.entry);
  }

  // Nothing below can return false, so a failed parse leaves the caller's earlier contents as they
  // were.
  out = BuiltObjRes{};
  ObjResWriter resource;
  resource.SetValue(value_);
  if (hasRecords_) {
    out.propertyDatabase = props_.Build();
    resource.AddRecord(objres::kObjPropsTypeName, out.propertyDatabase);
  }
  // This order is the file order: property database, extra records, object list. Moving the list
  // earlier would have its objects finalised before the records they may need.
  for (const ExtraObjResRecord& record : extraRecords) resource.AddRecord(record.typeName, record.bytes);
  if (hasList_) {
    out.objectList = list.Build();
    resource.AddRecord(objres::kObjListTypeName, out.objectList);
  }
  out.objectResource = resource.Build();
  return true;
}

}  // namespace

bool BuildObjResFromDescription(std::string_view text, BuiltObjRes& out, std::string& error,
                                const std::vector<ExtraObjResRecord>& extraRecords) {
  DescriptionParser parser;
  return parser.Parse(text, out, error, extraRecords);
}

}  // namespace qv::tools
