// Movie bytes through the reader and, when it accepts them, the loader and a movie instance: a
// refused file has an error text and a null definition with a log line; an accepted one keeps
// within every cap, writes back to the same bytes, and plays, clicks and draws without fault.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kits/ui/movie/Loader.h"
#include "kits/ui/movie/MovieReader.h"
#include "tools/ui/MovieWriter.h"

namespace {

using namespace uikit;
using namespace uikit::movie;

void Check(bool ok) {
  if (!ok) std::abort();
}

class COneFile final : public IFileOpener, public IFile {
 public:
  COneFile(const uint8_t* data, size_t size) : bytes_(data, size) {}
  std::span<const uint8_t> Bytes() const override { return bytes_; }
  std::unique_ptr<IFile> Open(std::string_view) override { return std::make_unique<CView>(bytes_); }

 private:
  class CView final : public IFile {
   public:
    explicit CView(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    std::span<const uint8_t> Bytes() const override { return bytes_; }

   private:
    std::span<const uint8_t> bytes_;
  };
  std::span<const uint8_t> bytes_;
};

class CCountingLog final : public ILog {
 public:
  void Message(std::string_view) override { ++lines; }
  int lines = 0;
};

class CCountingExternal final : public IExternalInterface {
 public:
  void Callback(IMovie&, std::string_view name, const CValue*, uint32_t count) override {
    Check(!name.empty() && count <= kMaxButtonArgs);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  SMovieDesc desc;
  std::string error;
  const bool accepted = ReadMovie(bytes, desc, error);

  COneFile files(data, size);
  CCountingLog log;
  CCountingExternal external;
  std::unique_ptr<ILoader> loader = CreateMovieLoader(files, nullptr);
  loader->SetLog(&log);
  loader->SetExternalInterface(&external);
  TRef<IMovieDef> def = loader->CreateMovie("fuzz.gfx");
  Check(accepted == static_cast<bool>(def));
  if (!accepted) {
    Check(!error.empty() && log.lines == 1);
    return 0;
  }

  Check(desc.rectangles.size() <= kMaxRectangles && desc.images.size() <= kMaxImages &&
        desc.textFields.size() <= kMaxTextFields && desc.variables.size() <= kMaxVariables &&
        desc.buttons.size() <= kMaxButtons && desc.fonts.size() <= kMaxFonts);
  std::vector<uint8_t> written;
  Check(qv::tools::WriteMovie(desc, written, error));
  Check(written == std::vector<uint8_t>(data, data + size));

  TRef<IMovie> movie = def->CreateInstance(SHeapDesc{});
  for (const SButtonDesc& b : desc.buttons) {
    const CValue name[] = {CValue(std::string_view(b.name))};
    Check(movie->Invoke("click", nullptr, name, 1));
    SEvent down;
    down.type = EEventType::MouseDown;
    down.x = (b.rect.left + b.rect.right) * 0.5f;
    down.y = (b.rect.top + b.rect.bottom) * 0.5f;
    SEvent up = down;
    up.type = EEventType::MouseUp;
    movie->HandleEvent(down);
    movie->HandleEvent(up);
  }
  for (const STextFieldDesc& f : desc.textFields) {
    CValue text;
    Check(movie->GetVariable(&text, f.name + ".text"));
  }
  movie->Advance(1.5f, 3, true);
  Check(movie->GetCurrentFrame() < desc.header.frameCount);
  const TRef<CDrawFrame> frame = movie->CapturedFrame();
  Check(frame && frame->List().Items().size() <= desc.rectangles.size() + desc.images.size() + 1);
  return 0;
}
