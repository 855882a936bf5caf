// SoundFileIO: where the audio kit's stream layer gets the bytes of sound files. It serves files
// from loaded file packages (SoundPackage.h) and from loose files under the folder "sound"
// (SoundFileNames.h), and reads every byte through the engine's file manager, so sound files may
// live in archives as well as in folders.
//
// Contract
// - The sound back-end owns one SoundFileIO: Init when the kit starts (it gives the kit's 32-bit
//   name-to-id function, which names packages and banks), SetLanguageFolder and OnKitLanguageChanged
//   when the language changes, LoadFilePackage for each package, Term when the kit stops.
// - The kit's stream layer calls the ISoundFileDevice operations below.
// - Packages are searched newest first; a file is looked up by (file id, language id), where the
//   language id is the package's current language when the request is language-specific and 0
//   otherwise. A package's current language is the id of the kit's language name in its language
//   map (0 when absent). A package whose map has two or more entries and not the kit's language is
//   still loaded, and LoadFilePackage answers kLanguageMissing.
// - Opening by id: own files (company 0) that are read come from the packages (banks from the bank
//   table when it has entries, everything else from the streamed-file table); external sources
//   (company 1) are looked up by the external id of "<id>.wem" in the external-file tables. Opening
//   by name: a bank (company 0, codec 0) by the kit's id of the name without its extension,
//   external sources by the external id of the name. Everything else, and every miss, is a loose
//   file. A loose open that was not asked to be synchronous (with asynchronous opens on) answers
//   success with an empty description: the kit opens it again synchronously on its own I/O thread.
// - Only reads: opening in another mode fails, Write always fails.
// - Positions given to Read count from the first byte of the file (for a packaged file, not of
//   the package), and a read stops at the file's end.
//
// Threads: the kit's I/O thread opens, reads and closes; the back-end (main thread) loads and
// unloads packages and changes the language. A lock guards the package list, the language folder
// and the kit's language; an open packaged file keeps its package alive until it is closed, even
// once the package is unloaded. One open file is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sound/fileio/SoundFileNames.h"
#include "engine/sound/fileio/SoundPackage.h"

namespace qv {

class CFileMgr;
class SoundOpenFile;
struct SoundFilePackage;

enum class SoundIoResult : uint8_t {
  kSuccess,
  kFail,
  // The package is loaded, but its language map lacks the kit's language.
  kLanguageMissing,
};

enum class SoundOpenMode : uint8_t { kRead, kWrite, kWriteOverwrite, kReadWrite };

// What an open answers. file is null for a deferred open (see the contract above).
struct SoundFileDesc {
  uint64_t fileSize = 0;
  uint32_t blockSize = 1;
  SoundOpenFile* file = nullptr;
};

// The operations the kit's stream layer calls, on its I/O thread.
class ISoundFileDevice {
 public:
  // syncOpen: in, whether the kit needs the file opened now; out, whether it was.
  virtual SoundIoResult OpenById(uint32_t fileId, SoundOpenMode mode, const SoundFileRequest& request,
                                 bool& syncOpen, SoundFileDesc& desc) = 0;
  virtual SoundIoResult OpenByName(std::string_view name, SoundOpenMode mode, const SoundFileRequest& request,
                                   bool& syncOpen, SoundFileDesc& desc) = 0;
  // Reads min(requested, file size - position) bytes at position into buffer (bufferSize bytes,
  // at least requested) and sets bytesRead. Fails for a position past the end of the file.
  virtual SoundIoResult Read(SoundFileDesc& desc, uint64_t position, void* buffer, uint32_t bufferSize,
                             uint32_t requested, uint32_t& bytesRead) = 0;
  virtual SoundIoResult Write(SoundFileDesc& desc, uint64_t position, const void* data, uint32_t size) = 0;
  // Frees what the open made; the description is empty afterwards.
  virtual SoundIoResult Close(SoundFileDesc& desc) = 0;
  // The alignment of transfers: the package's block size for a packaged file, 1 for a loose one.
  virtual uint32_t BlockSize(const SoundFileDesc& desc) const = 0;

 protected:
  ~ISoundFileDevice() = default;
};

// The kit's 32-bit id of a name.
using SoundNameToId = uint32_t (*)(std::string_view name);

struct SoundFileIOSettings {
  SoundNameToId nameToId = nullptr;
  bool asyncOpen = true;
};

class SoundFileIO final : public ISoundFileDevice {
 public:
  // The process's file manager unless a test gives its own; it must outlive this object.
  SoundFileIO();
  explicit SoundFileIO(CFileMgr& files);
  ~SoundFileIO();
  SoundFileIO(const SoundFileIO&) = delete;
  SoundFileIO& operator=(const SoundFileIO&) = delete;

  // False without a name-to-id function.
  bool Init(const SoundFileIOSettings& settings);
  // Unloads every package.
  void Term();

  // The folder of language-specific loose files. False (the folder unchanged) for a folder of
  // kMaxSoundNameLength characters or more or one that could leave the sound folder.
  bool SetLanguageFolder(std::string_view folder);
  std::string LanguageFolder() const;
  // The kit's language changed (its name, UTF-8, such as "English(US)"): every package looks up
  // its current language again.
  void OnKitLanguageChanged(std::string_view languageName);

  // Loads "sound\<name>.pck": packageId is the kit's id of the name. kFail leaves nothing loaded
  // and says why in *error (when given).
  SoundIoResult LoadFilePackage(std::string_view name, uint32_t& packageId, std::string* error = nullptr);
  // The newest package of that id; kFail when none.
  SoundIoResult UnloadFilePackage(uint32_t packageId);
  void UnloadAllFilePackages();
  size_t PackageCount() const;
  // The current language id of the newest package of that id (0 when none).
  uint32_t PackageLanguageId(uint32_t packageId) const;

  // ISoundFileDevice
  SoundIoResult OpenById(uint32_t fileId, SoundOpenMode mode, const SoundFileRequest& request, bool& syncOpen,
                         SoundFileDesc& desc) override;
  SoundIoResult OpenByName(std::string_view name, SoundOpenMode mode, const SoundFileRequest& request,
                           bool& syncOpen, SoundFileDesc& desc) override;
  SoundIoResult Read(SoundFileDesc& desc, uint64_t position, void* buffer, uint32_t bufferSize, uint32_t requested,
                     uint32_t& bytesRead) override;
  SoundIoResult Write(SoundFileDesc& desc, uint64_t position, const void* data, uint32_t size) override;
  SoundIoResult Close(SoundFileDesc& desc) override;
  uint32_t BlockSize(const SoundFileDesc& desc) const override;

 private:
  enum class Table : uint8_t { kBank, kStreamed, kExternal };
  // Looks the file up in every package, newest first; fills desc on a hit.
  bool OpenFromPackages(Table table, uint64_t fileId, bool languageSpecific, SoundFileDesc& desc);
  SoundIoResult OpenLoose(const std::optional<std::string>& path, bool& syncOpen, SoundFileDesc& desc);

  CFileMgr& files_;
  SoundNameToId nameToId_ = nullptr;
  bool asyncOpen_ = true;
  mutable std::mutex lock_;  // the members below and each package's current language
  std::string languageFolder_;
  std::u16string kitLanguage_;
  std::vector<std::shared_ptr<SoundFilePackage>> packages_;  // newest first
};

}  // namespace qv
