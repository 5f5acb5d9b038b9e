/*
 * Loads resource bundles into memory and serves strings and binary items straight from the loaded
 * bytes. LoadLibraryExW turns a device path into a host file, passes shared libraries of code on
 * to the code loader, and otherwise reads, checks and registers a Bundle in one table under
 * g_lock. The lookups turn a module handle into a shared reference to its Bundle and search the
 * sorted entry table. FindResourceW comes first and returns a handle that points into that table,
 * which LoadResource and SizeofResource then check and resolve. Pointers handed out lead into the
 * Bundle's own memory, so they end with the last FreeLibrary.
 */
#include "platform/resource/resource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/buffer_alloc.h"
#include "platform/files/files.h"
#include "platform/files/full_io.h"
#include "platform/resource/bundle_format.h"
#include "platform/resource/code_library.h"

// String items are handed out as pointers into the loaded file, so the file's UTF-16LE must be
// the host's own order.
static_assert(std::endian::native == std::endian::little, "bundles hold little-endian text");

namespace {

// The suite asks for its pictures by the type names "PNG" and "TARGA"; in a bundle both are
// binary items, told apart by their contents.
enum class ImageKind { kAny, kPng, kTarga, kUnknownName };

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Only name is folded to upper case, so ascii must be given in upper case. A shorter name
// mismatches at its terminating zero, so nothing is read beyond it.
bool SameNameIgnoringCase(LPCWSTR name, const char* ascii) {
  for (; *ascii; ++name, ++ascii) {
    WCHAR c = *name;
    if (c >= u'a' && c <= u'z') c = (WCHAR)(c - u'a' + u'A');
    if (c != (WCHAR)(unsigned char)*ascii) return false;
  }
  return *name == 0;
}

ImageKind NamedImageKind(LPCWSTR type) {
  if (SameNameIgnoringCase(type, "PNG")) return ImageKind::kPng;
  if (SameNameIgnoringCase(type, "TARGA")) return ImageKind::kTarga;
  return ImageKind::kUnknownName;
}

// One loaded file with its checked table. Resource handles and item pointers lead into entries and
// storage, so neither may be changed or reallocated once the bundle is registered.
struct Bundle {
  std::unique_ptr<uint64_t[]> storage;  // the whole file, 8-byte aligned
  size_t size = 0;
  std::vector<nvres::BundleEntry> entries;
  // Which file was read: the same device and inode can be another file by now (the file
  // rewritten, or removed and its inode given to a new one), told by its size and times.
  dev_t dev = 0;
  ino_t ino = 0;
  off_t fileSize = 0;
  timespec modified = {}, changed = {};
  // Starts at 1 for the load that created the bundle. Changed only under g_lock, and separate from
  // the shared_ptr count, which also covers calls in progress.
  int uses = 1;

  void NoteFile(const struct stat& st) {
    dev = st.st_dev;
    ino = st.st_ino;
    fileSize = st.st_size;
    modified = st.st_mtim;
    changed = st.st_ctim;
  }
  bool IsFile(const struct stat& st) const {
    return dev == st.st_dev && ino == st.st_ino && fileSize == st.st_size &&
           modified.tv_sec == st.st_mtim.tv_sec && modified.tv_nsec == st.st_mtim.tv_nsec &&
           changed.tv_sec == st.st_ctim.tv_sec && changed.tv_nsec == st.st_ctim.tv_nsec;
  }

  const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(storage.get()); }

  // A binary search, which relies on the table being sorted by type and then number. With entries
  // (2,5), (6,1), (6,9), a search for (6,4) stops at (6,9), whose number differs, and gives null.
  const nvres::BundleEntry* Find(uint16_t type, uint32_t id) const {
    auto it =
        std::lower_bound(entries.begin(), entries.end(), std::make_pair(type, id),
                         [](const nvres::BundleEntry& e, const std::pair<uint16_t, uint32_t>& k) {
                           return e.type != k.first ? e.type < k.first : e.id < k.second;
                         });
    if (it == entries.end() || it->type != type || it->id != id) return nullptr;
    return &*it;
  }
  bool HasType(uint16_t type, ImageKind kind = ImageKind::kAny) const {
    for (const auto& e : entries) {
      if (e.type == type && IsKind(e, kind)) return true;
    }
    return false;
  }
  // Binary items hold PNG or TGA files; a PNG is told by its signature.
  bool IsKind(const nvres::BundleEntry& e, ImageKind kind) const {
    if (kind == ImageKind::kAny) return true;
    // The size is compared first so that an item shorter than the signature is not read past its
    // end. Any item without the signature counts as a TGA; no TGA header is looked at.
    bool png = e.size >= sizeof kPngSignature &&
               memcmp(bytes() + e.offset, kPngSignature, sizeof kPngSignature) == 0;
    return png == (kind == ImageKind::kPng);
  }
  // Whether the resource handle names one of this bundle's entries.
  const nvres::BundleEntry* Entry(HRSRC h) const {
    // The handle is compared as a number and never followed before it is known to be good, so a
    // stale or foreign value gives null. With 16-byte entries, first + 32 is entry 2, while first
    // + 20 falls between entries and is refused.
    uintptr_t p = reinterpret_cast<uintptr_t>(h);
    uintptr_t first = reinterpret_cast<uintptr_t>(entries.data());
    if (entries.empty() || p < first || (p - first) % sizeof(nvres::BundleEntry) != 0 ||
        (p - first) / sizeof(nvres::BundleEntry) >= entries.size()) {
      return nullptr;
    }
    return &entries[(p - first) / sizeof(nvres::BundleEntry)];
  }
};

std::mutex g_lock;
// Loaded bundles by handle; the handle is the bundle object's address.
std::map<HMODULE, std::shared_ptr<Bundle>>& Loaded() {
  static std::map<HMODULE, std::shared_ptr<Bundle>> loaded;
  return loaded;
}

// The returned reference keeps the bundle's memory alive for the rest of the caller's work, even
// if another thread drops the last use meanwhile.
std::shared_ptr<Bundle> Lookup(HMODULE h) {
  std::lock_guard<std::mutex> g(g_lock);
  auto it = Loaded().find(h);
  return it == Loaded().end() ? nullptr : it->second;
}

}  // namespace

HMODULE LoadLibraryW(LPCWSTR lpLibFileName) { return LoadLibraryExW(lpLibFileName, nullptr, 0); }

HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
  if (hFile || (dwFlags & ~DWORD{LOAD_LIBRARY_AS_DATAFILE}) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!lpLibFileName || !*lpLibFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::u16string path(lpLibFileName);
  // The suite names libraries by full path; a bare name is looked for in "\windows" alone.
  if (path.find_first_of(u"\\/") == std::u16string::npos) path = u"\\windows\\" + path;
  std::string host = nvfs::HostPath(path.c_str(), false);
  if (host.empty()) {
    DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(errno == EACCES || errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  struct stat st;
  // The open descriptor is examined, not the path, so these facts belong to the very file that is
  // read below. A folder also opens read-only and is turned away here.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (nvres::IsSharedLibraryFile(fd)) {
    close(fd);
    // Refused before dlopen is reached, since dlopen would already run the library's start-up
    // code.
    if (dwFlags & LOAD_LIBRARY_AS_DATAFILE) {
      SetLastError(ERROR_BAD_EXE_FORMAT);
      return nullptr;
    }
    return nvres::LoadCodeLibrary(host);
  }
  {
    // The same file loaded again is the same library, with one more use.
    std::lock_guard<std::mutex> g(g_lock);
    for (auto& [h, b] : Loaded()) {
      if (b->IsFile(st)) {
        ++b->uses;
        close(fd);
        return h;
      }
    }
  }
  if (st.st_size < (off_t)nvres::kHeaderSize || (uint64_t)st.st_size > nvres::kMaxBundleSize) {
    close(fd);
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  auto b = std::make_shared<Bundle>();
  b->size = (size_t)st.st_size;
  // Rounds up to whole 8-byte words: a 30-byte file takes (30 + 7) / 8 = 4 words, or 32 bytes.
  b->storage = nvbase::NewBuffer<uint64_t>((b->size + 7) / 8);
  if (!b->storage) {
    close(fd);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  uint8_t* bytes = reinterpret_cast<uint8_t*>(b->storage.get());
  size_t got = 0;
  // Fewer bytes than fstat reported means the file shrank in between, and it is then refused like
  // a damaged one.
  bool read = nvfs::ReadAll(fd, bytes, b->size, &got) && got == b->size;
  close(fd);
  std::string why;
  if (!read || !nvres::ParseBundle(bytes, b->size, &b->entries, &why)) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  b->NoteFile(st);
  std::lock_guard<std::mutex> g(g_lock);
  // The file was read and checked without the lock, so the table has to be searched again. When
  // another thread has registered the same file, this copy is dropped and both callers share one
  // handle.
  for (auto& [h, other] : Loaded()) {
    if (other->IsFile(st)) {  // another thread was quicker
      ++other->uses;
      return h;
    }
  }
  // The address is taken before the move empties b. It stays valid and unique as long as the table
  // owns the object.
  HMODULE h = reinterpret_cast<HMODULE>(b.get());
  Loaded()[h] = std::move(b);
  return h;
}

BOOL FreeLibrary(HMODULE hLibModule) {
  if (nvres::FreeCodeLibrary(hLibModule)) return TRUE;
  // Declared ahead of the guard because locals are destroyed in reverse order: the mutex is
  // released first, then the bundle's memory.
  std::shared_ptr<Bundle> last;  // released outside the lock
  std::lock_guard<std::mutex> g(g_lock);
  auto it = Loaded().find(hLibModule);
  if (it == Loaded().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (--it->second->uses == 0) {
    last = std::move(it->second);
    Loaded().erase(it);
  }
  return TRUE;
}

int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
  if (!lpBuffer || cchBufferMax < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::shared_ptr<Bundle> b = Lookup(hInstance);
  const nvres::BundleEntry* e =
      (b && uID <= nvres::kMaxId) ? b->Find(nvres::kTypeString, uID) : nullptr;
  if (!e) {
    if (cchBufferMax > 0) lpBuffer[0] = 0;
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  const WCHAR* text = reinterpret_cast<const WCHAR*>(b->bytes() + e->offset);
  // The stored size includes the closing zero unit: a two-character text takes 6 bytes, and 6 / 2
  // - 1 = 2.
  int length = (int)(e->size / 2 - 1);
  if (cchBufferMax == 0) {
    // Here lpBuffer is really the address of a pointer variable; copying bytes avoids writing a
    // pointer through a WCHAR type.
    memcpy(lpBuffer, &text, sizeof text);
    return length;
  }
  // Leaves room for the terminator: a 10-character text with cchBufferMax 4 gives 3 characters and
  // a zero, and cchBufferMax 1 gives just the zero.
  int n = std::min(length, cchBufferMax - 1);
  memcpy(lpBuffer, text, (size_t)n * sizeof(WCHAR));
  lpBuffer[n] = 0;
  return n;
}

HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
  ImageKind kind = ImageKind::kAny;
  if (!IS_INTRESOURCE(lpType)) {
    kind = NamedImageKind(lpType);
    if (kind == ImageKind::kUnknownName) {
      SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
      return nullptr;
    }
  }
  std::shared_ptr<Bundle> b = Lookup(hModule);
  uint16_t type = kind == ImageKind::kAny ? (uint16_t)(ULONG_PTR)lpType : nvres::kTypeRcData;
  // The type is tested before the name so that a module without such items reports the type error
  // even when the number is missing too. An unknown module ends here as well.
  if (!b || !b->HasType(type, kind)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  if (!IS_INTRESOURCE(lpName)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  const nvres::BundleEntry* e = b->Find(type, (uint32_t)(ULONG_PTR)lpName);
  // PNG and TGA items share one type and one range of numbers, so the number may exist but hold
  // the other kind of picture.
  if (!e || !b->IsKind(*e, kind)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HRSRC>(const_cast<nvres::BundleEntry*>(e));
}

HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo) {
  std::shared_ptr<Bundle> b = Lookup(hModule);
  const nvres::BundleEntry* e = b ? b->Entry(hResInfo) : nullptr;
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // No copy is made: the pointer leads into the loaded file, so there is nothing to free, and
  // const is dropped only to fit the handle type.
  return const_cast<uint8_t*>(b->bytes() + e->offset);
}

DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo) {
  std::shared_ptr<Bundle> b = Lookup(hModule);
  const nvres::BundleEntry* e = b ? b->Entry(hResInfo) : nullptr;
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return e->size;
}

LPVOID LockResource(HGLOBAL hResData) { return hResData; }
