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
constexpr uint16_t kTypeMenu = 4;     // reserved for menu-bar definitions; not accepted yet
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
