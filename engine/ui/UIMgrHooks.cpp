/*
 * Answers the UI kit's requests for files, paths, translations, external calls and images from
 * loaded engine resources and the manager. A file request loses its URL scheme, is sorted by its
 * ending and comes back as a view that holds a use on the resource's data. The CUIMgrHooks methods
 * turn the kit's string views into terminated strings for CUIMgr, and do nothing once their
 * manager pointer is null. An image is bound to its texture first and then announced to the image
 * callback, which a shared observer can reach again later.
 */
#include "engine/ui/UIMgrHooks.h"

#include <cstring>
#include <string>

#include "engine/core/string/TextConvert.h"
#include "engine/render/texture/Texture.h"
#include "engine/resource/core/HandleTable.h"
#include "engine/resource/core/ResourceHandle.h"
#include "engine/ui/UIEngineTexture.h"
#include "engine/ui/UIMgr.h"
#include "engine/ui/UIMovieResourceType.h"

namespace qv {

namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only the text is lowered, so the suffix must be given in lower case.
bool EndsWith(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (AsciiLower(tail[i]) != suffix[i]) return false;
  }
  return true;
}

// Tries each prefix of the text that is long enough, which gives a search with EndsWith's case
// rule. A part longer than the text is not found.
bool Contains(std::string_view text, std::string_view part) {
  for (size_t i = 0; i + part.size() <= text.size(); ++i) {
    if (EndsWith(text.substr(0, i + part.size()), part)) return true;
  }
  return false;
}

// A file over a loaded resource's data; it keeps the handle and a use on the data, so the bytes
// stay while the kit reads them.
class CUIResourceFile final : public uikit::IFile {
 public:
  // Takes over the use AcquireLoaded took on the data; it takes none itself.
  CUIResourceFile(ResourceHandleRef handle, std::span<const uint8_t> bytes, uint32_t tag, void* object)
      : handle_(std::move(handle)), bytes_(bytes), tag_(tag), object_(object) {}
  // The body runs before the members are destroyed, so the handle is still held while the use is
  // given back.
  ~CUIResourceFile() override { handle_->ReleaseData(); }
  std::span<const uint8_t> Bytes() const override { return bytes_; }
  uint32_t Tag() const override { return tag_; }
  void* Object() const override { return object_; }

 private:
  ResourceHandleRef handle_;
  std::span<const uint8_t> bytes_;
  uint32_t tag_;
  void* object_;
};

// The loaded data of a named resource with a use taken on it, or null (handle released then).
void* AcquireLoaded(const std::string& name, ResourceHandleRef& handle) {
  if (!GetResourceHandle(name.c_str(), handle)) return nullptr;
  if (!handle->IsLoaded() || handle->PeekData() == nullptr) {
    handle.Reset();
    return nullptr;
  }
  // This use is what ~CUIResourceFile gives back. A failed acquire drops the handle, so callers
  // need to test only the data.
  void* data = handle->AcquireData();
  if (data == nullptr) handle.Reset();
  return data;
}

// Relays an image's notifications to the image callback of the manager of the day: images may
// outlive the image creator (and the manager), so the observer is never one of theirs.
class CImageNotifyRelay final : public uikit::IImageObserver {
 public:
  void OnImageNotify(uikit::IImage& image, uint32_t code) override {
    // Other codes are dropped. The callback gets a null name from here, but the texture name from
    // CreateImage, so it must accept both.
    if (code != 0 && code != 3) return;
    if (CUIMgr* manager = GetUIMgrInstance()) manager->TellImage(nullptr, &image);
  }
};

// Images keep a pointer to this object, hence its static lifetime.
CImageNotifyRelay g_imageNotifyRelay;

// The finalised data of a "tex" resource is its texture, answered as an ILoadedTexture.
CTexture* LoadedTexture(void* data) { return static_cast<CTexture*>(static_cast<ILoadedTexture*>(data)); }

}  // namespace

std::string_view StripUIUrlScheme(std::string_view url) {
  const size_t scheme = url.find("://");
  return scheme == std::string_view::npos ? url : url.substr(scheme + 3);
}

std::string ImageTextureName(std::string_view url) {
  std::string_view name = StripUIUrlScheme(url);
  if (Contains(name, ".tga")) name.remove_suffix(4);
  return std::string(name);
}

std::unique_ptr<uikit::IFile> CUIFileOpener::Open(std::string_view url) {
  const std::string name(StripUIUrlScheme(url));
  const bool movie = EndsWith(name, "gfx") || EndsWith(name, "swf");
  const bool texture = EndsWith(name, "tex");
  // Other endings are refused before any resource is looked up.
  if (!movie && !texture) return nullptr;
  ResourceHandleRef handle;
  void* data = AcquireLoaded(name, handle);
  if (movie) {
    if (data == nullptr) {
      UIDiagnostic(
          manager_.GetDiagnosticHook(),
          "[UI - Critical Error]: File not in memory! The file must be added to a bundle and loaded before "
          "it can be used.\n");
      UIDiagnostic(manager_.GetDiagnosticHook(), "[UI - Critical Error]: %s\n", name.c_str());
      return nullptr;
    }
    const auto* file = static_cast<const UIMovieFileResource*>(data);
    // The span stays valid after the handle moves, because the file now holds both the handle and
    // the use on the data.
    return std::make_unique<CUIResourceFile>(std::move(handle),
                                             std::span<const uint8_t>(file->data, file->size), 0, nullptr);
  }
  // A missing texture fails quietly, while a missing movie is reported above.
  if (data == nullptr) return nullptr;
  // The texture lives on the device: the file carries no bytes, only the texture object.
  return std::make_unique<CUIResourceFile>(std::move(handle), std::span<const uint8_t>(),
                                           uikit::kTextureFileTag, LoadedTexture(data));
}

bool CUIMgrHooks::BuildPath(std::string_view requested, std::string& path) {
  // Zeroed, so a callback that accepts but writes nothing yields an empty path rather than stray
  // bytes.
  char buffer[kUIPathBufferSize] = {};
  if (manager_ == nullptr || !manager_->BuildPath(std::string(requested).c_str(), buffer)) return false;
  path = buffer;
  return true;
}

bool CUIMgrHooks::Translate(std::u16string_view text, std::u16string& translated) {
  // "#OK" is looked up as "OK"; a lone "#" or text without the mark is left for the kit to show as
  // it stands.
  if (manager_ == nullptr || text.size() <= 1 || text.front() != u'#') return false;
  char key[128];
  Utf16ToUtf8(text.data() + 1, text.size() - 1, key, sizeof key);
  return manager_->TranslateKey(key, translated);
}

void CUIMgrHooks::Callback(uikit::IMovie& movie, std::string_view name, const uikit::CValue* args,
                           uint32_t count) {
  if (manager_ == nullptr || name.empty()) return;
  // A string view need not end in a terminator, so the name is copied; the copy lasts until the
  // command returns.
  manager_->DispatchCall(movie, std::string(name).c_str(), args, count);
}

uikit::TRef<uikit::IImage> CUIImageCreator::CreateImage(std::string_view url) {
  const std::string name = ImageTextureName(url);
  if (!EndsWith(name, "tex")) return nullptr;
  ResourceHandleRef handle;
  if (!GetResourceHandle(name.c_str(), handle) || !handle->IsLoaded()) return nullptr;
  // Peeking takes no use on the data, so the texture is only borrowed for this call.
  void* data = handle->PeekData();
  if (data == nullptr) return nullptr;
  CTexture* texture = LoadedTexture(data);
  const uint32_t width = texture->GetWidth();
  const uint32_t height = texture->GetHeight();
  uikit::TRef<uikit::IImage> image = manager_.GetKit().CreateImage(width, height);
  if (!image) return nullptr;
  UIEngineTexture engineTexture{handle.Get(), texture};
  image->SetTexture(textures_.CreateTexture(&engineTexture, nullptr, width, height, *image));
  image->SetObserver(&g_imageNotifyRelay);
  // Comes after the texture and observer are set, so the callback sees a finished image.
  manager_.TellImage(name.c_str(), image.Get());
  return image;
}

}  // namespace qv
