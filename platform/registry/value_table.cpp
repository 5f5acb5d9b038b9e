// Value data goes into chunks that never move, so that loading a large key copies each byte once
// and entries can point at their bytes. The index by folded name holds only entry numbers and
// hashes the folds where they lie in the table's text: a value added costs no allocation of its
// own, only an occasional doubling.
#include "platform/registry/value_table.h"

#include <bit>
#include <cstring>

#include "platform/base/verify.h"

namespace nvreg {
namespace {

// Chunks grow with the key, from small.
constexpr size_t kFirstChunkBytes = 512;
constexpr size_t kChunkBytes = 32768;
constexpr size_t kFirstIndexSlots = 16;

// Below this a value is kept as it is: halving it would save nothing worth a test per read.
constexpr size_t kNarrowFrom = 8;

size_t StoredBytes(const ValueTable::Entry& e) { return e.narrow ? e.dataLen / 2 : e.dataLen; }

// Values are tested, narrowed and widened eight bytes at a time: these loops ran over every
// byte of the store on a program's first load. A word of the data holds its code units in
// little-endian order, as the store keeps them.
static_assert(std::endian::native == std::endian::little);

constexpr uint64_t kOddBytes = 0xFF00FF00FF00FF00ull;

uint64_t LoadWord(const BYTE* at) {
  uint64_t w;
  std::memcpy(&w, at, sizeof w);
  return w;
}

bool OddBytesZero(const BYTE* data, size_t size) {
  if (size < kNarrowFrom || size % 2 != 0) return false;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    if ((LoadWord(data + i) & kOddBytes) != 0) return false;
  }
  for (i += 1; i < size; i += 2) {
    if (data[i] != 0) return false;
  }
  return true;
}

// Four code units below 256 (eight bytes) into their four low bytes.
uint32_t NarrowWord(uint64_t w) {
  w = (w | (w >> 8)) & 0x0000FFFF0000FFFFull;
  return static_cast<uint32_t>((w | (w >> 16)) & 0xFFFFFFFFull);
}

uint64_t WidenWord(uint32_t n) {
  uint64_t w = n;
  w = (w | (w << 16)) & 0x0000FFFF0000FFFFull;
  return (w | (w << 8)) & 0x00FF00FF00FF00FFull;
}

// size bytes of data whose odd bytes are zero into size / 2 bytes.
void Narrow(const BYTE* data, size_t size, BYTE* out) {
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    const uint32_t n = NarrowWord(LoadWord(data + i));
    std::memcpy(out + i / 2, &n, sizeof n);
  }
  for (; i < size; i += 2) out[i / 2] = data[i];
}

// Narrow() while testing: false, with out partly written, at the first odd byte that is not
// zero.
bool NarrowIfOddBytesZero(const BYTE* data, size_t size, BYTE* out) {
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    const uint64_t w = LoadWord(data + i);
    if ((w & kOddBytes) != 0) return false;
    const uint32_t n = NarrowWord(w);
    std::memcpy(out + i / 2, &n, sizeof n);
  }
  for (; i < size; i += 2) {
    if (data[i + 1] != 0) return false;
    out[i / 2] = data[i];
  }
  return true;
}

// The reverse: units bytes into 2 * units bytes with zero odd bytes.
void Widen(const BYTE* data, size_t units, BYTE* out) {
  size_t i = 0;
  for (; i + 4 <= units; i += 4) {
    uint32_t n;
    std::memcpy(&n, data + i, sizeof n);
    const uint64_t w = WidenWord(n);
    std::memcpy(out + 2 * i, &w, sizeof w);
  }
  for (; i < units; ++i) {
    out[2 * i] = data[i];
    out[2 * i + 1] = 0;
  }
}

char16_t AsciiLower(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

bool LowersTo(std::u16string_view name, std::u16string_view fold) {
  if (name.size() != fold.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (AsciiLower(name[i]) != fold[i]) return false;
  }
  return true;
}

// FNV-1a over the code units: folds are short, and equal folds hash equal (a fold kept as its
// name hashes the name's characters made small).
size_t HashFold(std::u16string_view s, bool lower) {
  uint64_t h = 1469598103934665603ull;
  for (char16_t c : s) {
    h ^= static_cast<uint64_t>(lower ? AsciiLower(c) : c);
    h *= 1099511628211ull;
  }
  return static_cast<size_t>(h ^ (h >> 29));
}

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
  return entries_.capacity() * sizeof(Entry) + text_.capacity() * 2 + dataBytes_ +
         index_.capacity() * sizeof(uint32_t);
}

long ValueTable::Find(std::u16string_view fold) const {
  if (index_.empty()) return -1;
  const size_t mask = index_.size() - 1;
  for (size_t slot = HashFold(fold, false) & mask;; slot = (slot + 1) & mask) {
    const uint32_t at = index_[slot];
    if (at == 0) return -1;
    if (HasFold(entries_[at - 1], fold)) return static_cast<long>(at - 1);
  }
}

void ValueTable::IndexInsert(uint32_t entry) {
  const size_t mask = index_.size() - 1;
  size_t slot = HashOf(entries_[entry]) & mask;
  while (index_[slot] != 0) slot = (slot + 1) & mask;
  index_[slot] = entry + 1;
}

bool ValueTable::HasFold(const Entry& e, std::u16string_view fold) const {
  if (e.foldLowersName) return LowersTo(Name(e), fold);
  return std::u16string_view(text_.data() + e.foldOff, e.foldLen) == fold;
}

size_t ValueTable::HashOf(const Entry& e) const {
  if (e.foldLowersName) return HashFold(Name(e), true);
  return HashFold(std::u16string_view(text_.data() + e.foldOff, e.foldLen), false);
}

void ValueTable::RebuildIndex(size_t slots) {
  index_.assign(slots, 0);
  for (size_t i = 0; i < entries_.size(); ++i) IndexInsert(static_cast<uint32_t>(i));
}

void ValueTable::Append(std::u16string_view name, std::u16string_view fold, DWORD type,
                        const BYTE* data, size_t size) {
  NV_VERIFY(Find(fold) < 0);
  Entry e;
  e.nameOff = static_cast<uint32_t>(text_.size());
  e.nameLen = static_cast<uint32_t>(name.size());
  text_.append(name);
  e.foldLowersName = LowersTo(name, fold) ? 1 : 0;
  if (e.foldLowersName) {
    e.foldOff = e.nameOff;
  } else {
    e.foldOff = static_cast<uint32_t>(text_.size());
    text_.append(fold);
  }
  e.foldLen = static_cast<uint32_t>(fold.size()) & 0x3FFFFFFFu;
  e.narrow = 0;
  e.type = type;
  PutData(&e, data, size);
  entries_.push_back(e);
  const size_t needed = entries_.size() * 2;
  if (index_.size() < needed) {
    size_t slots = index_.empty() ? kFirstIndexSlots : index_.size() * 2;
    while (slots < needed) slots *= 2;
    RebuildIndex(slots);
  } else {
    IndexInsert(static_cast<uint32_t>(entries_.size() - 1));
  }
}

void ValueTable::Replace(size_t i, DWORD type, const BYTE* data, size_t size) {
  NV_VERIFY(i < entries_.size());
  Entry& e = entries_[i];
  garbage_ += StoredBytes(e);
  e.type = type;
  PutData(&e, data, size);
  if (garbage_ > kChunkBytes && garbage_ * 2 > dataBytes_) Compact();
}

// Later values move one place down, as their indexes do.
void ValueTable::Erase(size_t i) {
  NV_VERIFY(i < entries_.size());
  garbage_ += StoredBytes(entries_[i]);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
  RebuildIndex(index_.size());
}

void ValueTable::CopyData(const Entry& e, BYTE* out) const {
  if (!e.narrow) {
    if (e.dataLen) std::memcpy(out, e.data, e.dataLen);
    return;
  }
  Widen(e.data, e.dataLen / 2, out);
}

void ValueTable::PutData(Entry* e, const BYTE* data, size_t size) {
  NV_VERIFY(data != nullptr || size == 0);
  e->dataLen = static_cast<uint32_t>(size);
  e->data = nullptr;
  // Text that fits the free room of the chunk small values go into is narrowed there in the
  // pass that tests it (one pass over the bytes, not two); text that turns out not to narrow
  // leaves that room free and is copied as it is.
  const size_t half = size / 2;
  if (size >= kNarrowFrom && size % 2 == 0 && half <= kChunkBytes / 4 && fill_ &&
      fillCapacity_ - fillUsed_ >= half) {
    BYTE* at = fill_ + fillUsed_;
    if (NarrowIfOddBytesZero(data, size, at)) {
      fillUsed_ += half;
      e->narrow = 1;
      e->data = at;
      return;
    }
    e->narrow = 0;
    at = DataSpace(size);
    std::memcpy(at, data, size);
    e->data = at;
    return;
  }
  e->narrow = OddBytesZero(data, size) ? 1 : 0;
  if (size == 0) return;
  BYTE* at = DataSpace(StoredBytes(*e));
  if (e->narrow) {
    Narrow(data, size, at);
  } else {
    std::memcpy(at, data, size);
  }
  e->data = at;
}

BYTE* ValueTable::DataSpace(size_t size) {
  if (size <= kChunkBytes / 4) return SmallDataSpace(size);
  chunks_.emplace_back(new BYTE[size]);
  dataBytes_ += size;
  return chunks_.back().get();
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

void ValueTable::ShrinkToFit() {
  entries_.shrink_to_fit();
  text_.shrink_to_fit();
  size_t stored = 0;
  for (const Entry& e : entries_) stored += StoredBytes(e);
  const bool dataFits = chunks_.size() <= 1 && stored == dataBytes_;
  if (dataFits) {
    chunks_.shrink_to_fit();
    return;
  }
  std::vector<std::unique_ptr<BYTE[]>> old = std::move(chunks_);
  chunks_ = std::vector<std::unique_ptr<BYTE[]>>();
  MoveDataIntoOneChunk(stored);
}

void ValueTable::MoveDataIntoOneChunk(size_t stored) {
  fill_ = nullptr;
  fillCapacity_ = fillUsed_ = dataBytes_ = garbage_ = 0;
  if (stored == 0) return;
  chunks_.reserve(1);
  chunks_.emplace_back(new BYTE[stored]);
  BYTE* at = chunks_.back().get();
  for (Entry& e : entries_) {
    const size_t n = StoredBytes(e);
    if (n == 0) continue;
    std::memcpy(at, e.data, n);
    e.data = at;
    at += n;
  }
  // The chunk is full: a value added later starts a chunk of its own, as small as a new table's
  // first. A fitted key mostly gains a few values at most (a location's alerts, stored after its
  // forecast); a chunk twice the key's size would be left nearly empty.
  fill_ = nullptr;
  fillCapacity_ = fillUsed_ = 0;
  dataBytes_ = stored;
}

void ValueTable::Compact() {
  std::vector<std::unique_ptr<BYTE[]>> old = std::move(chunks_);
  chunks_.clear();
  fill_ = nullptr;
  dataBytes_ = 0;
  garbage_ = 0;
  for (Entry& e : entries_) {
    const size_t stored = StoredBytes(e);
    if (stored == 0) continue;
    BYTE* at = DataSpace(stored);
    std::memcpy(at, e.data, stored);
    e.data = at;
  }
}

}  // namespace nvreg
