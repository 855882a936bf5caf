/*
 * Parses the text of an input script into a list of steps. The text is cut into lines, each line
 * loses its comment and is split at semicolons, and each part is split into words: the first is
 * read as the frame number, the rest by ReadCommand. The first error empties the list and names
 * the step, so a caller gets the whole script or none of it. Key names are only joined here, not
 * looked up.
 */
#include "game/InputScript.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace game {

namespace {

struct Named {
  const char* name;
  uint8_t value;
};

constexpr Named kMouseButtons[] = {{"left", static_cast<uint8_t>(ScriptMouseButton::kLeft)},
                                   {"middle", static_cast<uint8_t>(ScriptMouseButton::kMiddle)},
                                   {"right", static_cast<uint8_t>(ScriptMouseButton::kRight)}};

constexpr Named kPadAxes[] = {{"lx", static_cast<uint8_t>(ScriptPadAxis::kLeftX)},
                              {"ly", static_cast<uint8_t>(ScriptPadAxis::kLeftY)},
                              {"rx", static_cast<uint8_t>(ScriptPadAxis::kRightX)},
                              {"ry", static_cast<uint8_t>(ScriptPadAxis::kRightY)},
                              {"lt", static_cast<uint8_t>(ScriptPadAxis::kLeftTrigger)},
                              {"rt", static_cast<uint8_t>(ScriptPadAxis::kRightTrigger)}};

// Some names recur in other tables ("left" is also a mouse button), so each lookup names the table
// it means.
constexpr Named kPadButtons[] = {{"a", static_cast<uint8_t>(ScriptPadButton::kA)},
                                 {"b", static_cast<uint8_t>(ScriptPadButton::kB)},
                                 {"x", static_cast<uint8_t>(ScriptPadButton::kX)},
                                 {"y", static_cast<uint8_t>(ScriptPadButton::kY)},
                                 {"back", static_cast<uint8_t>(ScriptPadButton::kBack)},
                                 {"start", static_cast<uint8_t>(ScriptPadButton::kStart)},
                                 {"ls", static_cast<uint8_t>(ScriptPadButton::kLeftStick)},
                                 {"rs", static_cast<uint8_t>(ScriptPadButton::kRightStick)},
                                 {"lb", static_cast<uint8_t>(ScriptPadButton::kLeftShoulder)},
                                 {"rb", static_cast<uint8_t>(ScriptPadButton::kRightShoulder)},
                                 {"up", static_cast<uint8_t>(ScriptPadButton::kDpadUp)},
                                 {"down", static_cast<uint8_t>(ScriptPadButton::kDpadDown)},
                                 {"left", static_cast<uint8_t>(ScriptPadButton::kDpadLeft)},
                                 {"right", static_cast<uint8_t>(ScriptPadButton::kDpadRight)}};

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // tolower is defined only for unsigned char values and EOF, so a negative char is converted
    // first.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Leaves *value alone when no entry matches, so a failed axis lookup can be followed by a button
// lookup.
template <size_t N>
bool Lookup(const Named (&table)[N], std::string_view word, uint8_t* value) {
  for (const Named& entry : table) {
    if (SameWord(word, entry.name)) {
      *value = entry.value;
      return true;
    }
  }
  return false;
}

// Bytes below 32 other than white space, and 127. A key name goes on to SDL as C text, so a NUL
// would quietly cut it to another key; the others name no key and come only from a damaged file.
int ControlByte(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // A tab or the carriage return of a Windows line end is white space and passes; Words drops
    // it.
    if ((byte < 0x20 && std::isspace(byte) == 0) || byte == 0x7f) return byte;
  }
  // Not 0, as 0 is the code of a NUL that was found.
  return -1;
}

// The words are views into the given text and must not outlive it.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    // Trailing white space ends the scan without a word.
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

bool ReadDownUp(std::string_view word, bool* down) {
  if (SameWord(word, "down")) {
    *down = true;
    return true;
  }
  if (SameWord(word, "up")) {
    *down = false;
    return true;
  }
  return false;
}

// The whole word must be the number: "12x" stops early and is refused, as are a leading plus sign,
// a value that overflows T and, for an unsigned T, a minus sign.
template <typename T>
bool ReadNumber(std::string_view word, T* value) {
  const char* end = word.data() + word.size();
  const auto [ptr, ec] = std::from_chars(word.data(), end, *value);
  return ec == std::errc() && ptr == end;
}

// One step's words after the frame number; an empty text on success, else why not.
std::string ReadCommand(const std::vector<std::string_view>& w, InputScriptStep* step) {
  // The caller has made sure of at least two words, so w[1] exists.
  const std::string_view verb = w[1];
  if (SameWord(verb, "key")) {
    if (w.size() < 4) return "a key step needs a key name and down or up";
    if (!ReadDownUp(w.back(), &step->down)) return "a key step ends with down or up";
    step->command = InputScriptCommand::kKey;
    // A key name may be several words: "10 key left shift down" joins words 2 and 3 into "left
    // shift". However wide the gaps were, one space goes between.
    for (size_t i = 2; i + 1 < w.size(); ++i) {
      if (!step->key.empty()) step->key += ' ';
      step->key.append(w[i]);
    }
    return {};
  }
  if (SameWord(verb, "mouse")) {
    if (w.size() != 4) return "a mouse step is: mouse left|right|middle down|up";
    if (!Lookup(kMouseButtons, w[2], &step->control)) return "unknown mouse button";
    if (!ReadDownUp(w[3], &step->down)) return "a mouse step ends with down or up";
    step->command = InputScriptCommand::kMouseButton;
    return {};
  }
  if (SameWord(verb, "wheel")) {
    if (w.size() != 3) return "a wheel step is: wheel <notches>";
    if (!ReadNumber(w[2], &step->notches) || step->notches == 0 ||
        step->notches < -kInputScriptMaxNotches || step->notches > kInputScriptMaxNotches) {
      return "wheel notches must be a whole number from -100 to 100, not 0";
    }
    step->command = InputScriptCommand::kWheel;
    return {};
  }
  if (!SameWord(verb, "pad")) return "unknown command (key, mouse, wheel or pad)";
  // Tried before the word count below, which these two shorter forms would fail.
  if (w.size() == 3 && SameWord(w[2], "plug")) {
    step->command = InputScriptCommand::kPadPlug;
    return {};
  }
  if (w.size() == 3 && SameWord(w[2], "unplug")) {
    step->command = InputScriptCommand::kPadUnplug;
    return {};
  }
  if (w.size() != 4) return "a pad step is: pad plug|unplug, pad <axis> <value> or pad <button> down|up";
  if (Lookup(kPadAxes, w[2], &step->control)) {
    const bool trigger = step->control == static_cast<uint8_t>(ScriptPadAxis::kLeftTrigger) ||
                         step->control == static_cast<uint8_t>(ScriptPadAxis::kRightTrigger);
    // from_chars also reads "nan" and "inf"; NaN would pass both range comparisons, so it is ruled
    // out by isfinite.
    if (!ReadNumber(w[3], &step->value) || !std::isfinite(step->value) || step->value > 1.0f ||
        step->value < (trigger ? 0.0f : -1.0f)) {
      return trigger ? "a trigger value lies in 0..1" : "a stick value lies in -1..1";
    }
    step->command = InputScriptCommand::kPadAxis;
    return {};
  }
  if (!Lookup(kPadButtons, w[2], &step->control)) return "unknown pad axis or button";
  if (!ReadDownUp(w[3], &step->down)) return "a pad button step ends with down or up";
  step->command = InputScriptCommand::kPadButton;
  return {};
}

}  // namespace

bool ParseInputScript(std::string_view text, std::vector<InputScriptStep>* steps, std::string* error) {
  steps->clear();
  error->clear();
  uint32_t number = 0;  // of the step being read, counted from 1 over every part between separators
  uint32_t lastFrame = 0;
  auto fail = [&](const std::string& why) {
    steps->clear();
    *error = "step " + std::to_string(number) + ": " + why;
    return false;
  };
  for (size_t lineStart = 0; lineStart <= text.size();) {
    size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();
    std::string_view line = text.substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 1;
    // Cut before the split at semicolons, so one inside a comment starts no step.
    line = line.substr(0, line.find('#'));  // a comment runs to the end of its line
    for (size_t start = 0; start <= line.size();) {
      size_t end = line.find(';', start);
      if (end == std::string_view::npos) end = line.size();
      const std::string_view part = line.substr(start, end - start);
      const std::vector<std::string_view> words = Words(part);
      start = end + 1;
      // Blank parts are numbered too: in "5 wheel 1;;9 wheel 2" the second wheel is step 3.
      ++number;
      // Checked before the words are read, so damaged text is reported as such and not as a bad
      // number or command.
      if (const int byte = ControlByte(part); byte >= 0)
        return fail("a control character (code " + std::to_string(byte) + ") in the step");
      if (words.empty()) continue;
      // Checked after blank parts are passed over, so only real steps use up the limit.
      if (steps->size() == kInputScriptMaxSteps) return fail("more than 256 steps");
      // A new step each time: ReadCommand appends to its key and relies on finding it empty.
      InputScriptStep step;
      if (!ReadNumber(words[0], &step.frame) || step.frame > kInputScriptMaxFrame)
        return fail("a step starts with its frame number (0 to 1000000)");
      // Equal frames are allowed and play in script order; the replay's loop relies on frames
      // never falling.
      if (step.frame < lastFrame) return fail("frames must not go down");
      if (words.size() < 2) return fail("a command follows the frame number");
      const std::string why = ReadCommand(words, &step);
      if (!why.empty()) return fail(why);
      lastFrame = step.frame;
      steps->push_back(std::move(step));
    }
  }
  // Text with only blanks and comments also succeeds, with no steps.
  return true;
}

}  // namespace game
