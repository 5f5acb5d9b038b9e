// The values of one key as this process caches them: in creation order, packed into a few
// buffers however many values the key has, and found by folded name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"

namespace nvreg {

class ValueTable {
 public:
  ValueTable() = default;
  ValueTable(const ValueTable&) = delete;
  ValueTable& operator=(const ValueTable&) = delete;
  ValueTable(ValueTable&& o) noexcept { *this = std::move(o); }
  ValueTable& operator=(ValueTable&& o) noexcept {
    entries_ = std::move(o.entries_);
    text_ = std::move(o.text_);
    chunks_ = std::move(o.chunks_);
    slots_ = std::move(o.slots_);
    fill_ = o.fill_;
    fillCapacity_ = o.fillCapacity_;
    fillUsed_ = o.fillUsed_;
    dataBytes_ = o.dataBytes_;
    garbage_ = o.garbage_;
    o.entries_.clear();
    o.text_.clear();
    o.chunks_.clear();
    o.slots_.clear();
    o.fill_ = nullptr;
    o.fillCapacity_ = o.fillUsed_ = o.dataBytes_ = o.garbage_ = 0;
    return *this;
  }

  struct Entry {
    uint32_t nameOff, nameLen, foldOff, foldLen;
    const BYTE* data;
    uint32_t dataLen;
    DWORD type;
  };

  size_t size() const { return entries_.size(); }
  const Entry& at(size_t i) const { return entries_[i]; }
  std::u16string_view Name(const Entry& e) const { return {text_.data() + e.nameOff, e.nameLen}; }
  std::u16string_view Fold(const Entry& e) const { return {text_.data() + e.foldOff, e.foldLen}; }
  const BYTE* Data(const Entry& e) const { return e.data; }
  size_t Bytes() const {
    return entries_.capacity() * sizeof(Entry) + text_.capacity() * 2 + dataBytes_ +
           slots_.capacity() * sizeof(uint32_t);
  }

  // Index of the value, or -1.
  long Find(std::u16string_view fold) const {
    if (slots_.empty()) return -1;
    const size_t mask = slots_.size() - 1;
    for (size_t i = Hash(fold) & mask;; i = (i + 1) & mask) {
      uint32_t slot = slots_[i];
      if (slot == 0) return -1;
      if (Fold(entries_[slot - 1]) == fold) return static_cast<long>(slot - 1);
    }
  }

  void Append(std::u16string_view name, std::u16string_view fold, DWORD type, const BYTE* data,
              size_t size) {
    Entry e;
    e.nameOff = static_cast<uint32_t>(text_.size());
    e.nameLen = static_cast<uint32_t>(name.size());
    text_.append(name);
    if (fold == name) {
      e.foldOff = e.nameOff;
    } else {
      e.foldOff = static_cast<uint32_t>(text_.size());
      text_.append(fold);
    }
    e.foldLen = static_cast<uint32_t>(fold.size());
    e.type = type;
    PutData(&e, data, size);
    entries_.push_back(e);
    if (entries_.size() * 2 > slots_.size()) {
      Rehash();
    } else {
      Place(entries_.size() - 1);
    }
  }

  // A new type and data in place; the value keeps its name and place.
  void Replace(size_t i, DWORD type, const BYTE* data, size_t size) {
    Entry& e = entries_[i];
    garbage_ += e.dataLen;
    e.type = type;
    PutData(&e, data, size);
    if (garbage_ > kChunkBytes && garbage_ * 2 > dataBytes_) Compact();
  }

  void Erase(size_t i) {
    garbage_ += entries_[i].dataLen;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    Rehash();
  }

 private:
  static size_t Hash(std::u16string_view s) {
    uint64_t h = 1469598103934665603ull;
    for (char16_t c : s) h = (h ^ c) * 1099511628211ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
  // Data goes into chunks that never move, so that loading a large key copies each byte once
  // and entries can point at their bytes. Chunks grow with the key, from small.
  static constexpr size_t kFirstChunkBytes = 512;
  static constexpr size_t kChunkBytes = 32768;
  void PutData(Entry* e, const BYTE* data, size_t size) {
    e->dataLen = static_cast<uint32_t>(size);
    e->data = nullptr;
    if (size == 0) return;
    BYTE* at;
    if (size > kChunkBytes / 4) {
      chunks_.emplace_back(new BYTE[size]);
      dataBytes_ += size;
      at = chunks_.back().get();
    } else {
      if (!fill_ || fillCapacity_ - fillUsed_ < size) {
        size_t capacity = fill_ ? fillCapacity_ * 2 : kFirstChunkBytes;
        if (capacity > kChunkBytes) capacity = kChunkBytes;
        if (capacity < size) capacity = size;
        chunks_.emplace_back(new BYTE[capacity]);
        dataBytes_ += capacity;
        fill_ = chunks_.back().get();
        fillCapacity_ = capacity;
        fillUsed_ = 0;
      }
      at = fill_ + fillUsed_;
      fillUsed_ += size;
    }
    std::memcpy(at, data, size);
    e->data = at;
  }
  void Place(size_t index) {
    const size_t mask = slots_.size() - 1;
    size_t i = Hash(Fold(entries_[index])) & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = static_cast<uint32_t>(index + 1);
  }
  void Rehash() {
    size_t n = 8;
    while (n < entries_.size() * 2) n *= 2;
    slots_.assign(n, 0);
    for (size_t i = 0; i < entries_.size(); ++i) Place(i);
  }
  void Compact() {
    std::vector<std::unique_ptr<BYTE[]>> old = std::move(chunks_);
    chunks_.clear();
    fill_ = nullptr;
    dataBytes_ = 0;
    garbage_ = 0;
    for (Entry& e : entries_) PutData(&e, e.data, e.dataLen);
  }

  std::vector<Entry> entries_;
  std::u16string text_;  // names and folds
  std::vector<std::unique_ptr<BYTE[]>> chunks_;
  BYTE* fill_ = nullptr;  // the chunk small values go into
  size_t fillCapacity_ = 0;
  size_t fillUsed_ = 0;
  size_t dataBytes_ = 0;
  std::vector<uint32_t> slots_;  // entry index + 1; 0 is free
  size_t garbage_ = 0;           // bytes in chunks that no entry uses any more
};

}  // namespace nvreg
