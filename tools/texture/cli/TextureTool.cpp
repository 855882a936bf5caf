// qv-texture: makes a "tex" file from PNG images with a full mip chain in a chosen format.
//   qv-texture [--format NAME] [--mips N] [--drop L2,L1,OTHER] [--mark] OUTPUT.tex INPUT.png
//   qv-texture ... --cube OUTPUT.tex +X.png -X.png +Y.png -Y.png +Z.png -Z.png
// NAME: A8R8G8B8 (default), X8R8G8B8, R5G6B5, A1R5G5B5, A8, DXT1, DXT3, DXT5. --mips 0 (default)
// is the format's full chain. --drop gives the mips to drop at "TextureLOD" 2, at 1 and at any
// other value (default 0,0,0); --mark sets the private mark.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/common/ToolFiles.h"
#include "tools/texture/TextureFileWriter.h"

namespace {

int Usage() {
  std::fprintf(
      stderr,
      "usage: qv-texture [--format NAME] [--mips N] [--drop L2,L1,OTHER] [--mark] [--cube] OUTPUT.tex "
      "INPUT.png...\n"
      "  NAME: A8R8G8B8 (default), X8R8G8B8, R5G6B5, A1R5G5B5, A8, DXT1, DXT3, DXT5\n"
      "  one input, or six with --cube (+X, -X, +Y, -Y, +Z, -Z)\n");
  return 2;
}

bool ParseByte(const std::string& text, uint8_t& value) {
  if (text.empty() || text.size() > 3) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  const int number = std::atoi(text.c_str());
  if (number > 255) return false;
  value = static_cast<uint8_t>(number);
  return true;
}

bool ParseDrops(const std::string& text, qv::tools::TextureFileHeader& header) {
  const size_t first = text.find(',');
  const size_t second = first == std::string::npos ? std::string::npos : text.find(',', first + 1);
  if (second == std::string::npos) return false;
  return ParseByte(text.substr(0, first), header.dropAtLod2) &&
         ParseByte(text.substr(first + 1, second - first - 1), header.dropAtLod1) &&
         ParseByte(text.substr(second + 1), header.dropOtherwise);
}

}  // namespace

int main(int argc, char** argv) {
  qv::TexturePixelFormat format = qv::GetDefaultPixelFormat();
  qv::tools::TextureFileHeader header;
  uint32_t mips = 0;
  bool cube = false;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--format" && hasValue) {
      if (!qv::tools::ParseTextureFormatName(argv[++i], format)) {
        std::fprintf(stderr, "qv-texture: unknown format %s\n", argv[i]);
        return Usage();
      }
    } else if (arg == "--mips" && hasValue) {
      uint8_t count = 0;
      if (!ParseByte(argv[++i], count)) return Usage();
      mips = count;
    } else if (arg == "--drop" && hasValue) {
      if (!ParseDrops(argv[++i], header)) {
        std::fprintf(stderr, "qv-texture: --drop takes three numbers 0 to 255: L2,L1,OTHER\n");
        return Usage();
      }
    } else if (arg == "--mark") {
      header.mark = true;
    } else if (arg == "--cube") {
      cube = true;
    } else if (!arg.empty() && arg[0] == '-' && arg.size() > 1 && arg != "-") {
      std::fprintf(stderr, "qv-texture: unknown option %s\n", arg.c_str());
      return Usage();
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.size() != (cube ? 7u : 2u)) return Usage();
  std::vector<qv::tools::RgbaPixels> faces(paths.size() - 1);
  std::string error;
  for (size_t i = 1; i < paths.size(); ++i) {
    if (!qv::tools::ReadPng(paths[i], faces[i - 1], error)) {
      std::fprintf(stderr, "qv-texture: %s\n", error.c_str());
      return 1;
    }
  }
  qv::CTextureImage image;
  std::vector<uint8_t> bytes;
  if (!qv::tools::BuildTextureImage(faces, format, mips, image, error) ||
      !qv::tools::WriteTextureFile(header, image, bytes, error) ||
      !qv::tools::WriteFileAtomically(paths[0], bytes, error)) {
    std::fprintf(stderr, "qv-texture: %s: %s\n", paths[0].c_str(), error.c_str());
    return 1;
  }
  return 0;
}
