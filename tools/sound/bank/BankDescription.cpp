/*
 * Turns description text into a SoundBankSource, and on request into bank bytes. The parser walks
 * the lines twice: Define records each media, container and event name with its place, then
 * Directive dispatches each line to fill the source, looking targets up through Resolve. Action
 * lines attach to the latest event, while markers wait in a list until the media they name exist.
 * The first fault ends the parse: Fail stores the reason with the current line number, and its
 * false is passed straight up to the caller.
 */
#include "tools/sound/bank/BankDescription.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "tools/common/DescriptionWords.h"

namespace qv::tools {

namespace {

enum class Kind { Media, Container, Event };

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Media: return "media";
    case Kind::Container: return "switch container";
    case Kind::Event: return "event";
  }
  return "";
}

struct Definition {
  Kind kind;
  std::string name;
  size_t line;
  size_t index;  // in the source's vector of that kind
};

// Names are compared as their ids are made: A to Z folded.
bool SameName(std::string_view x, std::string_view y) {
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), [&](char a, char b) { return fold(a) == fold(b); });
}

// The whole word has to be digits that fit 32 bits: from_chars accepts no sign or space for an
// unsigned value, "12x" stops before the end and 4294967296 is out of range, so each of these is
// refused.
bool ParseU32(const std::string& text, uint32_t& out) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// "key=value" split; false when the word has no "key=".
bool Option(const std::string& word, std::string_view key, std::string& value) {
  // The '=' has to follow the key directly, so "gains=2" is not taken for gain; "gain=" does match
  // and yields an empty value for the number parser to judge.
  if (word.size() <= key.size() || word.compare(0, key.size(), key) != 0 || word[key.size()] != '=') return false;
  value = word.substr(key.size() + 1);
  return true;
}

// Serves one text only, as the names, counters and haveBank_ are never reset; it keeps references
// to the loader, source and error string, which have to outlive it.
class DescriptionParser {
 public:
  DescriptionParser(const SoundBankFileLoader& loadFile, SoundBankSource& out, std::string& error)
      : loadFile_(loadFile), out_(out), error_(error) {}

  bool Parse(std::string_view text) {
    const std::vector<std::vector<std::string>> lines = SplitDescriptionLines(text);
    // Names first, so a line may name what a later line defines.
    for (size_t i = 0; i < lines.size(); ++i) {
      if (!Define(lines[i], i + 1)) return false;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
      line_ = i + 1;
      if (!lines[i].empty() && !Directive(lines[i])) return false;
    }
    if (!haveBank_) {
      error_ = "the description has no bank line";
      return false;
    }
    // By now out_.media has an entry for each media or stream line, so the indices held in
    // markers_ are in range.
    for (auto& [media, marker] : markers_) out_.media[media].markers.push_back(std::move(marker));
    for (SoundBankMedia& media : out_.media) {
      std::stable_sort(media.markers.begin(), media.markers.end(),
                       [](const SoundBankMarker& x, const SoundBankMarker& y) { return x.frame < y.frame; });
    }
    return true;
  }

 private:
  bool Fail(const std::string& why) {
    error_ = "line " + std::to_string(line_) + ": " + why;
    return false;
  }

  bool Define(const std::vector<std::string>& words, size_t line) {
    // Blank and one-word lines pass here; where a name is missing, Directive answers with the
    // usage text in the second pass.
    if (words.size() < 2) return true;
    Kind kind;
    size_t index;
    // The counter gives the position the entry will have in its vector, since the second pass
    // visits the lines in the same order and adds one entry a line: a media line after two streams
    // gets index 2.
    if (words[0] == "media" || words[0] == "stream") {
      kind = Kind::Media;
      index = mediaSeen_++;
    } else if (words[0] == "container") {
      kind = Kind::Container;
      index = containersSeen_++;
    } else if (words[0] == "event") {
      kind = Kind::Event;
      index = eventsSeen_++;
    } else {
      return true;
    }
    const uint32_t id = audiokit::NameToId(words[1]);
    // Ids decide a clash, so two different names with the same id are refused too, with a message
    // of their own; otherwise one target would mean two things.
    if (const auto it = names_.find(id); it != names_.end()) {
      // Otherwise only Parse's second loop sets line_, so it is set here before Fail reads it.
      line_ = line;
      return Fail(SameName(it->second.name, words[1])
                      ? "\"" + words[1] + "\" is already defined on line " + std::to_string(it->second.line)
                      : "\"" + words[1] + "\" has the id of \"" + it->second.name + "\" (line " +
                            std::to_string(it->second.line) + ")");
    }
    names_[id] = {kind, words[1], line, index};
    return true;
  }

  // The id of a defined name of one of the wanted kinds.
  bool Resolve(const std::string& name, std::initializer_list<Kind> wanted, uint32_t& id, Kind& kind) {
    id = audiokit::NameToId(name);
    const auto it = names_.find(id);
    // An unknown name can share its id with a defined one, so the spelling is compared as well
    // before the id is accepted.
    if (it == names_.end() || !SameName(it->second.name, name)) return Fail("\"" + name + "\" is not defined");
    kind = it->second.kind;
    if (std::find(wanted.begin(), wanted.end(), kind) == wanted.end()) {
      std::string list;
      for (const Kind k : wanted) list += std::string(list.empty() ? "" : " or ") + KindName(k);
      return Fail("\"" + name + "\" is " + (kind == Kind::Event ? "an " : "a ") + KindName(kind) + ", not " +
                  (wanted.begin()[0] == Kind::Event ? "an " : "a ") + list);
    }
    return true;
  }

  bool Directive(const std::vector<std::string>& w) {
    const std::string& verb = w[0];
    if (verb == "bank") {
      if (w.size() != 2) return Fail("usage: bank NAME");
      if (haveBank_) return Fail("a second bank line");
      haveBank_ = true;
      out_.id = audiokit::NameToId(w[1]);
      return true;
    }
    if (verb == "media") {
      if (w.size() != 3) return Fail("usage: media NAME FILE");
      SoundBankMedia& media = out_.media.emplace_back();
      media.id = audiokit::NameToId(w[1]);
      std::string why;
      if (!loadFile_(w[2], media.bytes, why)) return Fail(w[2] + ": " + why);
      if (media.bytes.size() < 4 || std::string_view(reinterpret_cast<const char*>(media.bytes.data()), 4) != "OggS") {
        return Fail(w[2] + " is not an Ogg Vorbis file");
      }
      return true;
    }
    if (verb == "stream") {
      if (w.size() != 2) return Fail("usage: stream NAME");
      SoundBankMedia& media = out_.media.emplace_back();
      media.id = audiokit::NameToId(w[1]);
      media.streamed = true;
      return true;
    }
    if (verb == "marker") return MarkerLine(w);
    if (verb == "container") return ContainerLine(w);
    if (verb == "event") {
      if (w.size() != 3) return Fail("usage: event NAME RADIUS");
      // This becomes events.back(), the event that following action lines add to until the next
      // event line.
      SoundBankEvent& event = out_.events.emplace_back();
      event.id = audiokit::NameToId(w[1]);
      // Written as a negated range so that NaN, for which both comparisons are false, is refused
      // along with zero and negative values.
      if (!ParseFloat(w[2], event.radius) || !(event.radius > 0.0f && event.radius <= audiokit::kMaxRadius)) {
        return Fail("radius \"" + w[2] + "\" is not a number above 0 and at most 1e6");
      }
      return true;
    }
    if (verb == "play" || verb == "stop" || verb == "pause" || verb == "resume" || verb == "state" ||
        verb == "switch") {
      if (out_.events.empty()) return Fail(verb + " before any event line");
      // Tested before the push, so the 64th action is accepted and the 65th refused.
      if (out_.events.back().actions.size() == audiokit::kMaxActionsPerEvent) return Fail("more than 64 actions in one event");
      audiokit::Action action;
      if (!ActionLine(w, action)) return false;
      out_.events.back().actions.push_back(action);
      return true;
    }
    return Fail("unknown directive \"" + verb + "\"");
  }

  bool MarkerLine(const std::vector<std::string>& w) {
    if (w.size() != 4) return Fail("usage: marker MEDIA FRAME LABEL");
    uint32_t id;
    Kind kind;
    if (!Resolve(w[1], {Kind::Media}, id, kind)) return false;
    SoundBankMarker marker;
    if (!ParseU32(w[2], marker.frame)) return Fail("frame \"" + w[2] + "\" is not a whole number");
    if (w[3].size() > audiokit::kMaxLabelLength) return Fail("label longer than 255 bytes");
    marker.label = w[3];
    // The media line may still be to come: markers join their media at the end.
    const size_t media = names_[id].index;
    if (++markersPerMedia_[media] > audiokit::kMaxMarkersPerMedia) return Fail("more than 1024 markers on one media");
    markers_.push_back({media, marker});
    return true;
  }

  bool ContainerLine(const std::vector<std::string>& w) {
    // Five words are the least, so a container has at least one case besides its default.
    if (w.size() < 5) return Fail("usage: container NAME GROUP DEFAULT SWITCH=MEDIA...");
    SoundBankContainer& container = out_.containers.emplace_back();
    container.id = audiokit::NameToId(w[1]);
    container.groupId = audiokit::NameToId(w[2]);
    Kind kind;
    if (!Resolve(w[3], {Kind::Media}, container.defaultMediaId, kind)) return false;
    if (w.size() - 4 > audiokit::kMaxCasesPerContainer) return Fail("more than 256 cases");
    for (size_t i = 4; i < w.size(); ++i) {
      // The first '=' splits the word, so a media name may contain one but a switch name cannot:
      // "a=b=c" is switch a with media b=c.
      const size_t equals = w[i].find('=');
      if (equals == std::string::npos || equals == 0) return Fail("case \"" + w[i] + "\" is not SWITCH=MEDIA");
      audiokit::SwitchCase entry;
      entry.switchId = audiokit::NameToId(w[i].substr(0, equals));
      if (!Resolve(w[i].substr(equals + 1), {Kind::Media}, entry.mediaId, kind)) return false;
      // Switches are compared by id, so names that differ only in letter case count as the same
      // switch.
      for (const audiokit::SwitchCase& other : container.cases) {
        if (other.switchId == entry.switchId) return Fail("two cases for the switch \"" + w[i].substr(0, equals) + "\"");
      }
      container.cases.push_back(entry);
    }
    return true;
  }

  bool ActionLine(const std::vector<std::string>& w, audiokit::Action& action) {
    const std::string& verb = w[0];
    // Groups, states and switches are not defined in a description, so their names are turned into
    // ids without a lookup and a misspelt one goes unnoticed here.
    if (verb == "state" || verb == "switch") {
      if (w.size() != 3) return Fail("usage: " + verb + " GROUP " + (verb == "state" ? "STATE" : "SWITCH"));
      action.type = verb == "state" ? audiokit::ActionType::SetState : audiokit::ActionType::SetSwitch;
      action.target = audiokit::NameToId(w[1]);
      action.value = audiokit::NameToId(w[2]);
      return true;
    }
    if (w.size() < 2) return Fail("usage: " + verb + " TARGET [options]");
    Kind kind;
    if (verb == "play") {
      action.type = audiokit::ActionType::Play;
      if (!Resolve(w[1], {Kind::Media, Kind::Container}, action.target, kind)) return false;
      // Media and containers share the target field; this flag tells which of the two the id
      // belongs to.
      action.onContainer = kind == Kind::Container;
      for (size_t i = 2; i < w.size(); ++i) {
        std::string value;
        if (w[i] == "loop") {
          action.loop = true;
        } else if (Option(w[i], "gain", value)) {
          if (!ParseFloat(value, action.gain) || !(action.gain >= 0.0f && action.gain <= audiokit::kMaxGain)) {
            return Fail("gain \"" + value + "\" is not a number from 0 to 16");
          }
        } else if (Option(w[i], "radius", value)) {
          if (!ParseFloat(value, action.radius) || !(action.radius >= 0.0f && action.radius <= audiokit::kMaxRadius)) {
            return Fail("radius \"" + value + "\" is not a number from 0 to 1e6");
          }
        } else {
          return Fail("unknown play option \"" + w[i] + "\"");
        }
      }
      return true;
    }
    action.type = verb == "stop"    ? audiokit::ActionType::Stop
                  : verb == "pause" ? audiokit::ActionType::Pause
                                    : audiokit::ActionType::Resume;
    if (!Resolve(w[1], {Kind::Event, Kind::Media}, action.target, kind)) return false;
    action.onMedia = kind == Kind::Media;
    for (size_t i = 2; i < w.size(); ++i) {
      std::string value;
      if (!Option(w[i], "fade", value)) return Fail("unknown " + verb + " option \"" + w[i] + "\"");
      if (!ParseU32(value, action.fadeMs) || action.fadeMs > audiokit::kMaxFadeMs) {
        return Fail("fade \"" + value + "\" is not a whole number of ms up to 60000");
      }
    }
    return true;
  }

  const SoundBankFileLoader& loadFile_;
  SoundBankSource& out_;
  std::string& error_;
  // Keyed by id, and filled completely by the first pass before any Resolve.
  std::map<uint32_t, Definition> names_;
  size_t mediaSeen_ = 0, containersSeen_ = 0, eventsSeen_ = 0;
  std::vector<std::pair<size_t, SoundBankMarker>> markers_;
  std::map<size_t, uint32_t> markersPerMedia_;
  size_t line_ = 0;
  bool haveBank_ = false;
};

}  // namespace

// `out` is emptied first and filled as lines are read, so after a failure it can hold part of a
// bank and should not be used.
bool BuildSoundBankSource(std::string_view text, const SoundBankFileLoader& loadFile, SoundBankSource& out,
                          std::string& error) {
  out = {};
  return DescriptionParser(loadFile, out, error).Parse(text);
}

// The writer runs only on a complete source; when the description fails, `out` keeps its former
// contents.
bool BuildSoundBank(std::string_view text, const SoundBankFileLoader& loadFile, std::vector<uint8_t>& out,
                    std::string& error) {
  SoundBankSource source;
  return BuildSoundBankSource(text, loadFile, source, error) && WriteSoundBank(source, out, error);
}

}  // namespace qv::tools
