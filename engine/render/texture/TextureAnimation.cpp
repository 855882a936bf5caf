#include "engine/render/texture/TextureAnimation.h"

#include <cstring>
#include <utility>

#include "engine/core/stream/Stream.h"
#include "engine/core/string/Strings.h"
#include "engine/resource/core/HandleTable.h"

namespace qv {

namespace {

bool Refuse(std::string* why, const char* reason) {
  if (why != nullptr) *why = reason;
  return false;
}

}  // namespace

bool CTextureAnimation::Read(IStreamIn& stream, std::string* why) {
  Unload();
  const uint32_t magic = ReadU32LE(stream);
  const uint32_t version = ReadU32LE(stream);
  const uint32_t frameRate = ReadU32LE(stream);
  const uint32_t blockBytes = ReadU32LE(stream);
  const uint32_t frameCount = ReadU32LE(stream);
  if (stream.HasError()) return Refuse(why, "the header is truncated");
  if (magic != kMagic) return Refuse(why, "the file is not a texture animation (no \"KVTA\")");
  if (version != kVersion) return Refuse(why, "the texture animation's version is not 1");
  // Both sizes come from the file: nothing is allocated for more than the stream still holds.
  const uint64_t left = StreamBytesLeft(stream);
  if (blockBytes > left) return Refuse(why, "the name block is larger than the file");
  if (uint64_t{frameCount} * 4 > left - blockBytes) return Refuse(why, "the frame table is larger than the file");

  std::vector<char> names(blockBytes);
  if (blockBytes != 0 && stream.Read(names.data(), blockBytes) != 0) return Refuse(why, "the name block is truncated");
  std::vector<ResourceHandleRef> frames(frameCount);
  for (ResourceHandleRef& frame : frames) {
    const uint32_t offset = ReadU32LE(stream);
    if (stream.HasError()) return Refuse(why, "the frame table is truncated");
    if (offset >= blockBytes) return Refuse(why, "a frame's name offset lies outside the name block");
    const char* name = names.data() + offset;
    if (std::memchr(name, '\0', blockBytes - offset) == nullptr) {
      return Refuse(why, "a frame's name runs past the end of the name block");
    }
    if (name[0] == '\0') return Refuse(why, "a frame's name is empty");
    // The name's extension decides what its handle loads as, and a draw reads a frame's data as a
    // texture: a frame naming an animation (this one included) or any other type would be read as
    // what it is not.
    if (!HasExtension(name, "tex")) return Refuse(why, "a frame's name is not a texture (\".tex\")");
    if (!GetResourceHandle(name, frame)) return Refuse(why, "a frame's resource handle could not be made");
  }
  frameRate_ = frameRate;
  frames_ = std::move(frames);
  return true;
}

void CTextureAnimation::Unload() {
  frameRate_ = 1;
  frames_.clear();
  frames_.shrink_to_fit();
}

ResourceHandle* CTextureAnimation::GetFrame(uint32_t index) const {
  return index < frames_.size() ? frames_[index].Get() : nullptr;
}

bool CTextureAnimation::GetFrameIndexAtTime(uint32_t ms, uint32_t* index) const {
  const uint32_t count = GetFrameCount();
  if (count == 0) return false;
  // Unsigned 32-bit throughout: the product wraps past 2^32 on purpose.
  const uint32_t scaled = ms * frameRate_;
  *index = scaled / 1000u % count;
  return true;
}

ResourceHandle* CTextureAnimation::GetFrameAtTime(uint32_t ms) const {
  uint32_t index = 0;
  return GetFrameIndexAtTime(ms, &index) ? GetFrame(index) : nullptr;
}

IDeviceTexture* CTextureAnimation::GetFrameTexture(uint32_t elapsedMs) const {
  ResourceHandle* frame = GetFrameAtTime(elapsedMs);
  if (frame == nullptr) return nullptr;
  // "tex" data is finalised and unloaded on this thread, so it stays valid while a draw reads it.
  void* data = frame->PeekData();
  if (data == nullptr) {
    // Nothing else may hold this frame: its load is asked for the first time a draw needs it.
    if (!frame->IsLoaded()) frame->RequestLoad();
    return nullptr;
  }
  return static_cast<ILoadedTexture*>(data)->GetDeviceTexture();
}

}  // namespace qv
