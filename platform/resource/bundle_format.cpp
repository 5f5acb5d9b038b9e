/*
 * Writes and reads a resource bundle: a header, a table of entries sorted by type and number, then
 * each item's bytes at an offset that is a multiple of four. WriteBundle and ParseBundle put every
 * item through the same CheckItem, so a malformed item is refused at either end. Menus are trees
 * stored as a run of 16-bit words, packed and unpacked by a matching pair of recursive walks.
 * Failures return false with a reason in an optional string, and the checksum covers the whole
 * bundle with its own field counted as zero.
 */
#include "platform/resource/bundle_format.h"

#include <algorithm>
#include <cstring>

namespace nvres {
namespace {

// Built from single bytes, so the value is little-endian on any machine and p needs no alignment.
uint16_t Get16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
// Overwrites bytes already in v, which must reach past at + 1; Add16 is the one that grows its
// vector.
void Put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
  v[at] = (uint8_t)x;
  v[at + 1] = (uint8_t)(x >> 8);
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = (uint8_t)(x >> (8 * i));
}

// A new type needs a case in CheckItem as well, or its items are still refused there.
bool KnownType(uint16_t type) {
  return type == kTypeBitmap || type == kTypeString || type == kTypeRcData || type == kTypeMenu;
}

// Returns false so that a check can report and leave in one statement; why may be null.
bool Fail(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

void Add16(std::vector<uint8_t>* v, uint16_t x) {
  v->push_back((uint8_t)x);
  v->push_back((uint8_t)(x >> 8));
}

// Writes one list: its length, then for each item kind, id, text length and text, with a popup's
// own list straight after its text. count runs across the whole tree, so many small popups cannot
// together pass the item limit. A failure leaves out partly written.
bool EncodeItems(const std::vector<MenuNode>& items, size_t depth, size_t* count,
                 std::vector<uint8_t>* out, std::string* why) {
  if (depth > kMaxMenuDepth) return Fail(why, "menu nests too deep");
  if (items.size() > kMaxMenuItems) return Fail(why, "menu has too many items");
  Add16(out, (uint16_t)items.size());
  for (const MenuNode& n : items) {
    if (++*count > kMaxMenuItems) return Fail(why, "menu has too many items");
    if (n.kind > MenuNode::kSeparator) return Fail(why, "unknown menu item kind");
    if (n.text.size() > kMaxMenuText) return Fail(why, "menu item text is too long");
    if (n.kind != MenuNode::kPopup && !n.children.empty()) {
      return Fail(why, "only a popup holds items");
    }
    // The id of a non-command and the text of a separator are dropped here, because the reader
    // refuses a menu that carries them.
    Add16(out, n.kind);
    Add16(out, n.kind == MenuNode::kCommand ? n.id : 0);
    Add16(out, (uint16_t)(n.kind == MenuNode::kSeparator ? 0 : n.text.size()));
    if (n.kind != MenuNode::kSeparator) {
      for (char16_t c : n.text) Add16(out, (uint16_t)c);
    }
    if (n.kind == MenuNode::kPopup && !EncodeItems(n.children, depth + 1, count, out, why)) {
      return false;
    }
  }
  return true;
}

// Reads what EncodeItems writes. One command with id 7 and the text "OK" takes six words, twelve
// bytes: the list length 1, the kind, 7, the text length 2, then the two characters.
struct MenuReader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  size_t count = 0;
  bool Word(uint16_t* x) {
    // at never passes size, so the subtraction cannot wrap.
    if (size - at < 2) return false;
    *x = Get16(data + at);
    at += 2;
    return true;
  }
  bool Items(std::vector<MenuNode>* items, size_t depth, std::string* why) {
    if (depth > kMaxMenuDepth) return Fail(why, "menu nests too deep");
    uint16_t n;
    if (!Word(&n)) return Fail(why, "menu item is truncated");
    for (uint16_t i = 0; i < n; ++i) {
      // Counted over all levels and before the item is read, so a false list length cannot grow
      // the tree past the limit.
      if (++count > kMaxMenuItems) return Fail(why, "menu has too many items");
      MenuNode node;
      uint16_t kind, id, length;
      if (!Word(&kind) || !Word(&id) || !Word(&length)) return Fail(why, "menu item is truncated");
      if (kind > MenuNode::kSeparator) return Fail(why, "unknown menu item kind");
      if (kind != MenuNode::kCommand && id != 0) return Fail(why, "only a command carries an id");
      if (length > kMaxMenuText || (kind == MenuNode::kSeparator && length != 0)) {
        return Fail(why, "menu item text has a bad length");
      }
      node.kind = kind;
      node.id = id;
      for (uint16_t k = 0; k < length; ++k) {
        uint16_t c;
        if (!Word(&c)) return Fail(why, "menu item is truncated");
        if (c == 0) return Fail(why, "menu item text holds a zero character");
        node.text.push_back((char16_t)c);
      }
      if (kind == MenuNode::kPopup && !Items(&node.children, depth + 1, why)) return false;
      items->push_back(std::move(node));
    }
    return true;
  }
};

}  // namespace

// Table-driven CRC-32, a byte per step. The inversions on entry and exit cancel between calls, so
// passing one call's result as crc to the next gives the sum of both pieces as one run;
// ParseBundle relies on this.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc) {
  static const auto table = [] {
    std::vector<uint32_t> t(256);
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

bool CheckItem(uint16_t type, const uint8_t* data, size_t size, std::string* why) {
  switch (type) {
    case kTypeString: {
      // At least one character and the terminator: "Hi" is six bytes, three units, of which the
      // loop below tests the first two. A terminator alone, two bytes, is refused.
      if (size < 4 || size % 2 != 0) return Fail(why, "string item has a bad size");
      size_t units = size / 2;
      if (Get16(data + size - 2) != 0) return Fail(why, "string item is not terminated");
      for (size_t i = 0; i + 1 < units; ++i) {
        if (Get16(data + 2 * i) == 0) return Fail(why, "string item holds a zero character");
      }
      return true;
    }
    case kTypeBitmap: {
      if (size < 12) return Fail(why, "bitmap item is too small");
      uint32_t header = Get32(data);
      // The first four bytes give the header's own length, which must lie inside the item; nothing
      // after that field is examined.
      if (header < 12 || header > size) return Fail(why, "bitmap item has a bad header size");
      return true;
    }
    case kTypeRcData:
      return true;
    case kTypeMenu: {
      std::vector<MenuNode> top;
      // Decoded in full just to prove it well formed; the tree is thrown away.
      return DecodeMenu(data, size, &top, why);
    }
    default:
      return Fail(why, "unknown item type " + std::to_string(type));
  }
}

bool EncodeMenu(const std::vector<MenuNode>& top, std::vector<uint8_t>* out, std::string* why) {
  out->clear();
  size_t count = 0;
  return EncodeItems(top, 1, &count, out, why);
}

// The menu must use up the data exactly. After a failure top may hold the items read before it.
bool DecodeMenu(const uint8_t* data, size_t size, std::vector<MenuNode>* top, std::string* why) {
  top->clear();
  if (!data) return Fail(why, "menu item is truncated");
  MenuReader r{data, size};
  if (!r.Items(top, 1, why)) return false;
  if (r.at != size) return Fail(why, "menu item has bytes after its end");
  return true;
}

// Takes the items in any order, as it sorts its own copy into the order ParseBundle demands.
// Everything is checked and laid out before out is touched, so a failure leaves out as it was.
bool WriteBundle(std::vector<BundleItem> items, std::vector<uint8_t>* out, std::string* error) {
  std::sort(items.begin(), items.end(), [](const BundleItem& a, const BundleItem& b) {
    return a.type != b.type ? a.type < b.type : a.id < b.id;
  });
  if (items.size() > kMaxEntries) return Fail(error, "too many items");
  for (size_t i = 0; i < items.size(); ++i) {
    const BundleItem& it = items[i];
    if (!KnownType(it.type)) return Fail(error, "unknown item type " + std::to_string(it.type));
    if (it.id > kMaxId) return Fail(error, "item number " + std::to_string(it.id) + " is above 65535");
    // Sorting has put equal type and number side by side, so comparing neighbours finds every
    // repeat.
    if (i > 0 && items[i - 1].type == it.type && items[i - 1].id == it.id) {
      return Fail(error, "two items of type " + std::to_string(it.type) + " with number " +
                             std::to_string(it.id));
    }
    std::string why;
    if (!CheckItem(it.type, it.data.data(), it.data.size(), &why)) {
      return Fail(error, "item " + std::to_string(it.id) + ": " + why);
    }
  }
  uint64_t total = kHeaderSize + (uint64_t)kEntrySize * items.size();
  std::vector<uint32_t> offsets;
  for (const BundleItem& it : items) {
    // Rounds up to a multiple of four: 70 becomes 72, and 72 stays. The bytes skipped are zero
    // from the assign below.
    total = (total + 3) & ~(uint64_t)3;
    offsets.push_back((uint32_t)total);
    total += it.data.size();
    if (total > kMaxBundleSize) return Fail(error, "bundle would exceed the size limit");
  }
  std::vector<uint8_t>& v = *out;
  v.assign((size_t)total, 0);
  memcpy(v.data(), kMagic, 4);
  Put16(v, 4, kVersion);
  Put16(v, 6, (uint16_t)kHeaderSize);
  Put32(v, 8, (uint32_t)items.size());
  Put32(v, 12, (uint32_t)total);
  for (size_t i = 0; i < items.size(); ++i) {
    size_t at = kHeaderSize + kEntrySize * i;
    Put16(v, at, items[i].type);
    Put32(v, at + 4, items[i].id);
    Put32(v, at + 8, offsets[i]);
    Put32(v, at + 12, (uint32_t)items[i].data.size());
    if (!items[i].data.empty()) memcpy(v.data() + offsets[i], items[i].data.data(), items[i].data.size());
  }
  // Must come last: the sum is taken over the finished bundle while its own field still holds the
  // zero from the assign.
  Put32(v, 16, Crc32(v.data(), v.size()));
  return true;
}

// Fills entries with offsets into data, copying no item bytes, so the caller needs data for as
// long as it reads items. On failure entries is left empty.
bool ParseBundle(const uint8_t* data, size_t size, std::vector<BundleEntry>* entries,
                 std::string* why) {
  entries->clear();
  if (!data || size < kHeaderSize) return Fail(why, "shorter than a bundle header");
  if (size > kMaxBundleSize) return Fail(why, "larger than a bundle may be");
  if (memcmp(data, kMagic, 4) != 0) return Fail(why, "not a resource bundle");
  if (Get16(data + 4) != kVersion) return Fail(why, "unsupported bundle version");
  if (Get16(data + 6) != kHeaderSize) return Fail(why, "bad header size");
  uint32_t count = Get32(data + 8);
  if (Get32(data + 12) != size) return Fail(why, "truncated or extended bundle");
  if (Get32(data + 20) != 0) return Fail(why, "reserved header field is set");
  uint32_t stored = Get32(data + 16);
  static const uint8_t zero[4] = {0, 0, 0, 0};
  // Repeats the writer's sum without changing data: the 16 bytes before the checksum field, four
  // zeros in its place, then the rest.
  uint32_t crc = Crc32(data, 16);
  crc = Crc32(zero, 4, crc);
  crc = Crc32(data + 20, size - 20, crc);
  if (crc != stored) return Fail(why, "checksum mismatch");
  if (count > kMaxEntries) return Fail(why, "too many entries");
  // Worked out in 64 bits and compared with size before the reserve and the loop, so a false count
  // neither allocates for nor reads entries that are not there.
  uint64_t tableEnd = kHeaderSize + (uint64_t)kEntrySize * count;
  if (tableEnd > size) return Fail(why, "entry table runs past the end");
  std::vector<BundleEntry> list;
  list.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = data + kHeaderSize + (size_t)kEntrySize * i;
    BundleEntry b;
    b.type = Get16(e);
    b.id = Get32(e + 4);
    b.offset = Get32(e + 8);
    b.size = Get32(e + 12);
    if (Get16(e + 2) != 0) return Fail(why, "reserved entry field is set");
    if (!KnownType(b.type)) return Fail(why, "unknown item type");
    if (b.id > kMaxId) return Fail(why, "item number out of range");
    if (b.offset < tableEnd || b.offset % 4 != 0) return Fail(why, "item offset out of range");
    // The sum needs 64 bits: offset 0xFFFFFFFC with size 8 would wrap to 4 in 32 bits and pass.
    if ((uint64_t)b.offset + b.size > size) return Fail(why, "item runs past the end");
    if (!list.empty()) {
      const BundleEntry& p = list.back();
      // Strictly rising order rules out repeats too, with one comparison per entry.
      if (p.type > b.type || (p.type == b.type && p.id >= b.id)) {
        return Fail(why, "entries out of order or repeated");
      }
    }
    if (!CheckItem(b.type, data + b.offset, b.size, why)) return false;
    list.push_back(b);
  }
  // Handed over once every entry has passed, so the caller never sees a partial list.
  entries->swap(list);
  return true;
}

}  // namespace nvres
