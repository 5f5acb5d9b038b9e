// minizip's reader over the device's files (see unzip.h): the archive is opened through the
// layer's CreateFileW, so device paths, case-insensitive names and the device root apply.
#include "platform/archive/unzip.h"

#include <minizip/unzip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/archive/zip_crypto.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/text/wtext.h"

namespace nvzip {
namespace {

std::atomic<ReadHook> g_ReadHook{nullptr};

// The entry being read of each open archive: its raw bytes are taken from minizip, decrypted
// here and inflated with zlib.
struct OpenEntry {
  bool withPassword = false;
  std::optional<CZipCrypto> crypto;
  bool headerChecked = false;
  uint8_t checkByte = 0;
  bool deflated = false;
  z_stream stream = {};
  bool streamReady = false;
  bool finished = false;
  // The checksum of what was handed out, checked against the entry's at close; a failed read
  // means the entry was not read whole, and nothing is checked.
  uint32_t expectedCrc = 0;
  uint32_t crc = 0;
  bool reachedEnd = false;
  bool failed = false;
  // What the archive says the entry holds, and what has come out so far: an entry that inflates
  // past its word is damaged (or a bomb), and its reading stops there.
  uint64_t declaredSize = 0;
  uint64_t produced = 0;
  std::vector<unsigned char> input;
  ~OpenEntry() {
    if (streamReady) inflateEnd(&stream);
  }
};

std::mutex g_EntriesLock;
std::map<unzFile, std::unique_ptr<OpenEntry>> g_Entries;

OpenEntry* EntryOf(unzFile file) {
  std::lock_guard<std::mutex> lock(g_EntriesLock);
  auto it = g_Entries.find(file);
  return it == g_Entries.end() ? nullptr : it->second.get();
}

void ForgetEntry(unzFile file) {
  std::unique_ptr<OpenEntry> entry;
  std::lock_guard<std::mutex> lock(g_EntriesLock);
  auto it = g_Entries.find(file);
  if (it == g_Entries.end()) return;
  entry = std::move(it->second);
  g_Entries.erase(it);
}

// minizip reads the archive's directory a few bytes at a time: the file is read through a
// buffer of its own so that each of those is not a system call. Reads at or past the end are
// answered from the size alone: a damaged directory entry can ask for tens of thousands of
// them (an extra field that claims to run far past the file), each of which would otherwise
// be a seek and a read.
struct BufferedFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::vector<unsigned char> buffer = std::vector<unsigned char>(16384);
  uint64_t bufferStart = 0;  // file position of buffer[0]
  size_t bufferLength = 0;
  uint64_t position = 0;
  uint64_t size = 0;  // the archive is opened without write sharing, so its size stays
};

voidpf ZCALLBACK OpenFile(voidpf, const char* name, int mode) {
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
  const std::u16string path = nvtext::FromUtf8(name ? name : "");
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  DWORD high = 0;
  const DWORD low = GetFileSize(handle, &high);
  auto* file = new BufferedFile;
  file->handle = handle;
  file->size = (static_cast<uint64_t>(high) << 32) | low;
  return file;
}

bool Refill(BufferedFile* file) {
  LONG high = static_cast<LONG>(file->position >> 32);
  if (SetFilePointer(file->handle, static_cast<LONG>(file->position & 0xFFFFFFFFu), &high,
                     FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
      GetLastError() != NO_ERROR)
    return false;
  DWORD read = 0;
  if (!ReadFile(file->handle, file->buffer.data(), static_cast<DWORD>(file->buffer.size()), &read,
                nullptr))
    return false;
  file->bufferStart = file->position;
  file->bufferLength = read;
  return true;
}

uLong ZCALLBACK ReadFileFunc(voidpf, voidpf stream, void* out, uLong size) {
  auto* file = static_cast<BufferedFile*>(stream);
  auto* bytes = static_cast<unsigned char*>(out);
  uLong done = 0;
  while (done < size && file->position < file->size) {
    if (file->position < file->bufferStart ||
        file->position >= file->bufferStart + file->bufferLength) {
      if (!Refill(file) || file->bufferLength == 0) break;
    }
    const size_t offset = static_cast<size_t>(file->position - file->bufferStart);
    size_t n = file->bufferLength - offset;
    if (n > size - done) n = size - done;
    memcpy(bytes + done, file->buffer.data() + offset, n);
    done += n;
    file->position += n;
  }
  return done;
}

uLong ZCALLBACK WriteFileFunc(voidpf, voidpf, const void*, uLong) { return 0; }

long ZCALLBACK TellFile(voidpf, voidpf stream) {
  return static_cast<long>(static_cast<BufferedFile*>(stream)->position);
}

long ZCALLBACK SeekFile(voidpf, voidpf stream, uLong offset, int origin) {
  auto* file = static_cast<BufferedFile*>(stream);
  int64_t base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = static_cast<int64_t>(file->position);
  if (origin == ZLIB_FILEFUNC_SEEK_END) base = static_cast<int64_t>(file->size);
  const int64_t target = base + static_cast<int64_t>(offset);
  if (target < 0) return -1;
  file->position = static_cast<uint64_t>(target);
  return 0;
}

int ZCALLBACK CloseFile(voidpf, voidpf stream) {
  auto* file = static_cast<BufferedFile*>(stream);
  const bool closed = CloseHandle(file->handle);
  delete file;
  return closed ? 0 : -1;
}

int ZCALLBACK TestError(voidpf, voidpf) { return 0; }

// Opens the current entry raw and prepares its decryption and inflation.
int OpenEntryOf(unzFile file, const char* password) {
  ForgetEntry(file);
  unz_file_info info = {};
  if (::unzGetCurrentFileInfo(file, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    return UNZ_PARAMERROR;
  const bool encrypted = (info.flag & 1u) != 0;
  // An encrypted entry cannot be read without its password.
  if (encrypted && !password) return UNZ_PARAMERROR;
  if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) return UNZ_BADZIPFILE;
  int method = 0, level = 0;
  const int opened = ::unzOpenCurrentFile2(file, &method, &level, 1);
  if (opened != UNZ_OK) return opened;
  auto entry = std::make_unique<OpenEntry>();
  entry->withPassword = password != nullptr;
  if (encrypted) {
    entry->crypto.emplace(password);
    // With a data descriptor the check byte is the high byte of the file time.
    entry->checkByte = (info.flag & 8u) ? static_cast<uint8_t>((info.dosDate >> 8) & 0xFF)
                                        : static_cast<uint8_t>(info.crc >> 24);
  } else {
    entry->headerChecked = true;
  }
  entry->expectedCrc = static_cast<uint32_t>(info.crc);
  entry->declaredSize = info.uncompressed_size;
  entry->deflated = info.compression_method == Z_DEFLATED;
  if (entry->deflated) {
    if (inflateInit2(&entry->stream, -MAX_WBITS) != Z_OK) {
      ::unzCloseCurrentFile(file);
      return UNZ_INTERNALERROR;
    }
    entry->streamReady = true;
  }
  std::lock_guard<std::mutex> lock(g_EntriesLock);
  g_Entries[file] = std::move(entry);
  return UNZ_OK;
}

// Raw bytes of the entry, decrypted; the encryption header is checked and dropped first.
int ReadPlain(unzFile file, OpenEntry* entry, unsigned char* buffer, unsigned size) {
  if (!entry->headerChecked) {
    unsigned char header[kCryptHeaderSize];
    if (::unzReadCurrentFile(file, header, sizeof(header)) != static_cast<int>(sizeof(header)))
      return UNZ_BADZIPFILE;
    uint8_t last = 0;
    for (unsigned char c : header) last = entry->crypto->Decrypt(c);
    if (last != entry->checkByte) return UNZ_BADPASSWORD;
    entry->headerChecked = true;
  }
  const int read = ::unzReadCurrentFile(file, buffer, size);
  if (read > 0 && entry->crypto)
    for (int i = 0; i < read; ++i) buffer[i] = entry->crypto->Decrypt(buffer[i]);
  return read;
}

int ReadInflated(unzFile file, OpenEntry* entry, unsigned char* buffer, unsigned size) {
  if (!entry->deflated) return ReadPlain(file, entry, buffer, size);
  if (entry->finished || size == 0) return 0;
  z_stream& z = entry->stream;
  z.next_out = buffer;
  z.avail_out = size;
  while (z.avail_out == size) {
    if (z.avail_in == 0) {
      entry->input.resize(16384);
      const int read =
          ReadPlain(file, entry, entry->input.data(), static_cast<unsigned>(entry->input.size()));
      if (read < 0) return read;
      z.next_in = entry->input.data();
      z.avail_in = static_cast<uInt>(read);
    }
    const bool noInput = z.avail_in == 0;
    const int result = inflate(&z, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      entry->finished = true;
      break;
    }
    if (result != Z_OK && !(result == Z_BUF_ERROR && !noInput)) return UNZ_BADZIPFILE;
    if (noInput) return UNZ_BADZIPFILE;  // the data ended before the stream did
  }
  return static_cast<int>(size - z.avail_out);
}

}  // namespace

unzFile unzOpen(LPCWSTR devicePath) {
  if (!devicePath) return nullptr;
  zlib_filefunc_def functions = {};
  functions.zopen_file = OpenFile;
  functions.zread_file = ReadFileFunc;
  functions.zwrite_file = WriteFileFunc;
  functions.ztell_file = TellFile;
  functions.zseek_file = SeekFile;
  functions.zclose_file = CloseFile;
  functions.zerror_file = TestError;
  const std::string path = nvtext::ToUtf8(devicePath);
  return ::unzOpen2(path.c_str(), &functions);
}

int unzClose(unzFile file) {
  if (EntryOf(file)) unzCloseCurrentFile(file);
  return ::unzClose(file);
}

int unzGetGlobalInfo(unzFile file, unsigned long* entries) {
  unz_global_info info = {};
  const int result = ::unzGetGlobalInfo(file, &info);
  if (entries) *entries = result == UNZ_OK ? info.number_entry : 0;
  return result;
}

int unzGoToFirstFile(unzFile file) { return ::unzGoToFirstFile(file); }
int unzGoToNextFile(unzFile file) { return ::unzGoToNextFile(file); }

int unzLocateFile(unzFile file, const char* name, int caseSensitivity) {
  return ::unzLocateFile(file, name, caseSensitivity);
}

int unzGetCurrentFileInfo(unzFile file, char* name, unsigned long nameSize,
                          unsigned long* uncompressedSize) {
  unz_file_info info = {};
  const int result = ::unzGetCurrentFileInfo(file, &info, name, nameSize, nullptr, 0, nullptr, 0);
  if (uncompressedSize) *uncompressedSize = result == UNZ_OK ? info.uncompressed_size : 0;
  return result;
}

int unzOpenCurrentFile(unzFile file) { return OpenEntryOf(file, nullptr); }

int unzOpenCurrentFilePassword(unzFile file, const char* password) {
  return OpenEntryOf(file, password ? password : "");
}

int unzReadCurrentFile(unzFile file, void* buffer, unsigned size) {
  OpenEntry* entry = EntryOf(file);
  if (!entry || !buffer) return UNZ_PARAMERROR;
  if (ReadHook hook = g_ReadHook.load()) {
    const int result = hook(file, buffer, size, entry->withPassword);
    if (result != kReadNormally) return result;
  }
  // One byte more than the entry may still hold is asked for, so that an overrun shows at once.
  const uint64_t room = entry->declaredSize - std::min(entry->produced, entry->declaredSize) + 1;
  if (size > room) size = static_cast<unsigned>(room);
  int read = ReadInflated(file, entry, static_cast<unsigned char*>(buffer), size);
  if (read > 0) {
    entry->produced += static_cast<uint64_t>(read);
    if (entry->produced > entry->declaredSize) read = UNZ_BADZIPFILE;
  }
  if (read < 0) {
    entry->failed = true;
  } else if (read == 0) {
    if (size > 0) entry->reachedEnd = true;
  } else {
    entry->crc = static_cast<uint32_t>(
        crc32(entry->crc, static_cast<const Bytef*>(buffer), static_cast<uInt>(read)));
  }
  return read;
}

int unzCloseCurrentFile(unzFile file) {
  const OpenEntry* entry = EntryOf(file);
  const bool damaged =
      entry && entry->reachedEnd && !entry->failed && entry->crc != entry->expectedCrc;
  ForgetEntry(file);
  const int closed = ::unzCloseCurrentFile(file);
  return damaged ? UNZ_CRCERROR : closed;
}

void SetReadHookForTesting(ReadHook hook) { g_ReadHook.store(hook); }

}  // namespace nvzip
