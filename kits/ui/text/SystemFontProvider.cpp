/*
 * Finds font files under a root folder and serves their faces by family name and style. The first
 * look-up walks the folder and fills a table, and later ones only read that table. One mutex
 * guards the table and the scanned flag, so a look-up from another thread waits until the walk is
 * done. The default look-up tries one preferred family and then takes whatever face the table can
 * give.
 */
#include "kits/ui/text/SystemFontProvider.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "kits/ui/text/FreeTypeFace.h"
#include "kits/ui/text/TextEngine.h"

namespace uikit {

namespace {

// A folder of fonts is small; the bound keeps a strange tree from making the first look-up slow.
constexpr size_t kMaxScannedFiles = 4096;

bool IsFontFile(const std::filesystem::path& path) {
  std::string extension = FoldFamilyName(path.extension().string());
  return extension == ".ttf" || extension == ".otf" || extension == ".ttc";
}

// Several files may share a family and style flags (an extra-light or condensed cut may call
// itself by the family's name); the one whose style name is a plain one wins.
bool IsStandardStyleName(std::string_view styleName) {
  static constexpr std::array<std::string_view, 8> kNames = {"regular", "book",        "bold",   "italic",
                                                             "oblique", "bold italic", "roman", "bold oblique"};
  // The names in the table must be written in the form FoldFamilyName produces, or they would not
  // match.
  const std::string folded = FoldFamilyName(styleName);
  for (std::string_view name : kNames) {
    if (folded == name) return true;
  }
  return false;
}

}  // namespace

CSystemFontProvider::CSystemFontProvider(std::string root) : root_(std::move(root)) {}

// The caller must hold mutex_. The flag is set before the walk, so a folder that is absent or
// unreadable is not tried again. File system errors go into `error`, which ends the loop instead
// of throwing.
void CSystemFontProvider::ScanOnce() {
  if (scanned_) return;
  scanned_ = true;
  std::error_code error;
  std::filesystem::recursive_directory_iterator it(root_, std::filesystem::directory_options::skip_permission_denied,
                                                   error);
  size_t seen = 0;
  for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file(error) || !IsFontFile(it->path())) continue;
    // Counts files with a font extension, including those that fail to open, since each costs an
    // attempt.
    if (++seen > kMaxScannedFiles) break;
    auto face = CFreeTypeFace::OpenFile(it->path().string());
    if (!face || face->FamilyName().empty()) continue;
    const uint32_t style = face->NativeStyle();
    // The face opened to read the names is stored in the entry, so Open can hand it out without
    // opening the file again.
    SFile file{it->path().string(), IsStandardStyleName(face->StyleName()), TRef<IFont>(face.Get())};
    const SFile* existing = files_.FindExact(face->FamilyName(), style);
    // The first file for a family and style stays unless its style name is not a standard one and
    // the new file's is. Among equals, the order of the walk decides.
    if (existing == nullptr || (!existing->standardStyleName && file.standardStyleName)) {
      files_.Add(face->FamilyName(), style, std::move(file));
    }
  }
}

TRef<IFont> CSystemFontProvider::Open(SFile& file) {
  if (!file.face) file.face = CFreeTypeFace::OpenFile(file.path);
  return file.face;
}

TRef<IFont> CSystemFontProvider::FindFont(std::string_view familyName, uint32_t style) {
  std::lock_guard lock(mutex_);
  ScanOnce();
  SFile* file = files_.Find(familyName, style);
  return file != nullptr ? Open(*file) : nullptr;
}

TRef<IFont> CSystemFontProvider::DefaultFont(uint32_t style) {
  // FindFont locks mutex_ itself and has released it when it returns. Taking the lock before this
  // call would deadlock, as std::mutex is not recursive. The call also makes sure the folder was
  // scanned before the loop below reads the table.
  if (auto face = FindFont(kDefaultFontFamily, style)) return face;
  std::lock_guard lock(mutex_);
  // The requested style plays no part here: the first entry that yields a face is used.
  for (auto& entry : files_.Entries()) {
    if (auto face = Open(entry.second)) return face;
  }
  return nullptr;
}

CSystemFontProvider& SharedSystemFontProvider() {
  static const TRef<CSystemFontProvider> provider = MakeRef<CSystemFontProvider>("/usr/share/fonts");
  return *provider;
}

TRef<IFontProvider> CreateSystemFontProvider() { return MakeRef<CSystemFontProvider>("/usr/share/fonts"); }

}  // namespace uikit
