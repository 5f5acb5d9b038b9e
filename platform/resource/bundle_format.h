// The resource bundle file format (described in platform/resource/resource.h): writing, as the
// nvbundle build tool does, and checking, as LoadLibraryW does before it trusts a file. Internal
// to the layer and the build tools; the suite never includes this header. Standard C++ only, so
// the build tool can compile it without the rest of the layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nvres {

// Item types; the numbers are the handheld's resource type numbers.
constexpr uint16_t kTypeBitmap = 2;   // a packed DIB: BITMAPINFOHEADER, colour table, bits
constexpr uint16_t kTypeMenu = 4;     // a menu (menu-bar definitions), see MenuNode
constexpr uint16_t kTypeString = 6;   // UTF-16LE text followed by one zero unit
constexpr uint16_t kTypeRcData = 10;  // raw bytes (PNG or TGA files, unchanged)

constexpr char kMagic[4] = {'N', 'V', 'R', 'B'};
constexpr uint16_t kVersion = 1;
constexpr uint32_t kHeaderSize = 24;
constexpr uint32_t kEntrySize = 16;
constexpr uint32_t kMaxEntries = 65536;
// A bundle larger than this is refused before it is read.
constexpr uint64_t kMaxBundleSize = 64ull << 20;
constexpr uint32_t kMaxId = 0xFFFF;

struct BundleItem {
  uint16_t type = 0;
  uint32_t id = 0;
  std::vector<uint8_t> data;
};

struct BundleEntry {
  uint16_t type = 0;
  uint32_t id = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
};

// The menu that a menu item (type 4) holds. The item's bytes, all 16-bit little-endian words:
//   count of top-level items, then each item as
//     kind (0 command, 1 popup, 2 separator), command id (0 for popups and separators),
//     number of child items (popups only, else 0), text length n, n UTF-16 units of text
//     (no terminator; 0 for a separator), then its children the same way.
// A popup may be empty (a program fills it when it opens); texts are at most kMaxMenuText
// units, nesting at most kMaxMenuDepth levels and a menu at most kMaxMenuItems items, so a
// damaged item cannot make a reader recurse or allocate without bound.
struct MenuNode {
  enum Kind : uint16_t { kCommand = 0, kPopup = 1, kSeparator = 2 };
  uint16_t kind = kCommand;
  uint16_t id = 0;
  std::u16string text;
  std::vector<MenuNode> children;
};
constexpr size_t kMaxMenuDepth = 8;
constexpr size_t kMaxMenuItems = 4096;
constexpr size_t kMaxMenuText = 1024;

// The item bytes of a menu; false (with a reason) when the menu breaks a limit above.
bool EncodeMenu(const std::vector<MenuNode>& top, std::vector<uint8_t>* out, std::string* why);
// Reads a menu item back; false (with a reason) for anything malformed, never reading outside
// [data, data + size).
bool DecodeMenu(const uint8_t* data, size_t size, std::vector<MenuNode>* top, std::string* why);

// CRC-32 (the common reflected 0xEDB88320 polynomial), continued from crc.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);

// Builds a bundle file image from the items. Items may come in any order; two items of one type
// and number, an unknown type or an item that does not pass the type's check are errors.
bool WriteBundle(std::vector<BundleItem> items, std::vector<uint8_t>* out, std::string* error);

// Checks a whole file image and returns its table; false (with a reason) for anything that is
// not a well-formed bundle. Never reads outside [data, data + size).
bool ParseBundle(const uint8_t* data, size_t size, std::vector<BundleEntry>* entries,
                 std::string* why);

// The check a single item must pass, shared by the writer and the reader.
bool CheckItem(uint16_t type, const uint8_t* data, size_t size, std::string* why);

}  // namespace nvres
