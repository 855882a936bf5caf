// qv-soundpack OUT.pck [--block-size N] [--language NAME=ID]... [--bank ID[@LANG]=FILE]...
//              [--stream ID[@LANG]=FILE]... [--named-bank NAME[@LANG]=FILE]...
//              [--named-stream NAME[@LANG]=FILE]... [--external NAME[@LANG]=FILE]...
// Writes a sound file package. LANG is a language id (0, the default, for files that are the same
// in every language); a named bank or streamed file has the kit's id of NAME (a bank's name, a
// streamed media's name in its bank), so content builds need not work ids out; an external file
// is named as the engine asks for it (its id is the hash of the name, "123.wem" for the external
// source 123).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine/sound/fileio/SoundFileNames.h"
#include "kits/audio/bank/NameId.h"
#include "tools/sound/package/SoundPackageWriter.h"

namespace {

int Usage() {
  std::fputs(
      "usage: qv-soundpack OUT.pck [--block-size N] [--language NAME=ID]... [--bank ID[@LANG]=FILE]...\n"
      "                    [--stream ID[@LANG]=FILE]... [--named-bank NAME[@LANG]=FILE]...\n"
      "                    [--named-stream NAME[@LANG]=FILE]... [--external NAME[@LANG]=FILE]...\n",
      stderr);
  return 2;
}

std::optional<uint64_t> ParseNumber(const std::string& text, uint64_t max) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 20) return {};
  errno = 0;
  const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
  if (errno != 0 || value > max) return {};
  return value;
}

struct FileArgument {
  std::string key;
  uint32_t languageId = 0;
  std::vector<uint8_t> bytes;
};

// KEY[@LANG]=FILE, with the file read.
std::optional<FileArgument> ParseFileArgument(const std::string& text, std::string& error) {
  const size_t equals = text.find('=');
  if (equals == std::string::npos) {
    error = "expected KEY[@LANG]=FILE: " + text;
    return {};
  }
  FileArgument argument;
  argument.key = text.substr(0, equals);
  const size_t at = argument.key.rfind('@');
  if (at != std::string::npos) {
    const auto language = ParseNumber(argument.key.substr(at + 1), UINT32_MAX);
    if (!language) {
      error = "bad language id in " + text;
      return {};
    }
    argument.languageId = static_cast<uint32_t>(*language);
    argument.key.resize(at);
  }
  std::ifstream in(text.substr(equals + 1), std::ios::binary);
  if (!in) {
    error = "cannot read " + text.substr(equals + 1);
    return {};
  }
  argument.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return argument;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') return Usage();
  qv::tools::SoundPackageWriter writer;
  for (int i = 2; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    std::string error;
    if (option == "--block-size") {
      const auto size = ParseNumber(value, UINT32_MAX);
      if (!size || *size == 0) error = "bad block size " + value;
      if (size) writer.SetBlockSize(static_cast<uint32_t>(*size));
    } else if (option == "--language") {
      const size_t equals = value.find('=');
      const auto id = equals == std::string::npos ? std::nullopt : ParseNumber(value.substr(equals + 1), UINT32_MAX);
      if (!id) {
        error = "expected NAME=ID: " + value;
      } else {
        writer.AddLanguage(value.substr(0, equals), static_cast<uint32_t>(*id));
      }
    } else if (option == "--bank" || option == "--stream" || option == "--named-bank" ||
               option == "--named-stream" || option == "--external") {
      const auto file = ParseFileArgument(value, error);
      if (file && option == "--external") {
        writer.AddExternalFile(qv::ExternalFileId(file->key), file->languageId, file->bytes);
      } else if (file && (option == "--named-bank" || option == "--named-stream")) {
        const uint32_t id = audiokit::NameToId(file->key);
        if (id == 0) {
          error = "no name before = in " + value;
        } else if (option == "--named-bank") {
          writer.AddBank(id, file->languageId, file->bytes);
        } else {
          writer.AddStreamedFile(id, file->languageId, file->bytes);
        }
      } else if (file) {
        const auto id = ParseNumber(file->key, UINT32_MAX);
        if (!id) {
          error = "bad file id " + file->key;
        } else if (option == "--bank") {
          writer.AddBank(static_cast<uint32_t>(*id), file->languageId, file->bytes);
        } else {
          writer.AddStreamedFile(static_cast<uint32_t>(*id), file->languageId, file->bytes);
        }
      }
    } else {
      return Usage();
    }
    if (!error.empty()) {
      std::fprintf(stderr, "qv-soundpack: %s\n", error.c_str());
      return 2;
    }
  }
  if (!writer.Write(argv[1])) {
    std::fprintf(stderr, "qv-soundpack: %s\n", writer.Error().c_str());
    return 1;
  }
  return 0;
}
