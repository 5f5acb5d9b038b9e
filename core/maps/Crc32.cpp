/*
 * Both checksums run one byte per character through a shared table, so characters differing only
 * in their high byte count alike.
 */
#include "core/maps/Crc32.h"

namespace {

struct CrcTable {
  CrcTable() {
    for (DWORD i = 0; i < 256; ++i) {
      DWORD c = i;
      // Entry 128 shifts down to 1 in seven rounds; the eighth makes it 0xEDB88320.
      for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entries[i] = c;
    }
  }
  DWORD entries[256];
};

// Filled before the program starts; only read afterwards.
const CrcTable g_crcTable;

}  // namespace

DWORD ComputeTextCRC(LPCWSTR text, int n) {
  if (!text) return 0;
  DWORD crc = 0xFFFFFFFFu;
  // Testing i first leaves text[n] unread; a zero or negative n yields 0.
  for (int i = 0; i < n && text[i]; ++i)
    crc = g_crcTable.entries[(crc ^ (BYTE)(text[i] & 0xFF)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

DWORD ComputeDataCRC(LPCWSTR data, DWORD n) {
  if (!data) return 0;
  DWORD crc = 0xFFFFFFFFu;
  for (DWORD i = 0; i < n; ++i)
    crc = g_crcTable.entries[(crc ^ (BYTE)(data[i] & 0xFF)) & 0xFF] ^ (crc >> 8);
  // With n 0 the two inversions cancel to 0, the same result as null data.
  return crc ^ 0xFFFFFFFFu;
}
