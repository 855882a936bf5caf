#include "modules/console/ConsoleStringRef.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace qv {

// Allocated with malloc together with its text, so a block made in one module may be freed by
// whichever module drops the last copy.
struct CConsoleStringRef::Block {
  std::atomic<size_t> references;
  size_t length;
  char text[1];
};

namespace {

CConsoleStringRef::Block* NewBlock(const char* text) {
  size_t length = std::strlen(text);
  void* memory = std::malloc(sizeof(CConsoleStringRef::Block) + length);  // text[1] holds the terminator
  if (memory == nullptr) return nullptr;
  auto* block = new (memory) CConsoleStringRef::Block{{1}, length, {}};
  std::memcpy(block->text, text, length + 1);
  return block;
}

void AddReference(CConsoleStringRef::Block* block) {
  if (block != nullptr) block->references.fetch_add(1, std::memory_order_relaxed);
}

void Release(CConsoleStringRef::Block* block) {
  if (block != nullptr && block->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    block->~Block();
    std::free(block);
  }
}

}  // namespace

CConsoleStringRef::CConsoleStringRef(const char* text) {
  if (text != nullptr && text[0] != '\0') block_ = NewBlock(text);
}

CConsoleStringRef::CConsoleStringRef(const CConsoleStringRef& other) : block_(other.block_) {
  AddReference(block_);
}

CConsoleStringRef::CConsoleStringRef(CConsoleStringRef&& other) noexcept : block_(other.block_) {
  other.block_ = nullptr;
}

CConsoleStringRef& CConsoleStringRef::operator=(const CConsoleStringRef& other) {
  // Take the new reference before dropping the old one: self-assignment stays valid.
  AddReference(other.block_);
  Release(block_);
  block_ = other.block_;
  return *this;
}

CConsoleStringRef& CConsoleStringRef::operator=(CConsoleStringRef&& other) noexcept {
  if (this != &other) {
    Release(block_);
    block_ = other.block_;
    other.block_ = nullptr;
  }
  return *this;
}

CConsoleStringRef::~CConsoleStringRef() { Release(block_); }

const char* CConsoleStringRef::Get() const { return block_ != nullptr ? block_->text : ""; }

size_t CConsoleStringRef::Length() const { return block_ != nullptr ? block_->length : 0; }

}  // namespace qv
