// Resource libraries: the language libraries (texts by number) and the graphics and icon
// libraries (bitmaps and PNG/TGA images by number) that the suite loads by file name.
//
// On the handheld these were code-free DLLs. Here they are data-only bundles in a format of our
// own, built by the nvbundle tool from files in data/. Loading a bundle never runs code: a
// file that is neither a well-formed bundle nor a shared library of code (a program, a damaged
// or truncated bundle) is refused with ERROR_BAD_EXE_FORMAT, and every size and offset in a
// bundle is checked before anything is read through it.
//
// The same call loads the few libraries of code the device's hosts drive (the home-screen item):
// an ELF shared library is mapped and its start-up code run. Such a library exports its entry
// points by ordinal only: ordinal N is the symbol "NvOrdinalN" (kOrdinalSymbolPrefix), which
// GetProcAddressW finds for MAKEINTRESOURCE(N); it holds no resources.
//
// Bundle file format, version 1 (all numbers little-endian):
//
//   offset  size  field
//   0       4     magic "NVRB"
//   4       2     version, 1
//   6       2     header size, 24
//   8       4     entry count n (at most 65536)
//   12      4     size of the whole file in bytes (a bundle is at most 64 MiB)
//   16      4     CRC-32 of the whole file, computed with these four bytes taken as zero
//   20      4     reserved, 0
//   24      16*n  entry table, sorted by (type, number) with no repeats; each entry is
//                   2  type: 2 bitmap, 4 menu (menu-bar definitions), 6 string, 10 binary
//                      data
//                   2  reserved, 0
//                   4  number, 0..65535
//                   4  offset of the item's bytes, a multiple of 4 at or after the table's end
//                   4  size of the item in bytes; offset + size lies inside the file
//   ...           the items' bytes
//
//   - a string item is the text in UTF-16LE followed by one zero unit: at least one character,
//     no zero inside (an empty text is not stored, as a missing one reads the same way);
//   - a bitmap item is a packed DIB, as a .bmp file holds it after its 14-byte file header;
//   - a menu item is a menu tree in the form platform/resource/bundle_format.h describes;
//   - a binary item (PNG or TGA image) is the file's bytes unchanged; readers tell the two
//     apart by the PNG signature.
//
// Bundles are found through the device's file system: the name given to LoadLibraryW is a device
// path such as "\program files\quelmor\nimbova\NV_ENU.dll". The suite always names libraries by
// their full path; a bare name without a folder (the handheld's search-path lookup) is looked
// for only in the device's "\windows" folder.
#pragma once

#include "platform/base/types.h"

struct HRSRC__;
typedef HRSRC__* HRSRC;
typedef HANDLE HGLOBAL;

#define MAKEINTRESOURCEW(i) ((LPWSTR)(ULONG_PTR)(WORD)(i))
#define MAKEINTRESOURCE MAKEINTRESOURCEW
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)

// Resource types (the handheld's numbers).
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_RCDATA MAKEINTRESOURCEW(10)

typedef INT_PTR (*FARPROC)();

// The symbol name of an export by ordinal, before its number.
inline constexpr char kOrdinalSymbolPrefix[] = "NvOrdinal";

// Loads the bundle (or code library) at the device path. Loading the same file again returns the same handle and
// counts one more use; FreeLibrary drops one use and unloads the bundle with the last one.
// Fails (null) with ERROR_MOD_NOT_FOUND when there is no such file and ERROR_BAD_EXE_FORMAT
// when the file is not a well-formed bundle.
HMODULE LoadLibraryW(LPCWSTR lpLibFileName);
// LoadLibraryW with flags. LOAD_LIBRARY_AS_DATAFILE loads a bundle only: a library of code is
// refused with ERROR_BAD_EXE_FORMAT and none of its code runs, for files that are only read for
// their texts and may come from anywhere.
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
// FALSE with ERROR_INVALID_HANDLE for a handle that is not a loaded bundle or code library.
BOOL FreeLibrary(HMODULE hLibModule);
// An entry point of a code library, by ordinal (MAKEINTRESOURCE) or by name. Null with
// ERROR_INVALID_HANDLE for a module that is no code library and ERROR_PROC_NOT_FOUND when it
// lacks the entry point.
FARPROC GetProcAddressW(HMODULE hModule, LPCWSTR lpProcName);

// Texts by number. With cchBufferMax 0, *(LPCWSTR*)lpBuffer receives a read-only pointer to the
// text inside the bundle (valid while it stays loaded) and the result is the text's length.
// Otherwise copies at most cchBufferMax - 1 characters, terminates the buffer and returns the
// number copied. 0 when the text is missing or the module is not a bundle (the program's own
// module holds no texts here), with ERROR_RESOURCE_NAME_NOT_FOUND; the buffer is then left
// empty.
int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);

// Binary items by number: RT_BITMAP, RT_MENU and RT_RCDATA (the names must be numbers, from
// MAKEINTRESOURCE). The type names "PNG" and "TARGA" (any case), by which the suite asks for its
// pictures, find the binary items that hold a PNG file or a TGA file. FindResourceW fails with
// ERROR_RESOURCE_TYPE_NOT_FOUND when the module holds no item of the type and
// ERROR_RESOURCE_NAME_NOT_FOUND when it lacks the number. The data stay valid while the bundle
// stays loaded; LockResource returns the pointer LoadResource gave.
HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);
LPVOID LockResource(HGLOBAL hResData);

// The suite calls these by their generic names.
#define LoadLibrary LoadLibraryW
#define GetProcAddress GetProcAddressW
#define LoadString LoadStringW
#define FindResource FindResourceW
