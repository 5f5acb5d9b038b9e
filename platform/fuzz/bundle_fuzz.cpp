// libFuzzer target over the resource bundle loader. Language and graphics bundles are files of
// the device that anyone can replace, so a damaged or hostile bundle must be refused, and one
// that is accepted must give only items inside the file. Every input gets its size field and
// checksum made right first: a fuzzer cannot guess a CRC, and without this it would never get
// past the header. An accepted input is then loaded through LoadLibraryW from a device file and
// every item is read the way the suite reads it (menus too).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/draw/gdi.h"
#include "platform/fuzz/fuzz_device.h"
#include "platform/menu/menu.h"
#include "platform/resource/bundle_format.h"
#include "platform/resource/resource.h"

namespace {

void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = (uint8_t)(x >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  nvfuzz::MakeFuzzDevice(argc, argv, "nv-bundle-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  if (bytes.size() >= nvres::kHeaderSize) {
    Put32(bytes, 12, (uint32_t)bytes.size());
    Put32(bytes, 16, 0);
    Put32(bytes, 16, nvres::Crc32(bytes.data(), bytes.size()));
  }
  std::vector<nvres::BundleEntry> entries;
  std::string why;
  if (!nvres::ParseBundle(bytes.data(), bytes.size(), &entries, &why)) return 0;
  for (const nvres::BundleEntry& e : entries) {
    if ((uint64_t)e.offset + e.size > bytes.size()) std::abort();
  }

  nvfuzz::WriteDeviceFile("fuzz.dll", bytes.data(), bytes.size());
  HMODULE module = LoadLibraryW(u"\\fuzz.dll");
  if (!module) std::abort();  // the checks it passed above are the loader's own
  for (const nvres::BundleEntry& e : entries) {
    LPCWSTR name = MAKEINTRESOURCEW(e.id);
    if (e.type == nvres::kTypeString) {
      WCHAR buffer[64];
      int copied = LoadStringW(module, e.id, buffer, 64);
      if (copied <= 0 || copied > 63 || buffer[copied] != 0) std::abort();
      LPCWSTR inside = nullptr;
      int length = LoadStringW(module, e.id, reinterpret_cast<LPWSTR>(&inside), 0);
      if (length <= 0 || !inside || (size_t)length * 2 + 2 != e.size) std::abort();
    } else {
      LPCWSTR type = e.type == nvres::kTypeBitmap ? RT_BITMAP
                     : e.type == nvres::kTypeMenu ? RT_MENU
                                                  : RT_RCDATA;
      HRSRC info = FindResourceW(module, name, type);
      if (!info) std::abort();
      if (SizeofResource(module, info) != e.size) std::abort();
      HGLOBAL global = LoadResource(module, info);
      if (e.size && !LockResource(global)) std::abort();
      FindResourceW(module, name, u"PNG");
      FindResourceW(module, name, u"TARGA");
      if (e.type == nvres::kTypeBitmap) {
        HBITMAP bitmap = LoadBitmapW(module, name);
        if (bitmap) DeleteObject(bitmap);
      }
      if (e.type == nvres::kTypeMenu) {
        // The loader checked the menu's words: reading them into a menu must not fail.
        HMENU menu = LoadMenuW(module, name);
        if (!menu) std::abort();
        DestroyMenu(menu);
      }
    }
  }
  if (!FreeLibrary(module)) std::abort();
  return 0;
}
