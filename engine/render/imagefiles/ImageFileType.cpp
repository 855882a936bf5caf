// The file-type table: the extension after the last '.' of the name's last component, compared
// without regard to case (ASCII only, whatever the locale).
#include <cstddef>
#include <cstring>

#include "engine/render/imagefiles/ImageFiles.h"

namespace qv {

namespace {

struct TypeName {
  const char* extension;
  ImageFileType type;
};

constexpr TypeName kTypes[] = {
    {"bmp", ImageFileType::kBmp}, {"jpg", ImageFileType::kJpg}, {"tga", ImageFileType::kTga},
    {"png", ImageFileType::kPng}, {"dds", ImageFileType::kDds},
};

char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (FoldCase(*a) != FoldCase(*b)) return false;
  }
  return *a == *b;
}

}  // namespace

bool GetImageFileType(const char* fileName, ImageFileType* type) {
  if (fileName == nullptr || type == nullptr) return false;
  const char* component = fileName;
  for (const char* c = fileName; *c != '\0'; ++c) {
    if (*c == '\\' || *c == '/') component = c + 1;
  }
  const char* dot = std::strrchr(component, '.');
  if (dot == nullptr) return false;
  for (const TypeName& entry : kTypes) {
    if (SameName(dot + 1, entry.extension)) {
      *type = entry.type;
      return true;
    }
  }
  return false;
}

}  // namespace qv
