// The values of one key as this process caches them: in creation order, their data packed into
// a few buffers however many values the key has, and found by folded name through a flat index,
// so that filling a key makes a handful of allocations however many values it has. Data whose
// every second byte is zero (text of the first 256 characters, as most stored values are) is kept
// at half its size: a program's first load caches most of the store, and the memory it touches
// is what that load costs.
#pragma once

#include <cstddef>
#include <cstdint>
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
  ValueTable& operator=(ValueTable&& o) noexcept;

  struct Entry {
    uint32_t nameOff, nameLen, foldOff;
    uint32_t foldLen : 30;
    uint32_t narrow : 1;  // data holds only the even bytes; the odd ones are zero
    // The fold is the name with its ASCII capitals made small, as it nearly always is, and is
    // not kept apart (foldOff is the name's).
    uint32_t foldLowersName : 1;
    const BYTE* data;
    uint32_t dataLen;  // the value's size as programs see it
    DWORD type;
  };

  [[nodiscard]] size_t size() const { return entries_.size(); }
  [[nodiscard]] const Entry& at(size_t i) const { return entries_[i]; }
  [[nodiscard]] std::u16string_view Name(const Entry& e) const {
    return {text_.data() + e.nameOff, e.nameLen};
  }
  // Writes the value's dataLen bytes to out.
  void CopyData(const Entry& e, BYTE* out) const;
  // What the table holds in memory, about.
  [[nodiscard]] size_t Bytes() const;

  // Index of the value, or -1.
  [[nodiscard]] long Find(std::u16string_view fold) const;
  // The fold must not be in the table yet.
  void Append(std::u16string_view name, std::u16string_view fold, DWORD type, const BYTE* data,
              size_t size);
  // A new type and data in place; the value keeps its name and place. i is an entry's index, and
  // data holds size bytes (here and in Append).
  void Replace(size_t i, DWORD type, const BYTE* data, size_t size);
  void Erase(size_t i);
  // Moves the table into allocations of the sizes it needs: growing one value at a time leaves
  // its arrays up to twice that and its data spread over several chunks, and a program's first
  // load keeps every key it read. Entries keep their order, names and data.
  void ShrinkToFit();

 private:
  // Open addressing over the entries: a slot holds an entry's index + 1, 0 when free. Kept at
  // most half full; its size is a power of two.
  void IndexInsert(uint32_t entry);
  [[nodiscard]] bool HasFold(const Entry& e, std::u16string_view fold) const;
  [[nodiscard]] size_t HashOf(const Entry& e) const;
  void RebuildIndex(size_t slots);
  void PutData(Entry* e, const BYTE* data, size_t size);
  [[nodiscard]] BYTE* DataSpace(size_t size);
  [[nodiscard]] BYTE* SmallDataSpace(size_t size);
  void Compact();
  // Entries' data moved into one chunk of exactly their size.
  void MoveDataIntoOneChunk(size_t stored);

  std::vector<Entry> entries_;
  std::u16string text_;  // names and folds
  std::vector<uint32_t> index_;
  std::vector<std::unique_ptr<BYTE[]>> chunks_;
  BYTE* fill_ = nullptr;  // the chunk small values go into
  size_t fillCapacity_ = 0;
  size_t fillUsed_ = 0;
  size_t dataBytes_ = 0;
  size_t garbage_ = 0;  // bytes in chunks that no entry uses any more
};

}  // namespace nvreg
