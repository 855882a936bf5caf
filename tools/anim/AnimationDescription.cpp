/*
 * Turns a line-based text description of a skeleton and its clips into an animation file
 * description, and from there into file bytes. The first word of each line picks a handler, and
 * every handler adds to one shared description held by the reader. Bones come first, then each
 * clip line opens a clip that takes the key, move and turn lines after it. A clip is checked and
 * quantised only when the next clip line or the end of the text closes it. The first failure stops
 * the reading, and the caller then gets a message but no description.
 */
#include "tools/anim/AnimationDescription.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "engine/core/string/NameHash.h"
#include "tools/common/DescriptionWords.h"

namespace qv::tools {

namespace {

// 24 bits of milliseconds: 16777215 ms is a little over four and a half hours.
constexpr uint32_t kMaxKeyTime = 0x00FFFFFF;
constexpr uint32_t kMaxRowsPerBlock = 254;
constexpr size_t kMaxKeyStringsPerClip = 255;  // the key word keeps the index in a byte, 255 = none
// 1638 units are 32760 steps of 0.05 either way, just inside the 32767 a signed 16-bit value can
// hold.
constexpr float kMaxStoredOffset = 1638.0f;  // 16-bit steps of 0.05 units
constexpr double kMaxBindDistance = 1e30;     // model space, far inside float range
constexpr double kPi = 3.14159265358979323846;

// A clip still being read. Its move and turn values wait here because key lines may follow them,
// so their number can be checked against the keys only once the clip is closed.
struct ClipLines {
  AnimationClipDesc clip;
  // Line of the clip directive, reported when the clip turns out to have no keys.
  size_t line = 0;
  // Per bone: the values of its move and turn lines (empty when it has none), and their lines.
  std::map<int, std::pair<std::vector<Vec3>, size_t>> moves;
  std::map<int, std::pair<std::vector<Quaternion>, size_t>> turns;
  std::set<std::string> keyStrings;  // the distinct ones
};

// Holds the state of one reading. Read moves the description out at the end, so a reader serves
// for one text only.
class Reader {
 public:
  bool Read(std::string_view text, AnimationFileDesc& out, std::string& error);

 private:
  // Returns false so that a handler can report and leave in one statement. The message takes its
  // number from line_, so code that blames an earlier line sets line_ first.
  bool Fail(std::string why) {
    error_ = "line " + std::to_string(line_) + ": " + why;
    return false;
  }
  bool Bone(const std::vector<std::string>& words);
  bool Clip(const std::vector<std::string>& words);
  bool Key(const std::vector<std::string>& words);
  bool Move(const std::vector<std::string>& words);
  bool Turn(const std::vector<std::string>& words);
  // The bone of a name, or -1 (with the failure reported).
  int FindBone(const std::string& name);
  bool FinishClip();
  bool ParseVec3(const std::string& word, Vec3& out);

  AnimationFileDesc desc_;
  // Model-space binds by bone index, kept in step with the skeleton's bones; a child composes its
  // own bind onto its parent's entry.
  std::vector<RigidTransform> modelBinds_;
  std::map<std::string, int> boneIndex_;
  std::map<uint32_t, std::pair<std::string, size_t>> boneHashes_;  // name hash -> name, line
  std::map<uint32_t, std::pair<std::string, size_t>> clipHashes_;  // name hash -> name, line
  // Set from a clip line until FinishClip moves the clip into desc_. While it is empty, key, move
  // and turn lines are refused; once it is set, bone lines are.
  std::optional<ClipLines> clip_;
  size_t line_ = 0;
  std::string error_;
};

// Takes exactly three numbers with two commas between them. "1,2" fails at the second number,
// which has no comma after it, and "1,2,3,4" at the third, which still has one. The output is
// written only when all three parse.
bool Reader::ParseVec3(const std::string& word, Vec3& out) {
  float values[3];
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    const size_t comma = word.find(',', start);
    const bool last = i == 2;
    // A comma must follow the first two numbers and must not follow the third.
    if (last != (comma == std::string::npos)) return false;
    if (!ParseFloat(word.substr(start, last ? std::string::npos : comma - start), values[i])) return false;
    start = comma + 1;
  }
  out = {values[0], values[1], values[2]};
  return true;
}

int Reader::FindBone(const std::string& name) {
  const auto found = boneIndex_.find(name);
  if (found == boneIndex_.end()) {
    Fail("no bone named \"" + name + "\" before this line");
    return -1;
  }
  return found->second;
}

bool Reader::Bone(const std::vector<std::string>& words) {
  // FinishClip gives a clip one channel per bone known at that moment, so a bone added later would
  // leave the clips already closed one channel short.
  if (clip_) return Fail("bones come before the first clip");
  if (words.size() != 6 && words.size() != 7) return Fail("expected bone NAME PARENT X Y Z [rot=QX,QY,QZ,QW]");
  const std::string& name = words[1];
  if (boneIndex_.count(name) != 0) return Fail("a second bone named \"" + name + "\"");
  if (desc_.skeleton.bones.size() >= 255) return Fail("more than 255 bones");
  // Skeletons find bones by name hash (remaps, sockets, the model's lookups).
  const uint32_t hash = ComputeNameHash(name.c_str());
  // Equal names were refused above, so a hit here is a different name with the same hash.
  if (const auto taken = boneHashes_.find(hash); taken != boneHashes_.end()) {
    return Fail("bone \"" + name + "\" has the name hash of bone \"" + taken->second.first + "\" (line " +
                std::to_string(taken->second.second) + ")");
  }
  int parent = -1;
  if (words[2] == "-") {
    // The first bone has to be the root, since no other name can be found yet, and this loop
    // refuses another one. Together with parents having to be named earlier, that gives a single
    // tree in which a parent's index is always below its child's.
    for (const SkeletonBoneDesc& bone : desc_.skeleton.bones) {
      if (bone.parent < 0) return Fail("a second root bone (PARENT \"-\")");
    }
  } else if ((parent = FindBone(words[2])) < 0) {
    return false;
  }
  Vec3 offset;
  if (!ParseFloat(words[3], offset.x) || !ParseFloat(words[4], offset.y) || !ParseFloat(words[5], offset.z))
    return Fail("the bind offset X Y Z must be three numbers");
  Quaternion rotation;
  if (words.size() == 7) {
    const std::string& word = words[6];
    float q[4];
    size_t start = 4;
    // Start at 4 skips "rot="; the commas are then checked as in ParseVec3, for four numbers.
    bool good = word.rfind("rot=", 0) == 0;
    for (int i = 0; i < 4 && good; ++i) {
      const size_t comma = word.find(',', start);
      const bool last = i == 3;
      good = last == (comma == std::string::npos) &&
             ParseFloat(word.substr(start, last ? std::string::npos : comma - start), q[i]);
      start = comma + 1;
    }
    const double length = good ? std::sqrt(double(q[0]) * q[0] + double(q[1]) * q[1] + double(q[2]) * q[2] +
                                           double(q[3]) * q[3])
                               : 0.0;
    // Written as a negated comparison so that a NaN length is refused along with zero, before the
    // division below.
    if (!good || !(length > 1e-6)) return Fail("expected rot=QX,QY,QZ,QW, a rotation of some length");
    // Any length is brought to one: rot=0,0,0,2 is stored as 0,0,0,1.
    rotation = {float(q[0] / length), float(q[1] / length), float(q[2] / length), float(q[3] / length)};
  }
  const RigidTransform local(offset, rotation);
  // The text gives offsets relative to the parent, while the skeleton stores model space. With no
  // rotations, a child at 0,5,0 under a parent at 0,10,0 ends up at 0,15,0.
  const RigidTransform model = parent < 0 ? local : RigidTransform::Compose(modelBinds_[size_t(parent)], local);
  // Offsets add up down the tree; far enough out they overflow to infinity, here or when the
  // engine inverts and composes the binds, so the model-space bind keeps well inside float range.
  const Vec3& p = model.position;
  // Summed in double because the square of 1e30 is 1e60, past the float limit of about 3.4e38.
  const double distance = std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
  // The negated form also refuses a NaN distance.
  if (!(distance <= kMaxBindDistance))
    return Fail("bone \"" + name + "\" lies more than 1e30 units from the origin");
  // The index is the bone count before the push below, so this line has to stay ahead of it.
  boneIndex_[name] = static_cast<int>(desc_.skeleton.bones.size());
  boneHashes_[hash] = {name, line_};
  modelBinds_.push_back(model);
  // Qualified because the member function Bone hides the free function of that name in here.
  desc_.skeleton.bones.push_back(qv::tools::Bone(name, parent, model));
  return true;
}

bool Reader::Clip(const std::vector<std::string>& words) {
  if (desc_.skeleton.bones.empty()) return Fail("a clip needs the bones before it");
  // Closes the previous clip first, so that the loop below finds every earlier clip in desc_. If
  // that fails, the error names a line of the previous clip, not this one.
  if (!FinishClip()) return false;
  if (words.size() < 2) return Fail("expected clip NAME [transition=MS] [delta] [rows=N]");
  for (const AnimationClipDesc& clip : desc_.clips) {
    if (clip.name == words[1]) return Fail("a second clip named \"" + words[1] + "\"");
  }
  // Sets find their animations by name hash and the qualified id continues it, so two names of
  // one hash (case folds; bytes of 128 and above count for nothing) would play one record.
  const uint32_t hash = ComputeNameHash(words[1].c_str());
  if (const auto taken = clipHashes_.find(hash); taken != clipHashes_.end()) {
    return Fail("clip \"" + words[1] + "\" has the name hash of clip \"" + taken->second.first + "\" (line " +
                std::to_string(taken->second.second) + ")");
  }
  // Recorded before the options are parsed; nothing has to be undone if one is bad, since a
  // failure ends the whole reading.
  clipHashes_[hash] = {words[1], line_};
  ClipLines lines;
  lines.clip.name = words[1];
  lines.line = line_;
  for (size_t i = 2; i < words.size(); ++i) {
    const std::string& word = words[i];
    uint32_t value = 0;
    if (word == "delta") {
      lines.clip.delta = true;
    } else if (word.rfind("transition=", 0) == 0) {
      if (!ParseInteger(word.substr(11), value) || value > 0xFFFF)
        return Fail("transition= takes milliseconds from 0 to 65535");
      lines.clip.transitionLength = value;
    } else if (word.rfind("rows=", 0) == 0) {
      if (!ParseInteger(word.substr(5), value) || value < 1 || value > kMaxRowsPerBlock)
        return Fail("rows= takes 1 to 254 keys a block");
      lines.clip.rowsPerBlock = value;
    } else {
      return Fail("unknown clip option \"" + word + "\"");
    }
  }
  clip_ = std::move(lines);
  return true;
}

bool Reader::Key(const std::vector<std::string>& words) {
  if (!clip_) return Fail("a key belongs to a clip: give a clip line first");
  if (words.size() != 2 && words.size() != 3) return Fail("expected key TIME [STRING]");
  uint32_t time = 0;
  // The minus sign is tested on the text because the time is unsigned.
  if (words[1].empty() || words[1][0] == '-' || !ParseInteger(words[1], time) || time > kMaxKeyTime)
    return Fail("a key time is 0 to 16777215 milliseconds");
  std::vector<AnimationKeyDesc>& keys = clip_->clip.keys;
  // Strictly ascending: a time equal to the last one is refused too. The first key may have any
  // time in range, not just 0.
  if (!keys.empty() && time <= keys.back().time) return Fail("key times must ascend");
  // The insert reports true only for a string new to this clip, so repeats cost nothing and the
  // 256th distinct string is the one refused.
  if (words.size() == 3 && clip_->keyStrings.insert(words[2]).second &&
      clip_->keyStrings.size() > kMaxKeyStringsPerClip) {
    return Fail("clip \"" + clip_->clip.name + "\" names more than 255 distinct key strings");
  }
  keys.push_back({time, words.size() == 3 ? words[2] : std::string()});
  return true;
}

bool Reader::Move(const std::vector<std::string>& words) {
  if (!clip_) return Fail("a move belongs to a clip: give a clip line first");
  if (words.size() < 3) return Fail("expected move BONE X,Y,Z [X,Y,Z ...]");
  const int bone = FindBone(words[1]);
  if (bone < 0) return false;
  // Without this test a repeated line would silently replace the earlier values in the map.
  if (clip_->moves.count(bone) != 0) return Fail("a second move line for bone \"" + words[1] + "\"");
  std::vector<Vec3> values;
  for (size_t i = 2; i < words.size(); ++i) {
    Vec3 v;
    if (!ParseVec3(words[i], v)) return Fail("a position is X,Y,Z (three numbers, no spaces): " + words[i]);
    if (std::fabs(v.x) > kMaxStoredOffset || std::fabs(v.y) > kMaxStoredOffset || std::fabs(v.z) > kMaxStoredOffset)
      return Fail("a position lies at most 1638 units from the parent: " + words[i]);
    values.push_back(v);
  }
  clip_->moves[bone] = {std::move(values), line_};
  return true;
}

bool Reader::Turn(const std::vector<std::string>& words) {
  if (!clip_) return Fail("a turn belongs to a clip: give a clip line first");
  if (words.size() < 4) return Fail("expected turn BONE AXIS DEGREES [DEGREES ...]");
  const int bone = FindBone(words[1]);
  if (bone < 0) return false;
  if (clip_->turns.count(bone) != 0) return Fail("a second turn line for bone \"" + words[1] + "\"");
  int axis = -1;
  if (words[2] == "x") axis = 0;
  if (words[2] == "y") axis = 1;
  if (words[2] == "z") axis = 2;
  if (axis < 0) return Fail("the axis is x, y or z");
  std::vector<Quaternion> values;
  for (size_t i = 3; i < words.size(); ++i) {
    float degrees = 0.0f;
    if (!ParseFloat(words[i], degrees)) return Fail("an angle is a number of degrees: " + words[i]);
    // A rotation quaternion holds the sine and cosine of half the angle, hence 360 and not 180.
    // For 90 degrees about y, half is pi/4 and the value is 0, 0.7071, 0, 0.7071.
    const double half = double(degrees) * kPi / 360.0;
    const float s = float(std::sin(half));
    values.push_back({axis == 0 ? s : 0.0f, axis == 1 ? s : 0.0f, axis == 2 ? s : 0.0f, float(std::cos(half))});
  }
  clip_->turns[bone] = {std::move(values), line_};
  return true;
}

// Closes the open clip, if there is one: checks the number of values per bone, quantises them into
// channels and moves the clip into desc_. Line_ changes only on failure, so the clip line that
// triggered this keeps its own number.
bool Reader::FinishClip() {
  if (!clip_) return true;
  AnimationClipDesc& clip = clip_->clip;
  const size_t keys = clip.keys.size();
  if (keys == 0) {
    line_ = clip_->line;
    return Fail("clip \"" + clip.name + "\" has no keys");
  }
  // Channels are indexed by bone; a bone without a move or turn line keeps the default channel for
  // that part.
  clip.channels.resize(desc_.skeleton.bones.size());
  for (const auto& [bone, entry] : clip_->moves) {
    const auto& [values, line] = entry;
    // With 5 keys a line may carry 1 or 5 values, never 3. A single value makes a constant
    // channel, even in a clip of one key.
    if (values.size() != 1 && values.size() != keys) {
      line_ = line;
      return Fail("give one position, or one for each of the clip's " + std::to_string(keys) + " keys");
    }
    KeyChannelDesc& channel = clip.channels[size_t(bone)].position;
    channel.form = values.size() == 1 ? KeyChannelForm::kConstant6 : KeyChannelForm::kAnimated6;
    for (const Vec3& v : values) channel.q6.push_back(QuantisePosition6(v));
  }
  for (const auto& [bone, entry] : clip_->turns) {
    const auto& [values, line] = entry;
    if (values.size() != 1 && values.size() != keys) {
      line_ = line;
      return Fail("give one angle, or one for each of the clip's " + std::to_string(keys) + " keys");
    }
    KeyChannelDesc& channel = clip.channels[size_t(bone)].rotation;
    channel.form = values.size() == 1 ? KeyChannelForm::kConstant6 : KeyChannelForm::kAnimated6;
    for (const Quaternion& q : values) channel.q6.push_back(QuantiseRotation6(q));
  }
  desc_.clips.push_back(std::move(clip));
  // Only after the move above, because clip refers to storage inside clip_.
  clip_.reset();
  return true;
}

bool Reader::Read(std::string_view text, AnimationFileDesc& out, std::string& error) {
  const std::vector<std::vector<std::string>> lines = SplitDescriptionLines(text);
  bool good = true;
  for (size_t i = 0; i < lines.size() && good; ++i) {
    const std::vector<std::string>& words = lines[i];
    // Blank lines come back as empty word lists, so the index still matches the line in the text.
    line_ = i + 1;
    if (words.empty()) continue;
    // Names and key strings go into the file as zero-terminated text and out to listeners and
    // consoles: a control byte would cut a name short there or garble what is shown.
    for (const std::string& word : words) {
      for (const char c : word) {
        // Where char is signed, a byte such as 0xC3 would be negative and pass for a control
        // character; unsigned it is 195 and is accepted.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "0x%02x", byte);
          good = Fail(std::string("a control character (byte ") + hex + ") in a word");
          break;
        }
      }
      if (!good) break;
    }
    // The breaks above leave only the loops over characters and words; this one keeps the bad line
    // from reaching a handler.
    if (!good) break;
    const std::string& directive = words[0];
    if (directive == "bone") {
      good = Bone(words);
    } else if (directive == "clip") {
      good = Clip(words);
    } else if (directive == "key") {
      good = Key(words);
    } else if (directive == "move") {
      good = Move(words);
    } else if (directive == "turn") {
      good = Turn(words);
    } else {
      good = Fail("unknown directive \"" + directive + "\"");
    }
  }
  // No clip line follows the last clip, so it is closed here.
  if (good) good = FinishClip();
  if (good && desc_.skeleton.bones.empty()) {
    // Set directly, not through Fail, because the fault belongs to the whole text and no single
    // line.
    error_ = "the description has no bones";
    good = false;
  }
  if (good && desc_.clips.empty()) {
    error_ = "the description has no clips";
    good = false;
  }
  if (!good) {
    error = error_;
    return false;
  }
  // The caller's description is written only here, so a failed reading leaves it as it was.
  out = std::move(desc_);
  return true;
}

}  // namespace

bool BuildAnimationFileDesc(std::string_view text, AnimationFileDesc& out, std::string& error) {
  Reader reader;
  return reader.Read(text, out, error);
}

// The loader goes unused, as a description names no other files. The output bytes are replaced
// only on success.
bool BuildAnimationFile(std::string_view text, const DescribedFileLoader&, std::vector<uint8_t>& out,
                        std::string& error) {
  AnimationFileDesc desc;
  if (!BuildAnimationFileDesc(text, desc, error)) return false;
  AnimationFileBytes bytes = WriteAnimationFile(desc, &error);
  if (bytes.file.empty()) {
    // Makes sure a failed write never comes back with an empty message.
    if (error.empty()) error = "the animation file cannot be written";
    return false;
  }
  out = std::move(bytes.file);
  return true;
}

}  // namespace qv::tools
