/*
 * Builds resource bundles by running the nvbundle tool, puts them into a device file tree kept
 * below a host folder, and reads them back through the Win32-style calls for modules, strings,
 * resources and menus. The helpers at the top carry this path: device paths are turned into host
 * paths, files are read and written as raw bytes, and texts or pictures are fetched by number.
 * Around this round trip stand tests of damaged bundles, of the tool's messages for bad lists, and
 * of use counts. The last tests load a library of code, whose start and end show up in environment
 * variables. A handle from LoadLibraryW takes one use, and a matching FreeLibrary gives it back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/buffer_alloc.h"
#include "platform/device/device.h"
#include "platform/kernel/process.h"
#include "platform/menu/menu.h"
#include "platform/resource/bundle_format.h"
#include "platform/resource/resource.h"
#include "platform/testing/testing.h"

namespace fs = std::filesystem;

namespace {

// Device paths are written with backslashes from the root and carry no drive letter; HostOf sets
// the host's root folder before them.
const char16_t kInstall[] = u"\\program files\\quelmor\\nimbova";
const char16_t kTestBundle[] = u"\\program files\\quelmor\\nimbova\\NV_TST.dll";

std::string Fixture(const std::string& name) {
  return std::string(NV_TEST_DATA_DIR) + "/fixtures/" + name;
}

// Maps \windows\a.dll to the device root followed by /windows/a.dll. Characters are narrowed with
// a plain cast and their case is kept, so the path must be ASCII and spelled as the host file is
// to be named.
std::string HostOf(const std::u16string& device) {
  std::string p = nvdev::FsRoot();
  for (char16_t c : device) p += c == u'\\' ? '/' : (char)c;
  return p;
}

// The result goes into a shell command, so a folder with blanks stays one argument. The text
// itself must hold no single quote, which would end the quoting early.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Runs the built nvbundle tool; returns its exit status, with its messages in *out.
int NvBundle(const std::string& args, std::string* out = nullptr) {
  std::string tool = std::string(NV_BUILD_DIR) + "/bin/nvbundle";
  // Error output is joined to standard output, so that *out also holds the messages the tests
  // search for.
  return nvtest::RunCommand(Quote(tool) + " " + args + " 2>&1", out);
}

// Binary mode and a copy of the whole stream buffer keep zero bytes and line ends as they are. A
// file that cannot be opened gives an empty string.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Makes the parent folders first. An existing file is truncated and filled again rather than
// replaced, so it keeps its inode; AFileRewrittenWhileLoadedIsLoadedAnew depends on that.
void WriteBytes(const std::string& path, const std::string& data) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), (std::streamsize)data.size());
}

// Builds the fixture bundle into the device's installation folder.
void BuildFixtureBundle(const std::u16string& device = kTestBundle) {
  // A fatal assertion leaves just this helper, not the test that called it. After a failed build
  // the caller runs on into its own check of the handle or the file.
  std::string out;
  ASSERT_EQ(
      NvBundle("--output " + Quote(HostOf(device)) + " --strings " + Quote(Fixture("strings.txt")) +
                   " --images " + Quote(Fixture("images.txt")),
               &out),
      0)
      << out;
}

// The buffer takes 511 characters and the terminator, so a longer text would come back cut. A
// result of 0 becomes an empty string, which makes a missing text fail a comparison with a real
// one.
std::u16string Load(HMODULE h, UINT id) {
  WCHAR buf[512];
  int n = LoadStringW(h, id, buf, 512);
  return std::u16string(buf, n > 0 ? (size_t)n : 0);
}

// Goes the whole way from finding to loading, locking and sizing. Failures come back as marker
// texts, so a comparison with the expected bytes fails with a readable message. The length is
// taken from SizeofResource, because pictures may contain zero bytes.
std::string ResourceBytes(HMODULE h, UINT id, LPCWSTR type) {
  HRSRC r = FindResourceW(h, MAKEINTRESOURCEW(id), type);
  if (!r) return "<missing>";
  HGLOBAL g = LoadResource(h, r);
  const char* p = static_cast<const char*>(LockResource(g));
  DWORD size = SizeofResource(h, r);
  return p ? std::string(p, size) : "<no data>";
}

}  // namespace

TEST(ResourceBundle, BuiltBundleRoundTrips) {
  BuildFixtureBundle();
  HMODULE h = LoadLibraryW(kTestBundle);
  ASSERT_NE(h, nullptr) << GetLastError();

  EXPECT_EQ(Load(h, 1), u"One");
  EXPECT_EQ(Load(h, 7), u"Line one\nLine two\tTabbed \\ backslash");
  // The last symbol lies beyond U+FFFF and takes two UTF-16 units, D83C and DF26, so this text is
  // 19 units long though it shows 18 characters.
  EXPECT_EQ(Load(h, 42), u"Grüße aus Köln € \U0001F326");
  EXPECT_EQ(Load(h, 30591),
            u"Nimbova component missing.\nInstallation Error\nPlease re-install Nimbova");
  // 65535 is the highest number a bundle can hold; the tool refuses 65536 in a list.
  EXPECT_EQ(Load(h, 65535), u"Last");

  // Images: a bitmap keeps its DIB (the file without its 14-byte header), PNG and TGA files are
  // stored whole; one number may carry a bitmap and an image at once.
  std::string bmp = ReadBytes(Fixture("red.bmp"));
  std::string png = ReadBytes(Fixture("dot.png"));
  std::string tga = ReadBytes(Fixture("box.tga"));
  EXPECT_EQ(ResourceBytes(h, 108, RT_BITMAP), bmp.substr(14));
  EXPECT_EQ(ResourceBytes(h, 108, RT_RCDATA), png);
  EXPECT_EQ(ResourceBytes(h, 133, RT_RCDATA), png);
  EXPECT_EQ(ResourceBytes(h, 134, RT_RCDATA), tga);

  // The last error is cleared first, so a code left over from an earlier call cannot pass for the
  // one expected here.
  SetLastError(0);
  // The bundle does have a bitmap, number 108, so the type is known and it is the number 133 that
  // is missing under it.
  EXPECT_EQ(FindResourceW(h, MAKEINTRESOURCEW(133), RT_BITMAP), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);
  // This bundle was built without a menu list, so the type itself is missing and the error differs
  // from the one above.
  EXPECT_EQ(FindResourceW(h, MAKEINTRESOURCEW(1), RT_MENU), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_TYPE_NOT_FOUND);
  // Items are numbered, so a name given as text matches none of them, although binary items exist.
  EXPECT_EQ(FindResourceW(h, u"NAMED", RT_RCDATA), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);

  // A resource handle of one bundle means nothing to another module.
  HRSRC r = FindResourceW(h, MAKEINTRESOURCEW(133), RT_RCDATA);
  ASSERT_NE(r, nullptr);
  // A real address that no load ever returned: it can be passed as a handle and must be told apart
  // from the known ones by looking it up.
  static int notAModule;
  EXPECT_EQ(LoadResource(reinterpret_cast<HMODULE>(&notAModule), r), nullptr);
  EXPECT_EQ(SizeofResource(reinterpret_cast<HMODULE>(&notAModule), r), 0u);
  // The reverse case: the module is good, but the resource handle is none of its items.
  EXPECT_EQ(LoadResource(h, reinterpret_cast<HRSRC>(&notAModule)), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);

  EXPECT_TRUE(FreeLibrary(h));
}

// A bundle is read whole; one whose size cannot be had is refused with ERROR_NOT_ENOUGH_MEMORY,
// and loads once memory is there again.
TEST(ResourceBundle, ABundleThatCannotBeHeldIsRefused) {
  BuildFixtureBundle();
  // The fault stays on until it is switched off again. The checks in between are EXPECT and not
  // ASSERT, so that a failure still reaches the line that clears it and later loads are not
  // spoiled.
  nvbase::SetBufferAllocationFault(true);
  EXPECT_EQ(LoadLibraryW(kTestBundle), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_ENOUGH_MEMORY);
  nvbase::SetBufferAllocationFault(false);
  HMODULE h = LoadLibraryW(kTestBundle);
  ASSERT_NE(h, nullptr) << GetLastError();
  EXPECT_EQ(Load(h, 1), u"One");
  FreeLibrary(h);
}

// Checks how the cch argument governs LoadStringW: 0 asks for a pointer into the bundle, any
// larger value is the buffer's size including the terminator. For "One", a cch of 3 therefore
// stores "On" and a zero and returns 2.
TEST(ResourceBundle, LoadStringSizing) {
  BuildFixtureBundle();
  HMODULE h = LoadLibraryW(kTestBundle);
  ASSERT_NE(h, nullptr);

  // cch 0: a read-only pointer into the bundle and the text's length.
  const WCHAR* direct = nullptr;
  // With cch 0 the buffer argument is really the address of a pointer, hence the cast. The result
  // 36 counts the characters without a terminator: 8 + 1 + 8 + 1 + 18.
  EXPECT_EQ(LoadStringW(h, 7, reinterpret_cast<LPWSTR>(&direct), 0), 36);
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(std::u16string(direct, 36), u"Line one\nLine two\tTabbed \\ backslash");

  struct Case {
    int cch;
    int result;
    std::u16string text;
  } cases[] = {{1, 0, u""}, {2, 1, u"O"}, {3, 2, u"On"}, {4, 3, u"One"}, {100, 3, u"One"}};
  for (const Case& c : cases) {
    WCHAR buf[8];
    // The filler makes stray writes visible. Even at cch 100 the text "One" needs just four units,
    // so the eight of the buffer suffice and buf[4] must still be '#'.
    for (WCHAR& w : buf) w = u'#';
    EXPECT_EQ(LoadStringW(h, 1, buf, c.cch), c.result) << c.cch;
    EXPECT_EQ(std::u16string(buf), c.text) << c.cch;
    EXPECT_EQ(buf[c.result + 1], u'#') << "nothing is written past the terminator";
  }

  // A missing text: 0, the buffer left empty.
  WCHAR buf[8] = u"junk";
  SetLastError(0);
  EXPECT_EQ(LoadStringW(h, 2, buf, 8), 0);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);
  // 70000 does not fit into 16 bits; cut down to them it would be 4464, a different text's number.
  // It has to count as missing instead.
  EXPECT_EQ(LoadStringW(h, 70000, buf, 8), 0);
  // A null buffer is an error of its own when cch is not 0, since there is nowhere to put even the
  // terminator.
  EXPECT_EQ(LoadStringW(h, 1, nullptr, 8), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  FreeLibrary(h);
}

// Null, the program's own handle and an arbitrary address all behave as modules without resources.
// Asking for a text reports a missing name, asking for a bitmap reports a missing type, and
// FreeLibrary refuses all three as handles it does not count.
TEST(ResourceBundle, ModulesThatAreNotBundlesHoldNoTexts) {
  static int programModule;
  struct {
    HINSTANCE module;
  } cases[] = {
      {nullptr}, {GetModuleHandleW(nullptr)}, {reinterpret_cast<HINSTANCE>(&programModule)}};
  for (auto& c : cases) {
    WCHAR buf[16] = u"junk";
    SetLastError(0);
    EXPECT_EQ(LoadStringW(c.module, 30590, buf, 16), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(FindResourceW(c.module, MAKEINTRESOURCEW(108), RT_BITMAP), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_TYPE_NOT_FOUND);
    EXPECT_FALSE(FreeLibrary(c.module));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  }
}

// Two spellings of one path give the same handle, since paths are compared without regard to case,
// and each load adds a use. The library goes away with the second FreeLibrary.
TEST(ResourceBundle, LoadingTwiceCountsUses) {
  BuildFixtureBundle();
  HMODULE a = LoadLibraryW(kTestBundle);
  // The same file by another spelling of its path.
  HMODULE b = LoadLibraryW(u"\\PROGRAM FILES\\Quelmor\\Nimbova\\nv_tst.DLL");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_EQ(Load(a, 1), u"One") << "still loaded after the first FreeLibrary";
  EXPECT_TRUE(FreeLibrary(b));
  WCHAR buf[8];
  // The handle is stale from here on. Reading a text through it acts as on a module without texts,
  // while FreeLibrary calls the handle invalid.
  EXPECT_EQ(LoadStringW(a, 1, buf, 8), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_FALSE(FreeLibrary(a));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
}

// A library file written anew while a program holds it (the same inode, other contents) is
// another library: loading it again reads the new file, and the holder keeps the old one.
TEST(ResourceBundle, AFileRewrittenWhileLoadedIsLoadedAnew) {
  BuildFixtureBundle();
  HMODULE old = LoadLibraryW(kTestBundle);
  ASSERT_NE(old, nullptr);
  const std::u16string other = u"\\program files\\quelmor\\nimbova\\other.dll";
  const std::string texts = HostOf(u"\\program files\\quelmor\\nimbova\\other.txt");
  // The same number 1 with another text, so that Load(..., 1) tells which of the two files a
  // handle was read from.
  WriteBytes(texts, "1\tAnother one\n");
  std::string out;
  ASSERT_EQ(NvBundle("--output " + Quote(HostOf(other)) + " --strings " + Quote(texts), &out), 0) << out;
  struct stat before = {}, after = {};
  ASSERT_EQ(stat(HostOf(kTestBundle).c_str(), &before), 0);
  WriteBytes(HostOf(kTestBundle), ReadBytes(HostOf(other)));  // in place: the same inode
  ASSERT_EQ(stat(HostOf(kTestBundle).c_str(), &after), 0);
  // Makes sure the case is the intended one: path and inode are both unchanged, so neither of them
  // can tell the loader that the library differs.
  ASSERT_EQ(before.st_ino, after.st_ino);

  HMODULE renewed = LoadLibraryW(kTestBundle);
  ASSERT_NE(renewed, nullptr);
  // Both libraries are held at the same time under separate handles, and each needs its own
  // FreeLibrary. The old one still answers "One" although its bytes are no longer on disk.
  EXPECT_NE(renewed, old);
  EXPECT_EQ(Load(renewed, 1), u"Another one");
  EXPECT_EQ(Load(old, 1), u"One");
  EXPECT_TRUE(FreeLibrary(renewed));
  EXPECT_TRUE(FreeLibrary(old));
}

// Separates two kinds of refusal: a path that leads to no file, or into no folder, gives
// ERROR_MOD_NOT_FOUND, while a file that is there but has another form gives ERROR_BAD_EXE_FORMAT.
TEST(ResourceBundle, FilesThatAreNotBundlesAreRefused) {
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"\\program files\\quelmor\\nimbova\\NV_XXX.dll"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(LoadLibraryW(u"\\no such folder\\NV_XXX.dll"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND);

  // A program of the device (an ELF file) is never run or mapped: it is not a bundle.
  std::u16string program = nvtest::InstallSelf(u"\\program files\\quelmor\\nimbova\\nimbova.dll");
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(LoadLibraryW(program.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_BAD_EXE_FORMAT);

  struct {
    const char* name;
    // The sizes run from nothing at all to a few bytes. The four bytes of the last case cannot
    // hold a header, whose fields reach at least to byte 23, so the length has to be checked
    // before the fields are read.
    std::string bytes;
  } cases[] = {{"empty.dll", ""}, {"text.dll", "30590\tNimbova Error\n"}, {"magic.dll", "NVRB"}};
  for (auto& c : cases) {
    WriteBytes(HostOf(kInstall) + "/" + c.name, c.bytes);
    // Widens the name character by character, which is right for ASCII names such as these.
    std::u16string device =
        std::u16string(kInstall) + u"\\" + std::u16string(c.name, c.name + strlen(c.name));
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(device.c_str()), nullptr) << c.name;
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_BAD_EXE_FORMAT) << c.name;
  }
  EXPECT_EQ(LoadLibraryW(kInstall), nullptr) << "a folder";
  EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

TEST(ResourceBundle, BareNameLooksOnlyInTheWindowsFolder) {
  BuildFixtureBundle();
  EXPECT_EQ(LoadLibraryW(u"NV_TST.dll"), nullptr) << "the installation folder is not searched";
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND);
  BuildFixtureBundle(u"\\windows\\NV_TST.dll");
  HMODULE h = LoadLibraryW(u"nv_tst.dll");
  ASSERT_NE(h, nullptr);
  // This load inside the comparison takes a second use of the same library, which is why
  // FreeLibrary is called twice below.
  EXPECT_EQ(h, LoadLibraryW(u"\\Windows\\NV_TST.dll"));
  EXPECT_EQ(Load(h, 1), u"One");
  FreeLibrary(h);
  FreeLibrary(h);
}

TEST(ResourceBundle, TruncatedOrAlteredBundlesAreRefused) {
  BuildFixtureBundle();
  std::string good = ReadBytes(HostOf(kTestBundle));
  // Guards the fixed lengths and positions used further down, the highest of which is 40, and
  // keeps the loops from passing on a nearly empty bundle.
  ASSERT_GT(good.size(), 100u);
  // Every prefix and every changed byte, checked in memory (each copy exactly as long as the
  // damaged file would be, so a read past its end would be a read past the allocation).
  auto parses = [](const std::string& bytes) {
    // For length 0 the vector's data pointer may be null, so ParseBundle has to look at the size
    // before it reads.
    std::vector<uint8_t> copy(bytes.begin(), bytes.end());
    std::vector<nvres::BundleEntry> entries;
    std::string why;
    return nvres::ParseBundle(copy.data(), copy.size(), &entries, &why);
  };
  for (size_t len = 0; len < good.size(); ++len) {
    EXPECT_FALSE(parses(good.substr(0, len))) << "truncated to " << len;
  }
  for (size_t i = 0; i < good.size(); ++i) {
    std::string bad = good;
    // Exclusive-or with a value that is not zero changes any byte: 0x00 becomes 0x5A and 0x5A
    // becomes 0x00.
    bad[i] = (char)(bad[i] ^ 0x5A);
    EXPECT_FALSE(parses(bad)) << "byte " << i << " changed";
  }
  // The undamaged bytes must pass the same function, or the refusals above would prove nothing.
  EXPECT_TRUE(parses(good));

  // And a few of them as files, through LoadLibraryW.
  std::string path = HostOf(u"\\program files\\quelmor\\nimbova\\NV_BAD.dll");
  const char16_t* device = u"\\program files\\quelmor\\nimbova\\NV_BAD.dll";
  // Counts as refused only when no handle comes back and the error is the one for a bad format. A
  // library that loads after all is freed, so that it does not stay in use while the next damaged
  // file is written over it.
  auto refused = [&](const std::string& bytes) {
    WriteBytes(path, bytes);
    SetLastError(0);
    HMODULE h = LoadLibraryW(device);
    if (h) FreeLibrary(h);
    return h == nullptr && GetLastError() == (DWORD)ERROR_BAD_EXE_FORMAT;
  };
  for (size_t len : {(size_t)10, (size_t)24, (size_t)40, good.size() / 2, good.size() - 1}) {
    EXPECT_TRUE(refused(good.substr(0, len))) << "truncated to " << len;
  }
  // The length must match exactly: a bundle with one more zero byte is refused just like one that
  // is cut short.
  EXPECT_TRUE(refused(good + std::string(1, '\0'))) << "extended by a byte";
  for (size_t i : {(size_t)0, (size_t)9, (size_t)30, good.size() - 3}) {
    std::string bad = good;
    bad[i] = (char)(bad[i] ^ 0x5A);
    EXPECT_TRUE(refused(bad)) << "byte " << i << " changed";
  }
  EXPECT_FALSE(refused(good)) << "the original still loads";
}

// Damage that the checksum cannot catch: the bundle is re-sealed with a fresh checksum after the
// change, so only the checks of sizes, offsets and order stand between it and the loader.
TEST(ResourceBundle, ResealedBrokenBundlesAreRefused) {
  BuildFixtureBundle();
  const std::string good = ReadBytes(HostOf(kTestBundle));
  // Writes the lowest byte first whatever the host's byte order: 0x00010000 becomes 00 00 01 00.
  auto put32 = [](std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (char)(v >> (8 * i));
  };
  auto put16 = [](std::string& b, size_t at, uint16_t v) {
    b[at] = (char)v;
    b[at + 1] = (char)(v >> 8);
  };
  auto get32 = [](const std::string& b, size_t at) {
    uint32_t v = 0;
    // The step through uint8_t matters where char is signed: a byte of 0x80 would otherwise widen
    // to 0xFFFFFF80 and set all the bits above it.
    for (int i = 0; i < 4; ++i) v |= (uint32_t)(uint8_t)b[at + i] << (8 * i);
    return v;
  };
  // The checksum covers the whole bundle, with its own field at offset 16 counted as zero. So the
  // field is cleared before Crc32 runs and filled afterwards; in the other order the old value
  // would enter the sum and the loader would refuse the bundle for that alone.
  auto reseal = [&](std::string b) {
    put32(b, 16, 0);
    put32(b, 16, nvres::Crc32(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
    return b;
  };
  const size_t e0 = nvres::kHeaderSize;  // first entry (a bitmap: type 2 sorts first)
  const size_t e1 = e0 + nvres::kEntrySize;
  uint32_t count = get32(good, 8);
  // The first string entry, found by its type.
  size_t firstString = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // The type is a 16-bit field with its low byte first, so this one byte is enough to compare
    // with the small type number.
    if ((uint8_t)good[e0 + i * nvres::kEntrySize] == nvres::kTypeString) {
      firstString = e0 + i * nvres::kEntrySize;
      break;
    }
  }
  // 0 can stand for "not found" because entries begin after the header, never at the start of the
  // file.
  ASSERT_NE(firstString, 0u);

  // Offsets in the header: 4 version, 6 header size, 8 entry count, 12 file size, 16 checksum, 20
  // reserved. Within an entry: 0 type, 2 reserved, 4 number, 8 offset of the data, 12 its size.
  struct Case {
    const char* what;
    // Changes one copy in place. Among the cases, the size 0xFFFFFFFC is 4 below 2^32: added to an
    // offset in 32 bits it gives the offset less 4, which would look as if it lay inside the file.
    // A string's size less 2 drops its terminator, and less 1 makes it odd.
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"version 2", [&](std::string& b) { put16(b, 4, 2); }},
      {"header size", [&](std::string& b) { put16(b, 6, 32); }},
      {"entry count past the end", [&](std::string& b) { put32(b, 8, 0xFFFFFFFFu); }},
      {"entry count one more", [&](std::string& b) { put32(b, 8, count + 1); }},
      {"file size field", [&](std::string& b) { put32(b, 12, (uint32_t)b.size() + 4); }},
      {"reserved header field", [&](std::string& b) { put32(b, 20, 1); }},
      {"offset past the end", [&](std::string& b) { put32(b, e0 + 8, (uint32_t)b.size() + 4); }},
      {"offset into the table", [&](std::string& b) { put32(b, e0 + 8, (uint32_t)e0); }},
      {"offset not aligned", [&](std::string& b) { put32(b, e0 + 8, get32(b, e0 + 8) + 2); }},
      {"size past the end", [&](std::string& b) { put32(b, e0 + 12, (uint32_t)b.size()); }},
      {"size wraps around", [&](std::string& b) { put32(b, e0 + 12, 0xFFFFFFFCu); }},
      {"entries out of order",
       [&](std::string& b) {
         // The second entry becomes type 2 with number 0. Entries ascend by type and then number,
         // and nothing with number 0 can follow the bitmap that comes first.
         put32(b, e1 + 4, 0);
         put16(b, e1, 2);
       }},
      {"entry repeated",
       [&](std::string& b) { b.replace(e1, nvres::kEntrySize, b.substr(e0, nvres::kEntrySize)); }},
      {"unknown type", [&](std::string& b) { put16(b, e0, 99); }},
      {"a bitmap's bytes read as a menu", [&](std::string& b) { put16(b, e0, nvres::kTypeMenu); }},
      {"reserved entry field", [&](std::string& b) { put16(b, e0 + 2, 1); }},
      {"number above 65535", [&](std::string& b) { put32(b, firstString + 4, 0x10000); }},
      {"string without terminator",
       [&](std::string& b) { put32(b, firstString + 12, get32(b, firstString + 12) - 2); }},
      {"string of odd size",
       [&](std::string& b) { put32(b, firstString + 12, get32(b, firstString + 12) - 1); }},
      {"string with a zero inside",
       [&](std::string& b) { put16(b, get32(b, firstString + 8), 0); }},
  };
  const char16_t* device = u"\\program files\\quelmor\\nimbova\\NV_BAD.dll";
  std::string path = HostOf(device);
  for (const Case& c : cases) {
    // Each case starts from the good bundle, so that one kind of damage is tested at a time.
    std::string bad = good;
    c.damage(bad);
    WriteBytes(path, reseal(bad));
    SetLastError(0);
    HMODULE h = LoadLibraryW(device);
    EXPECT_EQ(h, nullptr) << c.what;
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_BAD_EXE_FORMAT) << c.what;
    if (h) FreeLibrary(h);
  }
  // The control for the whole table: the good bundle with a recomputed checksum still loads, so
  // the refusals come from the damage and not from the sealing.
  WriteBytes(path, reseal(good));
  HMODULE h = LoadLibraryW(device);
  EXPECT_NE(h, nullptr) << "re-sealing alone changes nothing";
  if (h) FreeLibrary(h);
}

TEST(ResourceBundleTool, BadListsAreReportedWithTheirLine) {
  std::string dir = nvtest::DeviceRoot() + "/lists";
  fs::create_directories(dir);
  // copy_file throws when the target exists, so the test counts on a folder that does not hold the
  // picture yet. The picture lies beside the list because the list names it by a relative path.
  fs::copy_file(Fixture("dot.png"), dir + "/dot.png");
  WriteBytes(dir + "/notpng.png", "GIF89a....");
  struct Case {
    const char* what;
    std::string strings;
    // PNG and TGA files share one type in the bundle, so the same number for both is a duplicate,
    // whereas a bitmap and a PNG may share a number as 108 does in the fixture. The duplicate is
    // reported before the wrong contents of that third line.
    std::string images;
    // Searched for as a part of the output, so a case may give just the piece that matters.
    std::string message;
  } cases[] = {
      {"duplicate", "1\ta\n# c\n\n2\tb\n1\tc\n", "",
       "strings.txt:5: duplicate string number 1 (first on line 1)"},
      {"unknown escape", "1\tbad \\q escape\n", "", "strings.txt:1: unknown escape \\q"},
      {"trailing backslash", "1\tends \\\n", "", "strings.txt:1: a backslash ends the line"},
      {"no tab", "1 text\n", "", "strings.txt:1: expected NUMBER<TAB>text"},
      {"not a number", "x1\ttext\n", "", "strings.txt:1: expected a number"},
      {"too large", "65536\ttext\n", "", "strings.txt:1: number 65536 is above 65535"},
      {"empty text", "1\t\n", "", "strings.txt:1: string 1 is empty"},
      {"bad UTF-8", "1\tok\n2\t\xC3\x28\n", "", "strings.txt:2: the text is not valid UTF-8"},
      {"overlong UTF-8", "1\t\xC0\xAF\n", "", "strings.txt:1: the text is not valid UTF-8"},
      {"duplicate name", "1 Same\ta\n2 Other\tb\n3 Same\tc\n", "",
       "strings.txt:3: duplicate text name Same (first on line 1)"},
      {"lower-case name", "1 same\ta\n", "", "strings.txt:1: expected a name"},
      {"name with a dash", "1 Sa-me\ta\n", "", "strings.txt:1: expected a name"},
      {"blank without a name", "1 \ta\n", "", "strings.txt:1: expected a name"},
      {"unknown kind", "", "5\tjpeg\tdot.png\n", "images.txt:1: unknown image kind \"jpeg\""},
      {"not a PNG", "", "5\tpng\tnotpng.png\n",
       "images.txt:1: " + dir + "/notpng.png is not a PNG file"},
      {"not a BMP", "", "5\tbitmap\tdot.png\n", "is not a BMP file"},
      {"not a TGA", "", "5\ttga\tnotpng.png\n", "is not a TGA file"},
      {"missing image", "", "5\tpng\tnone.png\n", "images.txt:1: cannot read"},
      {"duplicate image", "", "5\tpng\tdot.png\n6\tpng\tdot.png\n5\ttga\tdot.png\n",
       "images.txt:3: duplicate image number 5 (first on line 1)"},
      {"missing path", "", "5\tpng\n", "images.txt:1: expected NUMBER<TAB>bitmap|png|tga<TAB>path"},
  };
  for (const Case& c : cases) {
    std::string args = "--output " + Quote(dir + "/out.dll");
    // Only the lists a case fills in are named on the command line; a list file left in the folder
    // by an earlier case has no effect.
    if (!c.strings.empty()) {
      WriteBytes(dir + "/strings.txt", c.strings);
      args += " --strings " + Quote(dir + "/strings.txt");
    }
    if (!c.images.empty()) {
      WriteBytes(dir + "/images.txt", c.images);
      args += " --images " + Quote(dir + "/images.txt");
    }
    std::string out;
    EXPECT_EQ(NvBundle(args, &out), 1) << c.what;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
    // The cases share one output path, so a file written by mistake would also fail the cases
    // after it.
    EXPECT_FALSE(fs::exists(dir + "/out.dll")) << c.what << ": nothing is written";
  }
}

// Names beside the numbers are for the code alone: the bundle is the one the list makes without
// them, and the header names exactly the named texts. An unchanged header is not written again,
// so that a changed text rebuilds nothing that includes it.
TEST(ResourceBundleTool, TextNamesMakeAHeaderAndLeaveTheBundleAlone) {
  std::string dir = nvtest::DeviceRoot() + "/names";
  fs::create_directories(dir);
  WriteBytes(dir + "/plain.txt", "1\tone\n# c\n2\ttwo\t2\n30548\tadded\n");
  // The same numbers and texts as the plain list. The second text has no name, and the third shows
  // that more than one blank may stand before a name.
  WriteBytes(dir + "/named.txt", "1 First\tone\n# c\n2\ttwo\t2\n30548  LocationAdded\tadded\n");
  std::string out;
  ASSERT_EQ(
      NvBundle("--output " + Quote(dir + "/plain.dll") + " --strings " + Quote(dir + "/plain.txt"),
               &out),
      0)
      << out;
  ASSERT_EQ(
      NvBundle("--output " + Quote(dir + "/named.dll") + " --strings " + Quote(dir + "/named.txt"),
               &out),
      0)
      << out;
  EXPECT_EQ(ReadBytes(dir + "/named.dll"), ReadBytes(dir + "/plain.dll"));

  const std::string header = dir + "/gen/TextNames.h";
  ASSERT_EQ(NvBundle("--strings " + Quote(dir + "/named.txt") + " --names " + Quote(header), &out),
            0)
      << out;
  const std::string written = ReadBytes(header);
  EXPECT_NE(written.find("#pragma once\n"), std::string::npos) << written;
  // The constants follow each other directly, which also shows that the unnamed text 2 between
  // them in the list leaves no gap.
  EXPECT_NE(
      written.find("\nconstexpr int kTextFirst = 1;\nconstexpr int kTextLocationAdded = 30548;\n"),
      std::string::npos)
      << written;
  EXPECT_EQ(written.find("= 2;"), std::string::npos) << "an unnamed text gets no name: " << written;

  // The file is dated back by an hour, so that a second write would show in its time even if it
  // happened within the clock's smallest step.
  const auto past = fs::last_write_time(header) - std::chrono::hours(1);
  fs::last_write_time(header, past);
  ASSERT_EQ(NvBundle("--strings " + Quote(dir + "/named.txt") + " --names " + Quote(header), &out),
            0)
      << out;
  EXPECT_EQ(fs::last_write_time(header), past) << "the same header is not written again";
  WriteBytes(dir + "/named.txt", "1 Renamed\tone\n");
  ASSERT_EQ(NvBundle("--strings " + Quote(dir + "/named.txt") + " --names " + Quote(header), &out),
            0)
      << out;
  EXPECT_NE(ReadBytes(header).find("kTextRenamed = 1;"), std::string::npos);

  // Two texts with one name make the list invalid. The header must then keep what the run before
  // wrote, which is why kTextRenamed is looked for once more.
  WriteBytes(dir + "/named.txt", "1 Same\tone\n2 Same\ttwo\n");
  EXPECT_EQ(NvBundle("--strings " + Quote(dir + "/named.txt") + " --names " + Quote(header), &out),
            1);
  EXPECT_NE(ReadBytes(header).find("kTextRenamed = 1;"), std::string::npos)
      << "a refused list writes nothing";
  EXPECT_NE(NvBundle("--names " + Quote(header), &out), 0) << "names need a strings list";
}

// The menus of a bundle (the menu bars of the language libraries) come back as menus: commands,
// popups (also empty ones, which programs fill when they open), separators and nesting.
TEST(ResourceBundle, MenusRoundTripThroughLoadMenu) {
  std::string out;
  ASSERT_EQ(
      NvBundle("--output " + Quote(HostOf(kTestBundle)) + " --menus " + Quote(Fixture("menus.txt")),
               &out),
      0)
      << out;
  HMODULE h = LoadLibraryW(kTestBundle);
  ASSERT_NE(h, nullptr);
  HMENU bar = LoadMenuW(h, MAKEINTRESOURCEW(34150));
  ASSERT_NE(bar, nullptr) << GetLastError();
  // Reads the text by position, not by command number, because separators and popups have no
  // command number to ask by.
  auto text = [](HMENU m, UINT pos) {
    WCHAR buf[64];
    int n = GetMenuStringW(m, pos, buf, 64, MF_BYPOSITION);
    return std::u16string(buf, (size_t)n);
  };
  // The positions used below must exist, so a wrong count ends the test here.
  ASSERT_EQ(nvmenu::ItemCount(bar), 2);
  EXPECT_EQ(GetMenuItemID(bar, 0), 31680u);
  EXPECT_EQ(text(bar, 0), u"Next");
  EXPECT_EQ(text(bar, 1), u"Menu");
  HMENU menu = GetSubMenu(bar, 1);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(nvmenu::ItemCount(menu), 4);
  EXPECT_EQ(GetMenuItemID(menu, 0), 30236u);
  EXPECT_EQ(text(menu, 0), u"Export Settings ...");
  EXPECT_NE(GetMenuState(menu, 1, MF_BYPOSITION) & MF_SEPARATOR, 0u);
  HMENU more = GetSubMenu(menu, 2);
  ASSERT_NE(more, nullptr);
  EXPECT_EQ(GetMenuItemID(more, 0), 7u);
  HMENU empty = GetSubMenu(more, 1);
  // A popup without items is still a menu of its own with a handle, and not a null as for a plain
  // command.
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(nvmenu::ItemCount(empty), 0);
  EXPECT_EQ(GetMenuItemID(menu, 3), 1u);
  // Destroying the bar destroys its submenus with it, so menu, more and empty are dead after this
  // and are not destroyed one by one.
  EXPECT_TRUE(DestroyMenu(bar));

  HMENU done = LoadMenuW(h, MAKEINTRESOURCEW(134));
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(text(done, 0), u"Done");
  DestroyMenu(done);

  SetLastError(0);
  // The bundle has menus, so the number is reported as missing and not the type.
  EXPECT_EQ(LoadMenuW(h, MAKEINTRESOURCEW(99)), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);
  FreeLibrary(h);
}

// Menus that break the item's limits are refused by the writer and by the loader alike.
TEST(ResourceBundle, MalformedMenusAreRefused) {
  std::vector<nvres::MenuNode> deep(1);
  nvres::MenuNode* at = &deep[0];
  // Puts one popup inside another kMaxMenuDepth times, and the innermost still gets a child. If
  // the limit were 3, there would be three popups and an item on a fourth level.
  for (size_t i = 0; i < nvres::kMaxMenuDepth; ++i) {
    at->kind = nvres::MenuNode::kPopup;
    at->text = u"p";
    at->children.resize(1);
    // The pointer stays good because a vector of children is not resized again once the loop has
    // stepped into it.
    at = &at->children[0];
  }
  std::vector<uint8_t> bytes;
  std::string why;
  EXPECT_FALSE(nvres::EncodeMenu(deep, &bytes, &why));
  EXPECT_EQ(why, "menu nests too deep");

  // The smallest menu that has both kinds: a command with a text and a popup without items. The
  // damage below relies on its encoding: b[0] is the low byte of the item count, b[2] the first
  // item's kind, b[6] and b[7] its text length, b[8] and b[9] the first character, and the last
  // two bytes the popup's own item count.
  std::vector<nvres::MenuNode> good(2);
  good[0].id = 5;
  good[0].text = u"Five";
  good[1].kind = nvres::MenuNode::kPopup;
  good[1].text = u"Sub";
  ASSERT_TRUE(nvres::EncodeMenu(good, &bytes, &why)) << why;
  // Gives the reason for a refusal or "accepted", so one comparison checks both the verdict and
  // its cause. The copy is passed with its exact size.
  auto check = [](std::vector<uint8_t> b) {
    std::string w;
    return nvres::CheckItem(nvres::kTypeMenu, b.data(), b.size(), &w) ? std::string("accepted") : w;
  };
  EXPECT_EQ(check(bytes), "accepted");
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* why;
  } cases[] = {
      {"truncated", [](std::vector<uint8_t>& b) { b.pop_back(); }, "menu item is truncated"},
      {"trailing bytes",
       [](std::vector<uint8_t>& b) {
         b.push_back(0);
         b.push_back(0);
       },
       "menu item has bytes after its end"},
      {"more items than there are", [](std::vector<uint8_t>& b) { b[0] = 3; },
       "menu item is truncated"},
      {"unknown kind", [](std::vector<uint8_t>& b) { b[2] = 9; }, "unknown menu item kind"},
      {"text longer than the limit",
       [](std::vector<uint8_t>& b) {
         b[6] = 0xFF;
         b[7] = 0xFF;
       },
       "menu item text has a bad length"},
      {"zero inside a text",
       [](std::vector<uint8_t>& b) {
         b[8] = 0;
         b[9] = 0;
       },
       "menu item text holds a zero character"},
      {"a popup that claims more items than follow",
       [](std::vector<uint8_t>& b) {
         // The empty popup now claims 65535 items with no byte after it. The reader must run out
         // of data and stop, not trust the count.
         b.back() = 0xFF;
         b[b.size() - 2] = 0xFF;
       },
       "menu item is truncated"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = bytes;
    c.damage(bad);
    EXPECT_EQ(check(bad), c.why) << c.what;
  }
}

TEST(ResourceBundleTool, BadMenuListsAreReportedWithTheirLine) {
  std::string dir = nvtest::DeviceRoot() + "/menulists";
  struct Case {
    const char* what;
    // Leading tabs give the depth: one tab puts an item directly into the menu, two need a popup
    // on the line above to hold it. So two tabs straight after the menu line, or below a command,
    // are too deep.
    std::string list;
    std::string message;
  } cases[] = {
      {"item before a menu", "\titem\t1\tA\n",
       "menus.txt:1: a menu item before the first menu line"},
      {"bad menu line", "menu 5\n", "menus.txt:1: expected menu<TAB>NUMBER"},
      {"duplicate menu", "menu\t5\n\titem\t1\tA\nmenu\t5\n",
       "menus.txt:3: duplicate menu number 5"},
      {"too deep", "menu\t5\n\t\titem\t1\tA\n", "menus.txt:2: an item indented deeper"},
      {"under a command", "menu\t5\n\titem\t1\tA\n\t\titem\t2\tB\n",
       "menus.txt:3: an item indented deeper"},
      {"unknown kind", "menu\t5\n\tbutton\t1\tA\n", "menus.txt:2: expected item<TAB>ID<TAB>text"},
      {"empty text", "menu\t5\n\tpopup\t\n", "menus.txt:2: a menu text may not be empty"},
      {"bad id", "menu\t5\n\titem\tx\tA\n", "menus.txt:2: expected a number"},
  };
  for (const Case& c : cases) {
    // Replaces the list of the case before; the first call also creates the folder.
    WriteBytes(dir + "/menus.txt", c.list);
    std::string out;
    EXPECT_EQ(
        NvBundle("--output " + Quote(dir + "/out.dll") + " --menus " + Quote(dir + "/menus.txt"),
                 &out),
        1)
        << c.what;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
    EXPECT_FALSE(fs::exists(dir + "/out.dll")) << c.what;
  }
}

TEST(ResourceBundleTool, WritesADependencyFile) {
  std::string dir = nvtest::DeviceRoot() + "/deps";
  std::string out;
  ASSERT_EQ(NvBundle("--output " + Quote(dir + "/x.dll") + " --depfile " + Quote(dir + "/x.dll.d") +
                         " --strings " + Quote(Fixture("strings.txt")) + " --images " +
                         Quote(Fixture("images.txt")),
                     &out),
            0)
      << out;
  std::string dep = ReadBytes(dir + "/x.dll.d");
  // rfind with position 0 can match at the very start alone, so this asks whether the file begins
  // with the target's path and a colon.
  EXPECT_EQ(dep.rfind(dir + "/x.dll:", 0), 0u) << dep;
  // The pictures are not on the command line; the tool knows them from images.txt. They have to be
  // listed too, or a changed picture would not cause the bundle to be built again.
  for (const char* name : {"strings.txt", "images.txt", "red.bmp", "dot.png", "box.tga"}) {
    EXPECT_NE(dep.find(std::string("/fixtures/") + name), std::string::npos) << name;
  }
}

// The English library the build ships holds the texts the suite falls back on.
TEST(ResourceBundle, ShippedEnglishLibrary) {
  std::string built = std::string(NV_BUILD_DIR) + "/data/NV_ENU.dll";
  ASSERT_TRUE(fs::exists(built)) << built;
  ASSERT_TRUE(nvtest::InstallIntoDevice(built, u"\\program files\\quelmor\\nimbova\\NV_ENU.dll"));
  HMODULE h = LoadLibraryW(u"\\program files\\quelmor\\nimbova\\NV_ENU.dll");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Load(h, 30590), u"Nimbova Error");
  EXPECT_EQ(Load(h, 30591),
            u"Nimbova component missing.\nInstallation Error\nPlease re-install Nimbova");
  EXPECT_EQ(Load(h, 30003), u"Nimbova loading...");
  EXPECT_EQ(Load(h, 30048), u"Today");
  EXPECT_EQ(Load(h, 30084), u"Tomorrow");
  // The programs' menu bar: the left soft key 31680 and the menu of the right one.
  HMENU bar = LoadMenuW(h, MAKEINTRESOURCEW(34150));
  // Needed before the items are read, since a missing menu would make the checks below
  // meaningless.
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(GetMenuItemID(bar, 0), 31680u);
  EXPECT_NE(GetSubMenu(bar, 1), nullptr);
  DestroyMenu(bar);
  FreeLibrary(h);
}

TEST(ResourceBundle, PictureTypeNames) {
  BuildFixtureBundle();
  HMODULE h = LoadLibraryW(kTestBundle);
  ASSERT_NE(h, nullptr);
  std::string png = ReadBytes(Fixture("dot.png"));
  std::string tga = ReadBytes(Fixture("box.tga"));

  // "PNG" and "TARGA" find the binary items by their contents, whatever the case of the name.
  EXPECT_EQ(ResourceBytes(h, 133, u"PNG"), png);
  // Number 108 is both a bitmap and a PNG; under this name the PNG must come back.
  EXPECT_EQ(ResourceBytes(h, 108, u"png"), png);
  EXPECT_EQ(ResourceBytes(h, 134, u"TARGA"), tga);
  EXPECT_EQ(ResourceBytes(h, 134, u"Targa"), tga);

  // A number holding the other kind is missing under this name; a bitmap is never a picture.
  SetLastError(0);
  EXPECT_EQ(FindResourceW(h, MAKEINTRESOURCEW(134), u"PNG"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_EQ(FindResourceW(h, MAKEINTRESOURCEW(133), u"TARGA"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);
  // No item has this number, but the bundle does hold pictures, so the error is about the number.
  EXPECT_EQ(FindResourceW(h, MAKEINTRESOURCEW(999), u"PNG"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);
  // Other names are no type of a bundle.
  EXPECT_EQ(FindResourceW(h, MAKEINTRESOURCEW(133), u"JPEG"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_TYPE_NOT_FOUND);
  // The type name must match as a whole; "PNG" at its start is not enough.
  EXPECT_EQ(FindResourceW(h, MAKEINTRESOURCEW(133), u"PNGX"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_TYPE_NOT_FOUND);
  EXPECT_TRUE(FreeLibrary(h));

  // A bundle of texts alone has no pictures at all.
  ASSERT_EQ(NvBundle("--output " + Quote(HostOf(kTestBundle)) + " --strings " +
                     Quote(Fixture("strings.txt"))),
            0);
  h = LoadLibraryW(kTestBundle);
  ASSERT_NE(h, nullptr);
  // With no binary items left, the same kind of question as for 999 above now ends in a missing
  // type.
  EXPECT_EQ(FindResourceW(h, MAKEINTRESOURCEW(133), u"PNG"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_TYPE_NOT_FOUND);
  EXPECT_TRUE(FreeLibrary(h));
}

// A shared library of code is mapped and run; its entry points are found by ordinal and by
// name, and the last FreeLibrary unloads it (its end code runs).
TEST(CodeLibrary, EntryPointsByOrdinalAndTheLastFreeUnloads) {
  const char16_t* device = u"\\windows\\nv_test_ordinals.dll";
  ASSERT_TRUE(
      nvtest::InstallIntoDevice(std::string(NV_BUILD_DIR) + "/lib/nv_test_ordinals.dll", device));
  // These variables show how often the library's start and end code ran. They belong to the whole
  // process, so values from an earlier test have to be removed first.
  unsetenv("NV_TEST_ORDINALS_LOADS");
  unsetenv("NV_TEST_ORDINALS_UNLOADS");
  HMODULE a = LoadLibraryW(device);
  ASSERT_NE(a, nullptr) << GetLastError();
  // The comparison takes a second use of the library. The count of loads is still "1" after it,
  // since the start code runs on the first load alone.
  EXPECT_EQ(LoadLibraryW(u"nv_test_ordinals.dll"), a) << "a bare name is looked for in \\windows";
  EXPECT_STREQ(getenv("NV_TEST_ORDINALS_LOADS"), "1");

  using Entry = int (*)(int);
  // Each entry is called with 1 and the results differ (241, 242 and 2), so a mix-up of ordinals
  // or names would show.
  struct {
    LPCWSTR name;
    int result;
  } cases[] = {{MAKEINTRESOURCEW(240), 241}, {MAKEINTRESOURCEW(241), 242}, {u"NamedEntry", 2}};
  for (const auto& c : cases) {
    // The generic pointer is cast to Entry by way of void*. The signature must be that of the
    // exported function, because nothing checks it at the call.
    auto entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddressW(a, c.name)));
    ASSERT_NE(entry, nullptr) << c.result;
    EXPECT_EQ(entry(1), c.result);
  }
  SetLastError(0);
  EXPECT_EQ(GetProcAddressW(a, MAKEINTRESOURCEW(242)), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(LoadStringW(a, 1, nullptr, 0), 0) << "a code library holds no texts";

  // Two loads were made, so this gives back the first use and the library stays mapped; the next
  // call runs its end code.
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_EQ(getenv("NV_TEST_ORDINALS_UNLOADS"), nullptr) << "one use is left";
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_STREQ(getenv("NV_TEST_ORDINALS_UNLOADS"), "1");
  SetLastError(0);
  EXPECT_FALSE(FreeLibrary(a));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  // Ordinal 240 was found before, but the handle is checked first, so the error names the handle
  // and not the entry point.
  EXPECT_EQ(GetProcAddressW(a, MAKEINTRESOURCEW(240)), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
}

// Loading only for the data: a bundle loads as ever, a library of code is refused without its
// start-up code running, and flags the layer does not know are refused.
TEST(CodeLibrary, AsADataFileOnlyBundlesLoad) {
  const char16_t* code = u"\\windows\\nv_test_ordinals.dll";
  ASSERT_TRUE(nvtest::InstallIntoDevice(std::string(NV_BUILD_DIR) + "/lib/nv_test_ordinals.dll", code));
  // An earlier test in the same process may have set this. It must be absent now, so that its
  // absence after the refusal proves the start code did not run.
  unsetenv("NV_TEST_ORDINALS_LOADS");
  SetLastError(0);
  EXPECT_EQ(LoadLibraryExW(code, nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_BAD_EXE_FORMAT);
  EXPECT_EQ(getenv("NV_TEST_ORDINALS_LOADS"), nullptr);

  const char16_t* bundle = u"\\windows\\NV_ENU.dll";
  ASSERT_TRUE(nvtest::InstallIntoDevice(std::string(NV_BUILD_DIR) + "/data/NV_ENU.dll", bundle));
  HMODULE h = LoadLibraryExW(bundle, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(h, nullptr);
  WCHAR text[16] = {};
  // Only the presence of a text is checked; one longer than 15 characters would be cut to fit and
  // still pass.
  EXPECT_GT(LoadStringW(h, 29999, text, 16), 0);
  EXPECT_TRUE(FreeLibrary(h));
  SetLastError(0);
  // The same bundle loaded a moment ago, so the refusal can come from the flags alone.
  EXPECT_EQ(LoadLibraryExW(bundle, nullptr, 0x8), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}
