// The ZIP reader the suite uses for its password-protected data archives (the place and station
// lists): minizip's unzip calls under their own names, in a namespace of the layer so that the
// suite never sees minizip's headers. Archives are opened by device path and read through the
// device's files.
#pragma once

#include "platform/base/types.h"

namespace nvzip {

using unzFile = void*;

// minizip's return values.
constexpr int UNZ_OK = 0;
constexpr int UNZ_END_OF_LIST_OF_FILE = -100;
constexpr int UNZ_ERRNO = -1;
constexpr int UNZ_PARAMERROR = -102;
constexpr int UNZ_BADZIPFILE = -103;
constexpr int UNZ_INTERNALERROR = -104;
constexpr int UNZ_CRCERROR = -105;
// A read of an encrypted entry whose password does not fit.
constexpr int UNZ_BADPASSWORD = -106;

// Case sensitivity of unzLocateFile: 1 compares as given, 2 without regard to case.
constexpr int UNZ_CASE_SENSITIVE = 1;
constexpr int UNZ_CASE_INSENSITIVE = 2;

// Entries are stored or deflated, and may be encrypted with the format's traditional password
// scheme. Null when the file is missing or is no ZIP archive.
unzFile unzOpen(LPCWSTR devicePath);
int unzClose(unzFile file);
// The number of entries.
int unzGetGlobalInfo(unzFile file, unsigned long* entries);
int unzGoToFirstFile(unzFile file);
int unzGoToNextFile(unzFile file);
int unzLocateFile(unzFile file, const char* name, int caseSensitivity);
// The current entry's name, cut to nameSize - 1 bytes and terminated, and its uncompressed size
// (so a caller can size one buffer for the whole entry); either may be null.
int unzGetCurrentFileInfo(unzFile file, char* name, unsigned long nameSize,
                          unsigned long* uncompressedSize = nullptr);
int unzOpenCurrentFile(unzFile file);
int unzOpenCurrentFilePassword(unzFile file, const char* password);
// Bytes read, 0 at the end of the entry, or a negative error (a wrong password shows here). An
// entry that gives more bytes than its uncompressed size says fails with UNZ_BADZIPFILE there,
// so a caller that checked the size before reading never reads more than that.
int unzReadCurrentFile(unzFile file, void* buffer, unsigned size);
// UNZ_CRCERROR when the entry was read to its end and its bytes do not match its checksum: a
// damaged archive, or a wrong password that happened to pass the one-byte header check.
int unzCloseCurrentFile(unzFile file);

// Tests replace the reader to reach its failure paths; null restores the real one. A hook that
// returns kReadNormally lets the real read go ahead.
constexpr int kReadNormally = 1 << 30;
using ReadHook = int (*)(unzFile file, void* buffer, unsigned size, bool withPassword);
void SetReadHookForTesting(ReadHook hook);

}  // namespace nvzip
