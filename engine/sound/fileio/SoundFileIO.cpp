/*
 * Turns a request for a sound file, by id or by name, into an open file that is read either from a
 * slice of a loaded package or from a loose file. Both opens try the package list first and then
 * fall back to a loose path; what they find travels in the description as a raw pointer that Close
 * must free. Init has to supply the name-to-id function before packages can load. Package list,
 * language folder and kit language share one non-recursive lock, which is not held while file data
 * is read.
 */
#include "engine/sound/fileio/SoundFileIO.h"

#include <algorithm>

#include "engine/core/string/TextConvert.h"
#include "engine/resource/files/FileMgr.h"
#include "engine/sound/fileio/SoundFileSource.h"

namespace qv {

namespace {

std::u16string ToUtf16(std::string_view text) {
  std::u16string wide(Utf8ToUtf16Length(text.data(), text.size()), u'\0');
  // The capacity counts the string's own terminator slot, so a null written there stays in bounds.
  Utf8ToUtf16(text.data(), text.size(), wide.data(), wide.size() + 1);
  return wide;
}

}  // namespace

SoundFileIO::SoundFileIO() : SoundFileIO(GetFileMgr()) {}

SoundFileIO::SoundFileIO(CFileMgr& files) : files_(files) {}

SoundFileIO::~SoundFileIO() { Term(); }

bool SoundFileIO::Init(const SoundFileIOSettings& settings) {
  // A refused call leaves the earlier settings in place.
  if (settings.nameToId == nullptr) return false;
  nameToId_ = settings.nameToId;
  asyncOpen_ = settings.asyncOpen;
  return true;
}

void SoundFileIO::Term() { UnloadAllFilePackages(); }

bool SoundFileIO::SetLanguageFolder(std::string_view folder) {
  if (folder.size() >= kMaxSoundNameLength || !IsContainedSoundName(folder)) return false;
  std::lock_guard lock(lock_);
  languageFolder_ = folder;
  return true;
}

std::string SoundFileIO::LanguageFolder() const {
  std::lock_guard lock(lock_);
  return languageFolder_;
}

void SoundFileIO::OnKitLanguageChanged(std::string_view languageName) {
  std::lock_guard lock(lock_);
  // The name is kept so that packages loaded later look up the same language. Files already open
  // are unaffected, since their offset was fixed when they were opened.
  kitLanguage_ = ToUtf16(languageName);
  for (const auto& package : packages_) {
    package->languageId = FindSoundPackageLanguage(package->header.languages, kitLanguage_);
  }
}

SoundIoResult SoundFileIO::LoadFilePackage(std::string_view name, uint32_t& packageId, std::string* error) {
  packageId = 0;
  std::string ignored;
  std::string& reason = error != nullptr ? *error : ignored;
  if (nameToId_ == nullptr) {
    reason = "the sound file I/O is not initialised";
    return SoundIoResult::kFail;
  }
  // The name goes through the same path rules as any loose file. The request is not
  // language-specific, so the language folder is passed empty.
  const std::optional<std::string> path =
      LooseSoundFilePath(name, SoundFileRequest{kSoundCompanyOwn, kSoundPackageCodec, false}, "");
  if (!path) {
    reason = "the package name is refused";
    return SoundIoResult::kFail;
  }
  StreamInPtr stream(files_.OpenFile(path->c_str()));
  if (!stream) {
    reason = *path + ": cannot open the file";
    return SoundIoResult::kFail;
  }
  SoundPackageHeader header;
  if (!ReadSoundPackageHeader(*stream, header, reason)) {
    reason = *path + ": " + reason;
    return SoundIoResult::kFail;
  }
  auto package =
      std::make_shared<SoundFilePackage>(nameToId_(name), SoundFileSource(files_, *path, std::move(stream)));
  package->header = std::move(header);
  // The lock is taken only now, after the file has been opened and its header read, so opens on
  // other threads do not wait for that disk work.
  std::lock_guard lock(lock_);
  package->languageId = FindSoundPackageLanguage(package->header.languages, kitLanguage_);
  // With two languages in the map and neither of them the kit's, the package still goes into the
  // list but the caller is told. A map of one entry or none is not reported.
  const bool languageMissing = package->languageId == 0 && package->header.languages.size() >= 2;
  // The id must be read before the next line moves the package away. Loading a name twice gives
  // two entries with the same id, and unloading by id removes the newer one first.
  packageId = package->id;
  packages_.insert(packages_.begin(), std::move(package));
  return languageMissing ? SoundIoResult::kLanguageMissing : SoundIoResult::kSuccess;
}

SoundIoResult SoundFileIO::UnloadFilePackage(uint32_t packageId) {
  std::shared_ptr<SoundFilePackage> removed;  // destroyed outside the lock
  std::lock_guard lock(lock_);
  const auto it = std::find_if(packages_.begin(), packages_.end(),
                               [packageId](const auto& package) { return package->id == packageId; });
  if (it == packages_.end()) return SoundIoResult::kFail;
  removed = std::move(*it);
  packages_.erase(it);
  return SoundIoResult::kSuccess;
}

void SoundFileIO::UnloadAllFilePackages() {
  // Declared before the guard, so it is destroyed after the lock is released. Packages that open
  // files still hold survive this.
  std::vector<std::shared_ptr<SoundFilePackage>> removed;
  std::lock_guard lock(lock_);
  removed.swap(packages_);
}

size_t SoundFileIO::PackageCount() const {
  std::lock_guard lock(lock_);
  return packages_.size();
}

uint32_t SoundFileIO::PackageLanguageId(uint32_t packageId) const {
  std::lock_guard lock(lock_);
  for (const auto& package : packages_) {
    if (package->id == packageId) return package->languageId;
  }
  return 0;
}

bool SoundFileIO::OpenFromPackages(Table table, uint64_t fileId, bool languageSpecific, SoundFileDesc& desc) {
  std::lock_guard lock(lock_);
  for (const auto& package : packages_) {
    const SoundPackageHeader& header = package->header;
    const std::vector<SoundPackageEntry>* entries = &header.streamedFiles;
    if (table == Table::kExternal) entries = &header.externalFiles;
    // A package without a bank table has its banks looked up among the streamed files instead.
    if (table == Table::kBank && !header.banks.empty()) entries = &header.banks;
    // A package that lacks the kit's language has language id 0, so even a language-specific
    // request searches its shared entries.
    const SoundPackageEntry* entry =
        FindSoundPackageEntry(*entries, fileId, languageSpecific ? package->languageId : 0);
    if (entry == nullptr) continue;
    auto file = std::make_unique<SoundOpenFile>();
    // This shared reference keeps the package, and so its source, alive after an unload.
    file->package = package;
    file->offset = entry->Offset();
    file->size = entry->fileSize;
    file->blockSize = entry->blockSize;
    // Braced initialisers are evaluated left to right, so the sizes are read before release
    // empties the pointer.
    desc = SoundFileDesc{file->size, file->blockSize, file.release()};
    return true;
  }
  return false;
}

SoundIoResult SoundFileIO::OpenLoose(const std::optional<std::string>& path, bool& syncOpen, SoundFileDesc& desc) {
  // The deferred answer comes before the path check, so a refused or missing file fails only at
  // the synchronous open.
  if (!syncOpen && asyncOpen_) {
    // The kit asks again with a synchronous open on its own I/O thread.
    desc = SoundFileDesc{};
    return SoundIoResult::kSuccess;
  }
  syncOpen = true;
  if (!path) return SoundIoResult::kFail;
  StreamInPtr stream(files_.OpenFile(path->c_str()));
  if (!stream) return SoundIoResult::kFail;
  auto file = std::make_unique<SoundOpenFile>();
  file->loose = std::make_unique<SoundFileSource>(files_, *path, std::move(stream));
  file->size = file->loose->Size();
  desc = SoundFileDesc{file->size, 1, file.release()};
  return SoundIoResult::kSuccess;
}

SoundIoResult SoundFileIO::OpenById(uint32_t fileId, SoundOpenMode mode, const SoundFileRequest& request,
                                    bool& syncOpen, SoundFileDesc& desc) {
  desc = SoundFileDesc{};
  if (mode != SoundOpenMode::kRead) return SoundIoResult::kFail;
  bool found = false;
  if (request.companyId == kSoundCompanyOwn) {
    found = OpenFromPackages(request.codecId == kSoundBankCodec ? Table::kBank : Table::kStreamed, fileId,
                             request.languageSpecific, desc);
  } else if (request.companyId == kSoundCompanyExternal) {
    // External files are keyed by name, so id 1234 is looked up as the external id of "1234.wem".
    found = OpenFromPackages(Table::kExternal, ExternalFileId(std::to_string(fileId) + ".wem"),
                             request.languageSpecific, desc);
  }
  if (found) {
    syncOpen = true;
    return SoundIoResult::kSuccess;
  }
  // LanguageFolder takes the lock itself and returns a copy; this works because OpenFromPackages
  // has already released it.
  return OpenLoose(LooseSoundFilePath(fileId, request, LanguageFolder()), syncOpen, desc);
}

SoundIoResult SoundFileIO::OpenByName(std::string_view name, SoundOpenMode mode, const SoundFileRequest& request,
                                      bool& syncOpen, SoundFileDesc& desc) {
  desc = SoundFileDesc{};
  if (mode != SoundOpenMode::kRead) return SoundIoResult::kFail;
  bool found = false;
  if (request.companyId == kSoundCompanyOwn && request.codecId == kSoundBankCodec && nameToId_ != nullptr) {
    // The name is cut at its first dot: "music.bnk" gives "music", and a name without a dot is
    // used whole.
    found = OpenFromPackages(Table::kBank, nameToId_(name.substr(0, name.find('.'))), request.languageSpecific, desc);
  } else if (request.companyId == kSoundCompanyExternal) {
    found = OpenFromPackages(Table::kExternal, ExternalFileId(name), request.languageSpecific, desc);
  }
  if (found) {
    syncOpen = true;
    return SoundIoResult::kSuccess;
  }
  return OpenLoose(LooseSoundFilePath(name, request, LanguageFolder()), syncOpen, desc);
}

SoundIoResult SoundFileIO::Read(SoundFileDesc& desc, uint64_t position, void* buffer, uint32_t bufferSize,
                                uint32_t requested, uint32_t& bytesRead) {
  bytesRead = 0;
  SoundOpenFile* file = desc.file;
  // A position equal to the file size is accepted and leaves a count of 0. This check also keeps
  // the subtraction below from wrapping.
  if (file == nullptr || buffer == nullptr || requested > bufferSize || position > file->size) {
    return SoundIoResult::kFail;
  }
  // For a file of 1000 bytes, asking for 256 at position 900 gives 100. The minimum is taken in 64
  // bits and cannot exceed the 32-bit request, so the cast loses nothing.
  const auto count = static_cast<uint32_t>(std::min<uint64_t>(requested, file->size - position));
  auto* bytes = static_cast<uint8_t*>(buffer);
  bool read = false;
  if (file->package) {
    // All open files of one package read through its single source, so their reads take turns. A
    // loose file has its own source and needs no lock.
    std::lock_guard lock(file->package->readLock);
    read = file->package->source.ReadAt(file->offset + position, bytes, bufferSize, count);
  } else {
    read = file->loose->ReadAt(position, bytes, bufferSize, count);
  }
  if (!read) return SoundIoResult::kFail;
  bytesRead = count;
  return SoundIoResult::kSuccess;
}

SoundIoResult SoundFileIO::Write(SoundFileDesc&, uint64_t, const void*, uint32_t) { return SoundIoResult::kFail; }

SoundIoResult SoundFileIO::Close(SoundFileDesc& desc) {
  // For a packaged file this drops its hold on the package, which may free one already unloaded.
  // Clearing the description makes a second Close harmless.
  delete desc.file;
  desc = SoundFileDesc{};
  return SoundIoResult::kSuccess;
}

uint32_t SoundFileIO::BlockSize(const SoundFileDesc& desc) const {
  return desc.file != nullptr ? desc.file->blockSize : 1;
}

}  // namespace qv
