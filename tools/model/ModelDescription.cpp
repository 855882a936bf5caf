/*
 * Parses a model's text description and produces the model file. Reader makes two passes over the
 * same lines: the animation directives go to the animation builder first, then the rest are
 * handled one by one. Since the skeleton is complete before the second pass, a directive may name
 * a bone that is declared further down. Results gather in one ModelFileDesc, which reaches the
 * caller only if every line succeeds. BuildModelFile then passes it to WriteModelFile for the
 * bytes.
 */
#include "tools/model/ModelDescription.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "tools/anim/AnimationDescription.h"
#include "tools/common/DescriptionWords.h"

namespace qv::tools {

namespace {

// Decides which pass owns a line: words listed here go to the animation builder and are skipped by
// Directive, while any other word must be known to Directive or it is an error.
bool IsAnimationDirective(const std::string& word) {
  return word == "bone" || word == "clip" || word == "key" || word == "move" || word == "turn";
}

// Comma-separated floats, exactly `count` of them.
bool ParseFloats(const std::string& word, size_t count, std::vector<float>& out) {
  out.clear();
  size_t start = 0;
  // The comparison includes the end of the word, so a trailing comma, as in "1,2,", still yields a
  // last empty part for ParseFloat to judge instead of being dropped unnoticed.
  while (start <= word.size()) {
    const size_t comma = word.find(',', start);
    const std::string part = word.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    float value = 0;
    if (!ParseFloat(part, value)) return false;
    out.push_back(value);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // On failure `out` may hold some of the values, so callers index it only after success.
  return out.size() == count;
}

// Good for one Read: the members gather results across lines, and the description is moved out at
// the end.
class Reader {
 public:
  bool Read(std::string_view text, ModelFileDesc& out, std::string& error);

 private:
  // Returns false so that a handler can report and leave in one statement. The line number comes
  // from line_, which Read advances in its second pass.
  bool Fail(const std::string& why) {
    error_ = "line " + std::to_string(line_) + ": " + why;
    return false;
  }
  // Gives the bone's index in declaration order, which is not the engine's order; Read converts
  // where it builds the bone table. A failed lookup has already set the message, so callers just
  // return false.
  bool Bone(const std::string& name, int& out) {
    const auto found = bones_.find(name);
    if (found == bones_.end()) return Fail("no bone \"" + name + "\"");
    out = found->second;
    return true;
  }
  bool Directive(const std::vector<std::string>& w);
  bool Body(const std::vector<std::string>& w);
  bool Constraint(const std::vector<std::string>& w);
  bool State(const std::vector<std::string>& w);

  ModelFileDesc desc_;
  std::map<std::string, int> bones_;
  // Pairs of bone and target, both in declaration order, held back until every line is read.
  std::vector<std::pair<int, int>> remaps_;
  bool extension_ = false;
  size_t line_ = 0;
  std::string error_;
};

bool Reader::Body(const std::vector<std::string>& w) {
  if (w.size() < 3) return Fail("body takes a bone and a shape");
  ModelBodyDesc body;
  if (!Bone(w[1], body.bone)) return false;
  std::string shapeWord;
  for (size_t i = 2; i < w.size(); ++i) {
    const size_t eq = w[i].find('=');
    if (eq == std::string::npos) return Fail("\"" + w[i] + "\" is not NAME=VALUE");
    const std::string key = w[i].substr(0, eq), value = w[i].substr(eq + 1);
    std::vector<float> v;
    if (key == "box" || key == "sphere" || key == "capsule") {
      if (!shapeWord.empty()) return Fail("a body has one shape");
      // Only remembered here, because the shape bytes depend on the mass, and mass= may come after
      // the shape on the line.
      shapeWord = w[i];
    } else if (key == "at") {
      if (!ParseFloats(value, 3, v)) return Fail("at takes X,Y,Z");
      body.offset.position = {v[0], v[1], v[2]};
    } else if (key == "rot") {
      if (!ParseFloats(value, 4, v)) return Fail("rot takes QX,QY,QZ,QW");
      const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
      // The negated comparison also catches NaN, and the second test catches squares that overflow
      // to infinity. Dividing by the length then makes a unit quaternion: 0,0,0,2 becomes 0,0,0,1.
      if (!(length > 0) || !std::isfinite(length)) return Fail("rot must have a length");
      body.offset.rotation = {v[0] / length, v[1] / length, v[2] / length, v[3] / length};
    } else if (key == "friction" || key == "mass") {
      float f = 0;
      if (!ParseFloat(value, f)) return Fail(key + " takes a number");
      (key == "friction" ? body.friction : body.mass) = f;
    } else if (key == "group") {
      if (!ParseInteger(value, body.groupSlot)) return Fail("group takes an integer");
    } else {
      return Fail("unknown body field \"" + key + "\"");
    }
  }
  // All fields have been read by now, so body.mass is final for whichever shape is built below.
  if (shapeWord.empty()) return Fail("a body needs box=, sphere= or capsule=");
  const size_t eq = shapeWord.find('=');
  const std::string kind = shapeWord.substr(0, eq), value = shapeWord.substr(eq + 1);
  std::vector<float> v;
  if (kind == "box") {
    if (!ParseFloats(value, 3, v)) return Fail("box takes HX,HY,HZ");
    body.shape = BoxShapeBytes({v[0], v[1], v[2]}, body.mass);
  } else if (kind == "sphere") {
    if (!ParseFloats(value, 1, v)) return Fail("sphere takes R");
    body.shape = SphereShapeBytes(v[0], body.mass);
  } else {
    if (!ParseFloats(value, 7, v)) return Fail("capsule takes R,X1,Y1,Z1,X2,Y2,Z2");
    body.shape = CapsuleShapeBytes(v[0], {v[1], v[2], v[3]}, {v[4], v[5], v[6]}, body.mass);
  }
  desc_.bodies.push_back(std::move(body));
  return true;
}

bool Reader::Constraint(const std::vector<std::string>& w) {
  // A kind's position is the type number stored in the description and passed to
  // ConstraintFieldCount, so the order must not change: "hinge" is 2.
  static const char* const kKinds[] = {"ball", "spring", "hinge", "limitedhinge", "ragdoll", "wheel", "prismatic"};
  if (w.size() < 6) return Fail("constraint takes a kind, two bones and two pivots");
  ModelConstraintDesc c;
  // One past the last kind, standing for "not found" until the loop matches a name.
  c.type = 7;
  for (uint32_t t = 0; t < 7; ++t) {
    if (w[1] == kKinds[t]) c.type = t;
  }
  if (c.type == 7) return Fail("unknown constraint kind \"" + w[1] + "\"");
  if (!Bone(w[2], c.boneA) || !Bone(w[3], c.boneB)) return false;
  std::vector<float> v;
  if (!ParseFloats(w[4], 3, v)) return Fail("pivot A takes X,Y,Z");
  c.pivotA = {v[0], v[1], v[2]};
  if (!ParseFloats(w[5], 3, v)) return Fail("pivot B takes X,Y,Z");
  c.pivotB = {v[0], v[1], v[2]};
  for (size_t i = 6; i < w.size(); ++i) {
    // A word is one number or a comma-separated group (an axis).
    const size_t count = static_cast<size_t>(std::count(w[i].begin(), w[i].end(), ',')) + 1;
    if (!ParseFloats(w[i], count, v)) return Fail("\"" + w[i] + "\" is not a number or X,Y,Z");
    c.fields.insert(c.fields.end(), v.begin(), v.end());
  }
  if (c.fields.size() != ConstraintFieldCount(c.type)) {
    return Fail("a " + w[1] + " constraint takes " + std::to_string(ConstraintFieldCount(c.type)) + " fields");
  }
  desc_.constraints.push_back(std::move(c));
  return true;
}

bool Reader::State(const std::vector<std::string>& w) {
  if (w.size() < 2) return Fail("state takes a name");
  ModelStateDesc state;
  state.name = w[1];
  for (size_t i = 2; i < w.size(); ++i) {
    std::vector<float> v;
    // The length check comes first, so v[0] is read only when three values exist. ENABLED must be
    // exactly 0 or 1. A state with a name and no entries is accepted.
    if (!ParseFloats(w[i], 3, v) || (v[0] != 0 && v[0] != 1)) return Fail("a state entry is ENABLED,FOLLOW,BLEND");
    state.entries.push_back({v[0] != 0, v[1], v[2]});
  }
  desc_.states.push_back(std::move(state));
  return true;
}

// Directives that describe one value (scalar, renderstrings, physics, extra) overwrite it when
// repeated; the others append. Those that set extension_ mark the model as having the extension
// part, which scalar, child, renderstrings and remap do not.
bool Reader::Directive(const std::vector<std::string>& w) {
  const std::string& d = w[0];
  uint32_t n = 0;
  float f = 0;
  if (d == "scalar") {
    if (w.size() != 2 || !ParseFloat(w[1], f)) return Fail("scalar takes a number");
    desc_.animation.setScalar = f;
  } else if (d == "child") {
    if (w.size() != 2) return Fail("child takes a name");
    desc_.children.push_back(w[1]);
  } else if (d == "renderstrings") {
    if (w.size() != 2 || !ParseInteger(w[1], n)) return Fail("renderstrings takes a count");
    desc_.renderStringCount = n;
  } else if (d == "physics") {
    if (w.size() != 3 || !ParseFloat(w[2], f)) return Fail("physics takes a root bone and a radius");
    // The bone is resolved after the number is parsed, so a line with both wrong reports its form
    // first.
    if (!Bone(w[1], desc_.rootBone)) return false;
    desc_.physicsRadius = f;
    extension_ = true;
  } else if (d == "body") {
    extension_ = true;
    return Body(w);
  } else if (d == "constraint") {
    extension_ = true;
    return Constraint(w);
  } else if (d == "state") {
    extension_ = true;
    return State(w);
  } else if (d == "piece") {
    if (w.size() != 2) return Fail("piece takes a name");
    desc_.pieces.push_back(w[1]);
    extension_ = true;
  } else if (d == "pair") {
    if (w.size() != 4 || !ParseInteger(w[3], n)) return Fail("pair takes two names and a value");
    desc_.pairs.push_back({w[1], w[2], n});
    extension_ = true;
  } else if (d == "extra") {
    if (w.size() != 2) return Fail("extra takes one word");
    desc_.extraString = w[1];
    extension_ = true;
  } else if (d == "remap") {
    int bone = 0, target = 0;
    if (w.size() != 3) return Fail("remap takes two bones");
    if (!Bone(w[1], bone) || !Bone(w[2], target)) return false;
    // Kept for later, since the engine's bone order is not worked out until the end of Read.
    remaps_.emplace_back(bone, target);
  } else {
    return Fail("unknown directive \"" + d + "\"");
  }
  return true;
}

bool Reader::Read(std::string_view text, ModelFileDesc& out, std::string& error) {
  const std::vector<std::vector<std::string>> lines = SplitDescriptionLines(text);
  // The skeleton and clips: the animation directives alone, other lines blanked so that line
  // numbers stay.
  std::string animationText;
  for (const auto& words : lines) {
    if (!words.empty() && IsAnimationDirective(words[0])) {
      for (const std::string& word : words) animationText += word + " ";
    }
    animationText += "\n";
  }
  // An error in an animation line is reported before one in any other line, even if it stands
  // lower in the text, and its message is passed on as the animation builder wrote it.
  if (!BuildAnimationFileDesc(animationText, desc_.animation, error)) return false;
  for (size_t i = 0; i < desc_.animation.skeleton.bones.size(); ++i) {
    bones_[desc_.animation.skeleton.bones[i].name] = static_cast<int>(i);
  }
  // line_ counts from 1 for messages, hence the - 1 when indexing.
  for (line_ = 1; line_ <= lines.size(); ++line_) {
    const auto& words = lines[line_ - 1];
    if (words.empty() || IsAnimationDirective(words[0])) continue;
    if (!Directive(words)) {
      error = error_;
      return false;
    }
  }
  desc_.extension = extension_;
  if (!remaps_.empty()) {
    // engineIndex[i] is the engine's number for the bone declared i-th. Without a remap directive
    // this is skipped and the bone table is left as it was.
    const std::vector<uint32_t> engineIndex = WriteSkeleton(desc_.animation.skeleton).engineIndex;
    desc_.boneTable.resize(engineIndex.size());
    // Each bone first maps to itself, so those without a remap keep their own number.
    for (size_t i = 0; i < engineIndex.size(); ++i) desc_.boneTable[engineIndex[i]] = static_cast<uint16_t>(engineIndex[i]);
    // With engine indices 0, 2, 1 for bones a, b, c, "remap b c" sets entry 2 to 1 and the table
    // becomes 0, 1, 1. Targets come from engineIndex and not from the table, so remaps do not
    // chain; for a bone remapped twice the last one stands.
    for (const auto& [bone, target] : remaps_) desc_.boneTable[engineIndex[bone]] = static_cast<uint16_t>(engineIndex[target]);
  }
  out = std::move(desc_);
  return true;
}

}  // namespace

bool BuildModelFileDesc(std::string_view text, ModelFileDesc& out, std::string& error) {
  Reader reader;
  return reader.Read(text, out, error);
}

bool BuildModelFile(std::string_view text, const DescribedFileLoader&, std::vector<uint8_t>& out, std::string& error) {
  ModelFileDesc desc;
  if (!BuildModelFileDesc(text, desc, error)) return false;
  ModelFileBytes bytes = WriteModelFile(desc, &error);
  // An empty file is how a failed write shows. The general message is used only when no more exact
  // one is present, and `out` is left untouched on failure.
  if (bytes.file.empty()) {
    if (error.empty()) error = "the model file cannot be written";
    return false;
  }
  out = std::move(bytes.file);
  return true;
}

}  // namespace qv::tools
