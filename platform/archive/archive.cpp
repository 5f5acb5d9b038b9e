// The ZIP archives on minizip (zlib's unzip library), with the device path turned into the host
// path of the device's file system. The system's minizip is built without decryption, so the
// entries protected with a password (the traditional PKWARE encryption of the data archives) are
// read raw through minizip, decrypted here and inflated with zlib; the entry's CRC-32 is checked
// when it is closed, so a wrong password or damaged data never passes as a good read.
#include "platform/archive/archive.h"

#include <minizip/unzip.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/files/files.h"

namespace {

constexpr int kEncryptionHeader = 12;
constexpr int kStored = 0;
constexpr int kDeflated = 8;

// The three keys of the traditional encryption.
struct CZipKeys {
  uint32_t k0 = 0x12345678u, k1 = 0x23456789u, k2 = 0x34567890u;

  static uint32_t Crc(uint32_t crc, unsigned char byte) {
    return static_cast<uint32_t>(crc32(crc ^ 0xFFFFFFFFu, &byte, 1) ^ 0xFFFFFFFFu);
  }
  void Update(unsigned char c) {
    k0 = Crc(k0, c);
    k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
    k2 = Crc(k2, static_cast<unsigned char>(k1 >> 24));
  }
  unsigned char Decrypt(unsigned char c) {
    const uint32_t t = (k2 | 2) & 0xFFFF;
    const unsigned char plain = static_cast<unsigned char>(c ^ ((t * (t ^ 1)) >> 8));
    Update(plain);
    return plain;
  }
};

}  // namespace

struct NvZipArchive {
  unzFile file;
  // The entry being read through the decryption, when it is one.
  bool decrypting = false;
  bool failed = false;
  int method = 0;
  CZipKeys keys;
  unsigned char check = 0;
  int headerLeft = 0;
  uint32_t expectedCrc = 0;
  uint32_t crc = 0;
  bool inflating = false;
  bool ended = false;
  z_stream stream = {};
  unsigned char raw[16384];
};

HZIPARCHIVE ZipArchiveOpen(LPCWSTR devicePath) {
  if (!devicePath) return nullptr;
  std::string host = nvfs::HostPath(devicePath, false);
  if (host.empty()) return nullptr;
  unzFile file = unzOpen(host.c_str());
  if (!file) return nullptr;
  NvZipArchive* archive = new (std::nothrow) NvZipArchive;
  if (!archive) {
    unzClose(file);
    return nullptr;
  }
  archive->file = file;
  return archive;
}

DWORD ZipArchiveEntryCount(HZIPARCHIVE archive) {
  unz_global_info info = {};
  if (!archive || unzGetGlobalInfo(archive->file, &info) != UNZ_OK) return 0;
  return static_cast<DWORD>(info.number_entry);
}

BOOL ZipArchiveEntryInfo(HZIPARCHIVE archive, char* name, DWORD nameSize, DWORD* size) {
  if (!archive) return FALSE;
  unz_file_info info = {};
  if (unzGetCurrentFileInfo(archive->file, &info, name, name ? nameSize : 0, nullptr, 0, nullptr,
                            0) != UNZ_OK)
    return FALSE;
  if (name && nameSize > 0) name[nameSize - 1] = 0;
  if (size) *size = static_cast<DWORD>(info.uncompressed_size);
  return TRUE;
}

BOOL ZipArchiveNextEntry(HZIPARCHIVE archive) {
  return archive && unzGoToNextFile(archive->file) == UNZ_OK;
}

BOOL ZipArchiveOpenEntry(HZIPARCHIVE archive, const char* password) {
  if (!archive) return FALSE;
  unz_file_info info = {};
  if (unzGetCurrentFileInfo(archive->file, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    return FALSE;
  archive->decrypting = password && (info.flag & 1);
  if (!archive->decrypting) return unzOpenCurrentFile(archive->file) == UNZ_OK;

  int method = 0, level = 0;
  if (unzOpenCurrentFile2(archive->file, &method, &level, 1) != UNZ_OK) return FALSE;
  if (method != kStored && method != kDeflated) {
    unzCloseCurrentFile(archive->file);
    return FALSE;
  }
  archive->method = method;
  archive->keys = CZipKeys();
  for (const char* p = password; *p; ++p) archive->keys.Update(static_cast<unsigned char>(*p));
  // The header's last byte repeats the CRC's high byte, or the time's with a data descriptor.
  archive->check = static_cast<unsigned char>((info.flag & 8) ? (info.dosDate >> 8) : (info.crc >> 24));
  archive->headerLeft = kEncryptionHeader;
  archive->expectedCrc = static_cast<uint32_t>(info.crc);
  archive->crc = 0;
  archive->failed = false;
  archive->ended = false;
  archive->stream = z_stream();
  archive->inflating = method == kDeflated && inflateInit2(&archive->stream, -MAX_WBITS) == Z_OK;
  if (method == kDeflated && !archive->inflating) {
    unzCloseCurrentFile(archive->file);
    return FALSE;
  }
  return TRUE;
}

namespace {

// Decrypted bytes of the entry's data, after its encryption header: the count, 0 at the end,
// below 0 on an error.
int ReadDecrypted(NvZipArchive* a, unsigned char* out, unsigned size) {
  int got = unzReadCurrentFile(a->file, out, size);
  if (got <= 0) return got;
  int n = 0;
  for (int i = 0; i < got; ++i) {
    unsigned char plain = a->keys.Decrypt(out[i]);
    if (a->headerLeft > 0) {
      if (--a->headerLeft == 0 && plain != a->check) return UNZ_BADZIPFILE;
      continue;
    }
    out[n++] = plain;
  }
  return n;
}

int ReadEntry(NvZipArchive* a, unsigned char* out, DWORD size) {
  if (a->method == kStored) {
    int n;
    do {
      n = ReadDecrypted(a, out, size);
    } while (n == 0 && a->headerLeft > 0 && unzeof(a->file) == 0);
    return n;
  }
  a->stream.next_out = out;
  a->stream.avail_out = size;
  while (a->stream.avail_out > 0 && !a->ended) {
    if (a->stream.avail_in == 0) {
      int n = ReadDecrypted(a, a->raw, sizeof a->raw);
      if (n < 0) return n;
      if (n == 0 && unzeof(a->file)) break;
      a->stream.next_in = a->raw;
      a->stream.avail_in = static_cast<uInt>(n);
      if (n == 0) continue;
    }
    int result = inflate(&a->stream, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      a->ended = true;
    } else if (result != Z_OK && result != Z_BUF_ERROR) {
      return UNZ_BADZIPFILE;
    }
  }
  return static_cast<int>(size - a->stream.avail_out);
}

}  // namespace

int ZipArchiveRead(HZIPARCHIVE archive, void* buffer, DWORD size) {
  if (!archive || !buffer) return -1;
  if (!archive->decrypting) return unzReadCurrentFile(archive->file, buffer, size);
  if (archive->failed) return UNZ_BADZIPFILE;
  unsigned char* out = static_cast<unsigned char*>(buffer);
  int n = ReadEntry(archive, out, size);
  if (n < 0) {
    archive->failed = true;
    return n;
  }
  archive->crc = static_cast<uint32_t>(crc32(archive->crc, out, static_cast<uInt>(n)));
  return n;
}

BOOL ZipArchiveCloseEntry(HZIPARCHIVE archive) {
  if (!archive) return FALSE;
  if (!archive->decrypting) return unzCloseCurrentFile(archive->file) == UNZ_OK;
  if (archive->inflating) inflateEnd(&archive->stream);
  archive->inflating = false;
  archive->decrypting = false;
  unzCloseCurrentFile(archive->file);
  return !archive->failed && archive->crc == archive->expectedCrc;
}

void ZipArchiveClose(HZIPARCHIVE archive) {
  if (!archive) return;
  if (archive->inflating) inflateEnd(&archive->stream);
  unzClose(archive->file);
  delete archive;
}
