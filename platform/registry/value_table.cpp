// Value data goes into chunks that never move, so that loading a large key copies each byte once
// and entries can point at their bytes; the index by folded name is a standard hash map.
#include "platform/registry/value_table.h"

#include <cstring>

namespace nvreg {
namespace {

// Chunks grow with the key, from small.
constexpr size_t kFirstChunkBytes = 512;
constexpr size_t kChunkBytes = 32768;

}  // namespace

ValueTable& ValueTable::operator=(ValueTable&& o) noexcept {
  entries_ = std::move(o.entries_);
  text_ = std::move(o.text_);
  index_ = std::move(o.index_);
  chunks_ = std::move(o.chunks_);
  fill_ = o.fill_;
  fillCapacity_ = o.fillCapacity_;
  fillUsed_ = o.fillUsed_;
  dataBytes_ = o.dataBytes_;
  garbage_ = o.garbage_;
  // The chunks moved with their owner: the old table starts empty, not pointing into them.
  o.entries_.clear();
  o.text_.clear();
  o.index_.clear();
  o.chunks_.clear();
  o.fill_ = nullptr;
  o.fillCapacity_ = o.fillUsed_ = o.dataBytes_ = o.garbage_ = 0;
  return *this;
}

size_t ValueTable::Bytes() const {
  // A hash map node holds its string, the index and the links; longer folds live outside it.
  constexpr size_t kNodeBytes = sizeof(Index::value_type) + 2 * sizeof(void*);
  return entries_.capacity() * sizeof(Entry) + text_.capacity() * 2 + dataBytes_ +
         index_.bucket_count() * sizeof(void*) + index_.size() * kNodeBytes;
}

long ValueTable::Find(std::u16string_view fold) const {
  auto it = index_.find(fold);
  return it == index_.end() ? -1 : static_cast<long>(it->second);
}

void ValueTable::Append(std::u16string_view name, std::u16string_view fold, DWORD type,
                        const BYTE* data, size_t size) {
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
  index_.emplace(std::u16string(fold), static_cast<uint32_t>(entries_.size()));
  entries_.push_back(e);
}

void ValueTable::Replace(size_t i, DWORD type, const BYTE* data, size_t size) {
  Entry& e = entries_[i];
  garbage_ += e.dataLen;
  e.type = type;
  PutData(&e, data, size);
  if (garbage_ > kChunkBytes && garbage_ * 2 > dataBytes_) Compact();
}

// Later values move one place down, as their indexes do.
void ValueTable::Erase(size_t i) {
  garbage_ += entries_[i].dataLen;
  index_.erase(index_.find(Fold(entries_[i])));
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
  for (auto& [fold, at] : index_) {
    if (at > i) --at;
  }
}

void ValueTable::PutData(Entry* e, const BYTE* data, size_t size) {
  e->dataLen = static_cast<uint32_t>(size);
  e->data = nullptr;
  if (size == 0) return;
  BYTE* at;
  if (size > kChunkBytes / 4) {
    chunks_.emplace_back(new BYTE[size]);
    dataBytes_ += size;
    at = chunks_.back().get();
  } else {
    at = SmallDataSpace(size);
  }
  std::memcpy(at, data, size);
  e->data = at;
}

BYTE* ValueTable::SmallDataSpace(size_t size) {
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
  BYTE* at = fill_ + fillUsed_;
  fillUsed_ += size;
  return at;
}

void ValueTable::Compact() {
  std::vector<std::unique_ptr<BYTE[]>> old = std::move(chunks_);
  chunks_.clear();
  fill_ = nullptr;
  dataBytes_ = 0;
  garbage_ = 0;
  for (Entry& e : entries_) PutData(&e, e.data, e.dataLen);
}

}  // namespace nvreg
