// The CRC-32 that keys the download statistics: the IEEE 802.3 checksum as zlib computes it
// (reflected polynomial 0xEDB88320, initial value 0xFFFFFFFF, final complement), taken over the
// low 8 bits of each character.
#pragma once

#include "platform/base/types.h"

// The CRC of the first n characters of the text (fewer when its terminator comes first); 0 for a
// missing text.
DWORD ComputeTextCRC(LPCWSTR text, int n);

// The CRC of n characters, terminators included (downloaded bytes, one per character).
DWORD ComputeDataCRC(LPCWSTR data, DWORD n);
