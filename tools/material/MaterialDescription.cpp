/*
 * Turns description text into material content, stopping at the first line that fails. The first
 * word of a line picks the method that checks the remaining words; parameter directives build a
 * MaterialParameter and pass it to Add, which applies the rules they share, while the effect line
 * sets its name directly. The content gathers inside the parser and reaches the caller only once
 * the last line has succeeded. BuildMaterial then hands it to the writer and turns a refusal into
 * error text.
 */
#include "tools/material/MaterialDescription.h"

#include <set>
#include <stdexcept>
#include <utility>

#include "tools/common/DescriptionWords.h"

namespace qv::tools {

namespace {

// The count sets how many words must follow the name and also picks the type in
// MaterialParameter::Floats, so a new entry needs a count that function accepts.
struct FloatDirective {
  const char* verb;
  size_t values;
};
constexpr FloatDirective kFloatDirectives[] = {
    {"float", 1}, {"float2", 2}, {"float3", 3}, {"float4", 4}, {"float4x3", 12}, {"float4x4", 16},
};

// Good for one text: Parse moves the content out but leaves hasEffect_ and names_ filled.
class DescriptionParser {
 public:
  bool Parse(std::string_view text, MaterialContent& out, std::string& error) {
    int line = 0;
    for (const std::vector<std::string>& words : SplitDescriptionLines(text)) {
      // Counted before the empty test, so entries without words still advance the reported line
      // number.
      ++line;
      if (words.empty()) continue;
      std::string why;
      if (!Directive(words, why)) {
        error = "line " + std::to_string(line) + ": " + why;
        return false;
      }
    }
    out = std::move(content_);
    return true;
  }

 private:
  bool Directive(const std::vector<std::string>& w, std::string& why) {
    const std::string& verb = w[0];
    if (verb == "effect") return Effect(w, why);
    for (const FloatDirective& directive : kFloatDirectives) {
      if (verb == directive.verb) return Floats(w, directive.values, why);
    }
    if (verb == "int") return Int(w, why);
    if (verb == "bool") return Bool(w, why);
    if (verb == "texture") return Texture(w, why);
    why = "unknown directive \"" + verb + "\"";
    return false;
  }

  bool Effect(const std::vector<std::string>& w, std::string& why) {
    if (w.size() != 2) return Fail(why, "usage: effect NAME");
    if (hasEffect_) return Fail(why, "the effect is given twice");
    if (w[1].size() > kMaterialMaxNameLength) return Fail(why, "the effect name is longer than 259 bytes");
    hasEffect_ = true;
    content_.effectName = w[1];
    return true;
  }

  bool Floats(const std::vector<std::string>& w, size_t count, std::string& why) {
    // The verb and the name make the two extra words: float3 needs 5 in all.
    if (w.size() != count + 2) {
      return Fail(why, "usage: " + w[0] + " NAME and " + std::to_string(count) + (count == 1 ? " value" : " values"));
    }
    std::vector<float> values(count);
    for (size_t i = 0; i < count; ++i) {
      if (!ParseFloat(w[i + 2], values[i])) return Fail(why, "\"" + w[i + 2] + "\" is not a finite number");
    }
    return Add(MaterialParameter::Floats(w[1], values), why);
  }

  bool Int(const std::vector<std::string>& w, std::string& why) {
    uint32_t value = 0;
    if (w.size() != 3 || !ParseInteger(w[2], value)) return Fail(why, "usage: int NAME N");
    // The parsed word is unsigned; the cast keeps its bits, so 0xFFFFFFFF becomes -1.
    return Add(MaterialParameter::Int(w[1], static_cast<int32_t>(value)), why);
  }

  bool Bool(const std::vector<std::string>& w, std::string& why) {
    if (w.size() != 3) return Fail(why, "usage: bool NAME true|false");
    if (w[2] == "true" || w[2] == "1") return Add(MaterialParameter::Bool(w[1], true), why);
    if (w[2] == "false" || w[2] == "0") return Add(MaterialParameter::Bool(w[1], false), why);
    return Fail(why, "usage: bool NAME true|false");
  }

  bool Texture(const std::vector<std::string>& w, std::string& why) {
    uint32_t plane = 0;
    if (w.size() == 4) {
      // rfind at position 0 tests for the prefix, and only then is substr(6) reached, so the word
      // is long enough. The range test comes before the cast to uint8_t, which would turn 300 into
      // 44.
      if (w[3].rfind("plane=", 0) != 0 || !ParseInteger(w[3].substr(6), plane) || plane > 255) {
        return Fail(why, "the plane is plane=N with N from 0 to 255");
      }
    } else if (w.size() != 3) {
      return Fail(why, "usage: texture NAME TEXTURE [plane=N]");
    }
    return Add(MaterialParameter::Texture(w[1], w[2], static_cast<uint8_t>(plane)), why);
  }

  bool Add(MaterialParameter parameter, std::string& why) {
    if (parameter.name.size() > kMaterialMaxNameLength) return Fail(why, "the name is longer than 259 bytes");
    // The key is type and name together: a float and a float2 may both be called A, two floats may
    // not.
    if (!names_.emplace(parameter.type, parameter.name).second) {
      return Fail(why, "\"" + parameter.name + "\" of this type is given twice");
    }
    // Tested before the append, so the 255th parameter is accepted and the 256th refused.
    if (content_.parameters.size() == kMaterialMaxParameters) return Fail(why, "more than 255 parameters");
    content_.parameters.push_back(std::move(parameter));
    return true;
  }

  static bool Fail(std::string& why, const std::string& reason) {
    why = reason;
    return false;
  }

  MaterialContent content_;
  bool hasEffect_ = false;
  std::set<std::pair<MaterialValueType, std::string>> names_;
};

}  // namespace

bool BuildMaterialContent(std::string_view text, MaterialContent& out, std::string& error) {
  return DescriptionParser().Parse(text, out, error);
}

// The loader goes unused because effects and textures are stored by name and no file is opened for
// them.
bool BuildMaterial(std::string_view text, const DescribedFileLoader& /*loadFile*/, std::vector<uint8_t>& out,
                   std::string& error) {
  MaterialContent content;
  if (!BuildMaterialContent(text, content, error)) return false;
  // Long texture names are the one thing that can push values past what 16-bit offsets reach:
  // the writer refuses that.
  try {
    // out is assigned only after the writer returns, so a refusal leaves it as it was.
    out = WriteMaterial(content);
  } catch (const std::invalid_argument& fault) {
    error = fault.what();
    return false;
  }
  return true;
}

}  // namespace qv::tools
