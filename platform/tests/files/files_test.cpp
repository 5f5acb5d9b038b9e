/*
 * Runs the Win32-style file calls, the C runtime stream calls and the nvfs path functions against
 * a device whose file system is the host folder fs/. Tests look from two sides: at what a call
 * returns together with GetLastError or errno, and at what the host then holds. The host helpers
 * prepare and read files without the calls under test, while Open and Find wrap the device calls.
 * Error values are read before another device call can replace them. One test starts this same
 * program again as a child, to check sharing between processes.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/device/device.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/testing/testing.h"

namespace {

std::string Fs() { return nvtest::DeviceRoot() + "/fs"; }

// Makes a host file under fs/ with the exact name given.
void HostFile(const std::string& rel, const std::string& content = "x") {
  std::string path = Fs() + "/" + rel;
  // Cuts off the last name to get the folder: "w/a.txt" needs fs/w, while "log.txt" needs only fs
  // itself. A failure here returns from the helper, not from the calling test.
  ASSERT_TRUE(nvdev::MakeDirs(path.substr(0, path.rfind('/'))));
  std::ofstream(path, std::ios::binary) << content;
}

// A file that cannot be opened gives an empty string, just as an empty file does, so comparisons
// with non-empty text also prove that the file exists.
std::string HostRead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns the names in the order the search gives them, which callers compare exactly. When error
// is passed, it receives the code of a search that could not start, or 0 after a complete one.
std::vector<std::u16string> Find(const std::u16string& pattern, DWORD* error = nullptr) {
  std::vector<std::u16string> names;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) {
    if (error) *error = GetLastError();
    return names;
  }
  do {
    names.push_back(fd.cFileName);
  } while (FindNextFileW(h, &fd));
  // Any other code would mean that the listing broke off early, and is read before FindClose can
  // change it.
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(h));
  if (error) *error = 0;
  return names;
}

// Unlike the rest of the arguments, the share mode is left to the caller, because several tests
// depend on which handles may be open together.
HANDLE Open(const std::u16string& path, DWORD access, DWORD share, DWORD disposition) {
  return CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

void WriteText(HANDLE h, const std::string& s) {
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, s.data(), static_cast<DWORD>(s.size()), &n, nullptr));
  // A short write counts as a failure, so later sizes and offsets can rely on all the bytes being
  // there.
  ASSERT_EQ(n, s.size());
}

}  // namespace

TEST(Files, PathsAreFoundWithoutRegardToCaseAndNewNamesKeepTheirCase) {
  HostFile("Program Files/Quelmor/Nimbova/NVUpdater.exe");
  // The result carries the spelling stored on the host, not the one asked for.
  EXPECT_EQ(nvfs::HostPath(u"\\program files\\QUELMOR\\nimbova\\nvupdater.EXE", false),
            Fs() + "/Program Files/Quelmor/Nimbova/NVUpdater.exe");
  // '/' separates too, and a path without a leading separator starts at the root.
  EXPECT_EQ(nvfs::HostPath(u"PROGRAM FILES/quelmor/Nimbova", false), Fs() + "/Program Files/Quelmor/Nimbova");
  // With true, the last name may be missing: it keeps the case given, while the folders before it
  // take their stored case.
  EXPECT_EQ(nvfs::HostPath(u"\\program files\\quelmor\\nimbova\\NV_upd.txt", true),
            Fs() + "/Program Files/Quelmor/Nimbova/NV_upd.txt");
  EXPECT_EQ(nvfs::HostPath(u"\\", false), Fs());

  // The same path without the create flag fails on the last name, hence "file not found".
  EXPECT_EQ(nvfs::HostPath(u"\\program files\\quelmor\\nimbova\\NV_upd.txt", false), "");
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  // The create flag excuses only the last name. A missing folder before it is still an error, and
  // a different one.
  EXPECT_EQ(nvfs::HostPath(u"\\program files\\nothing\\NV_upd.txt", true), "");
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
  // MapPath also answers for names that do not exist: "program files" is corrected to the stored
  // case, and from "Nothing" on the text is kept as given.
  EXPECT_EQ(nvfs::MapPath(u"\\program files\\Nothing\\x.txt"), Fs() + "/Program Files/Nothing/x.txt");

  // Non-ASCII names match without regard to case as well.
  HostFile("Städte/ÜBERSICHT.txt");
  // Ä and ä differ in UTF-8 beyond the ASCII range, so folding only the letters A to Z would miss
  // this file.
  EXPECT_EQ(nvfs::HostPath(u"\\STÄDTE\\übersicht.TXT", false), Fs() + "/Städte/ÜBERSICHT.txt");

  // Creating through a path given in another case uses the existing folders.
  HANDLE h = Open(u"\\PROGRAM FILES\\quelmor\\NIMBOVA\\Log.TXT", GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  struct stat st;
  // Checks through the host that the file went into the existing folders and that its own name
  // kept the case given.
  EXPECT_EQ(stat((Fs() + "/Program Files/Quelmor/Nimbova/Log.TXT").c_str(), &st), 0);

  // The reverse direction: a host path under fs/ becomes a device path with backslashes, fs/
  // itself becomes the root, and a path outside gives an empty string.
  EXPECT_EQ(nvfs::DevicePath(Fs() + "/Program Files/Quelmor/Nimbova/Log.TXT"),
            u"\\Program Files\\Quelmor\\Nimbova\\Log.TXT");
  EXPECT_EQ(nvfs::DevicePath(Fs()), u"\\");
  EXPECT_EQ(nvfs::DevicePath("/etc/passwd"), u"");
  // This path begins with the fs/ prefix and yet leaves it, so comparing prefixes alone would give
  // a wrong answer.
  EXPECT_EQ(nvfs::DevicePath(Fs() + "/../registry.db"), u"");
}

TEST(Files, PathsNeverLeaveTheDeviceFileSystem) {
  HostFile("temp/inside.txt", "inside");
  std::string outside = nvtest::DeviceRoot() + "/outside";
  ASSERT_TRUE(nvdev::MakeDirs(outside));
  std::ofstream(outside + "/secret.txt") << "secret";
  // Four links: a folder and a file that lead out, a folder that stays inside, and one to a file
  // that does not exist outside.
  ASSERT_EQ(symlink(outside.c_str(), (Fs() + "/out").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/secret.txt").c_str(), (Fs() + "/temp/secret.lnk").c_str()), 0);
  ASSERT_EQ(symlink((Fs() + "/temp").c_str(), (Fs() + "/tmplink").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/new.txt").c_str(), (Fs() + "/temp/dangling").c_str()), 0);

  // Each row is a path, whether it is asked for creation, and the expected code. For example,
  // \temp\..\..\registry.db goes one folder down and two up, which ends above fs/ and is refused;
  // wildcards and ':' make a name invalid instead.
  struct Case {
    const char16_t* path;
    bool forCreate;
    DWORD error;
  } cases[] = {
      {u"\\..\\registry.db", false, ERROR_ACCESS_DENIED},
      {u"\\temp\\..\\..\\registry.db", false, ERROR_ACCESS_DENIED},
      {u"..", true, ERROR_ACCESS_DENIED},
      {u"\\out\\secret.txt", false, ERROR_ACCESS_DENIED},
      {u"\\OUT\\new.txt", true, ERROR_ACCESS_DENIED},
      {u"\\temp\\secret.lnk", false, ERROR_ACCESS_DENIED},
      {u"\\temp\\dangling", true, ERROR_ACCESS_DENIED},
      {u"\\temp\\a*.txt", true, ERROR_INVALID_NAME},
      {u"\\temp\\a?.txt", false, ERROR_INVALID_NAME},
      {u"\\temp\\COM3:", true, ERROR_INVALID_NAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
    // Clears the code left by the previous row, which could otherwise satisfy the check when a
    // call sets none.
    SetLastError(0);
    EXPECT_EQ(nvfs::HostPath(c.path, c.forCreate), "");
    EXPECT_EQ(GetLastError(), c.error);
  }
  // The calls that take paths refuse them the same way, and nothing outside changes.
  EXPECT_EQ(Open(u"\\out\\secret.txt", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  // Following this link would create new.txt outside; the stat below confirms that it was not
  // made.
  EXPECT_EQ(Open(u"\\temp\\dangling", GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeleteFileW(u"\\out\\secret.txt"));
  EXPECT_FALSE(CopyFileW(u"\\temp\\inside.txt", u"\\out\\copy.txt", FALSE));
  EXPECT_EQ(_wfopen(u"\\temp\\secret.lnk", u"r"), nullptr);
  DWORD error = 0;
  EXPECT_TRUE(Find(u"\\out\\*", &error).empty());
  EXPECT_EQ(error, (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_EQ(HostRead(outside + "/secret.txt"), "secret");
  struct stat st;
  EXPECT_NE(stat((outside + "/new.txt").c_str(), &st), 0);
  EXPECT_NE(stat((outside + "/copy.txt").c_str(), &st), 0);

  // A link that stays inside is followed.
  EXPECT_EQ(nvfs::HostPath(u"\\tmplink\\INSIDE.txt", false), Fs() + "/tmplink/inside.txt");
}

TEST(Files, WildcardsFollowTheHandheldRules) {
  // The names cover no dot, one dot, two dots and mixed case, so each pattern below has both
  // matches and near misses.
  for (const char* n : {"a.txt", "B.TXT", "readme", "x.tar.gz", "abc", "abc.d", "ab", "Image.JPG"}) {
    HostFile(std::string("w/") + n);
  }
  // The names are in the order expected from the search, sorted without regard to case: B.TXT
  // comes after abc.d. "*.*" also matches readme, and "abc.*" also matches abc, though neither has
  // a dot. '?' stands for one character, so "a?" matches ab but neither abc nor a.txt.
  struct Case {
    const char16_t* pattern;
    std::vector<std::u16string> names;
  } cases[] = {
      {u"\\w\\*", {u"a.txt", u"ab", u"abc", u"abc.d", u"B.TXT", u"Image.JPG", u"readme", u"x.tar.gz"}},
      {u"\\w\\*.*", {u"a.txt", u"ab", u"abc", u"abc.d", u"B.TXT", u"Image.JPG", u"readme", u"x.tar.gz"}},
      {u"\\w\\*.txt", {u"a.txt", u"B.TXT"}},
      {u"\\w\\?.TXT", {u"a.txt", u"B.TXT"}},
      {u"\\w\\abc.*", {u"abc", u"abc.d"}},
      {u"\\w\\a?", {u"ab"}},
      {u"\\w\\*.gz", {u"x.tar.gz"}},
      {u"\\w\\*.jpg", {u"Image.JPG"}},
      {u"\\w\\README", {u"readme"}},
      {u"\\W\\*b*", {u"ab", u"abc", u"abc.d", u"B.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern, c.pattern + std::char_traits<char16_t>::length(c.pattern)));
    EXPECT_EQ(Find(c.pattern), c.names);
  }
  DWORD error = 0;
  // An existing folder without a match and a missing folder give different codes.
  EXPECT_TRUE(Find(u"\\w\\*.bmp", &error).empty());
  EXPECT_EQ(error, (DWORD)ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(Find(u"\\nowhere\\*.*", &error).empty());
  EXPECT_EQ(error, (DWORD)ERROR_PATH_NOT_FOUND);
}

TEST(Files, FindListsFoldersAndFilesSortedWithTheirDetails) {
  HostFile("d/b.txt", "12345");
  HostFile("d/A.txt", "1");
  // Tests the order of names that differ only after the first letter: '.' sorts before '_', so
  // A.txt comes before a_.txt although its case differs.
  HostFile("d/a_.txt", "1");
  HostFile("d/C/inner.txt");
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(u"\\d\\*.*", &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::vector<std::u16string> names;
  do {
    names.push_back(fd.cFileName);
    // The folder C sorts among the files by name, not ahead of them, and is told apart by its
    // attribute.
    if (std::u16string(fd.cFileName) == u"C") {
      EXPECT_EQ(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, (DWORD)FILE_ATTRIBUTE_DIRECTORY);
    } else if (std::u16string(fd.cFileName) == u"b.txt") {
      EXPECT_EQ(fd.nFileSizeLow, 5u);
      EXPECT_EQ(fd.dwFileAttributes, (DWORD)FILE_ATTRIBUTE_NORMAL);
      // FILETIME counts 100 ns steps from 1601, so the high half of any present-day time is far
      // from zero; zero would mean that the field was not filled in.
      EXPECT_NE(fd.ftLastWriteTime.dwHighDateTime, 0u);
    }
  } while (FindNextFileW(h, &fd));
  // Asking again after the end must fail with the same code and not start over.
  EXPECT_FALSE(FindNextFileW(h, &fd));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(h));
  EXPECT_EQ(names, (std::vector<std::u16string>{u"A.txt", u"a_.txt", u"b.txt", u"C"}));
  // The order stays the same however often the folder is listed.
  EXPECT_EQ(Find(u"\\d\\*"), names);
  // The handle was closed above, so a second close must be refused.
  EXPECT_FALSE(FindClose(h));
}

TEST(Files, CreateFileDispositionsReadWriteAndSeek) {
  const std::u16string path = u"\\temp\\data.bin";
  ASSERT_TRUE(CreateDirectoryW(u"\\temp", nullptr));
  EXPECT_EQ(Open(path, GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  // A missing file in an existing folder and a missing folder are told apart, even for
  // CREATE_ALWAYS, which makes files but no folders.
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Open(u"\\none\\data.bin", GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);

  HANDLE h = Open(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  WriteText(h, "0123456789");
  // Ten bytes less 4 gives position 6, so the read that follows returns the last four, "6789",
  // although 16 were asked for.
  EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_END), 6u);
  char buf[16] = {};
  DWORD n = 0;
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "6789");
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));  // at the end: success, nothing read
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(SetFilePointer(h, 3, nullptr, FILE_BEGIN), 3u);
  EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_CURRENT), 5u);
  // From position 5, moving back 6 would give -1. The refused seek must leave the position at 5,
  // because SetEndOfFile cuts the file there and the size check expects 5.
  EXPECT_EQ(SetFilePointer(h, -6, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NEGATIVE_SEEK);
  ASSERT_TRUE(SetEndOfFile(h));
  // Starts at a value that is not 0, so the check proves that GetFileSize writes the high half.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(h, &high), 5u);
  EXPECT_EQ(high, 0u);
  EXPECT_TRUE(FlushFileBuffers(h));
  // Times: what is set is read back (to the 100 ns the file time holds).
  FILETIME when = {0x12345670u, 0x01D00000u};
  // The null pointers leave the creation and access times alone; only the last write time is set.
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &when));
  FILETIME created, accessed, written;
  ASSERT_TRUE(GetFileTime(h, &created, &accessed, &written));
  EXPECT_EQ(written.dwLowDateTime, when.dwLowDateTime);
  EXPECT_EQ(written.dwHighDateTime, when.dwHighDateTime);
  ASSERT_TRUE(CloseHandle(h));
  EXPECT_FALSE(CloseHandle(h));

  EXPECT_EQ(Open(path, GENERIC_WRITE, 0, CREATE_NEW), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_EXISTS);
  // OPEN_ALWAYS succeeds here and still sets ERROR_ALREADY_EXISTS, which is how a caller learns
  // that the file was not new. CREATE_ALWAYS below does the same.
  h = Open(path, GENERIC_READ, 0, OPEN_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));  // not opened for writing
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  CloseHandle(h);
  h = Open(path, GENERIC_WRITE, 0, TRUNCATE_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The 5 bytes left by SetEndOfFile are gone, although nothing was written through this handle.
  EXPECT_EQ(GetFileSize(h, nullptr), 0u);
  CloseHandle(h);
  h = Open(u"\\TEMP\\DATA.BIN", GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  CloseHandle(h);
  // Opening in capitals must reuse the entry: one name remains, in the case it was first made
  // with.
  EXPECT_EQ(Find(u"\\temp\\*"), std::vector<std::u16string>{u"data.bin"});
  // A folder cannot be opened as a file, and is refused with "access denied" rather than "not
  // found".
  EXPECT_EQ(Open(u"\\temp", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
}

// A device whose clock was set apart from the host's sees a file it just wrote as written now on
// its own clock, through a handle and through a search alike, and a time it sets reads back.
TEST(Files, FileTimesAreOnTheDeviceClock) {
  SYSTEMTIME deviceNow = {};
  deviceNow.wYear = 2026;
  deviceNow.wMonth = 10;
  deviceNow.wDay = 29;
  deviceNow.wHour = 10;
  // Moves the device's clock, which the file times below must follow instead of the host's time
  // stamps.
  ASSERT_TRUE(SetSystemTime(&deviceNow));
  HANDLE h = Open(u"\\fresh.bin", GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  WriteText(h, "new");
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  // Joins the two halves into a signed number, so that a difference can be negative before llabs
  // takes its size.
  const auto value = [](const FILETIME& ft) {
    return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
  };
  // One hour in 100 ns steps: 3600 s times 10,000,000. This much slack covers the time that passes
  // between the write and the readings.
  const int64_t hour = 36000000000LL;
  FILETIME created, accessed, written;
  ASSERT_TRUE(GetFileTime(h, &created, &accessed, &written));
  EXPECT_LT(std::llabs(value(written) - value(now)), hour);
  EXPECT_LT(std::llabs(value(created) - value(now)), hour);
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW(u"\\fresh.bin", &fd);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(FindClose(find));
  // The search filled fd before it was closed, so the data can still be read here.
  EXPECT_LT(std::llabs(value(fd.ftLastWriteTime) - value(now)), hour);
  FILETIME set = {0x12345670u, 0x01D00000u};
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &set));
  // Times that are not wanted may be passed as null.
  ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &written));
  EXPECT_EQ(value(written), value(set));
  ASSERT_TRUE(CloseHandle(h));
}

TEST(Files, ShareModesHoldBetweenHandles) {
  HostFile("log.txt", "keep me");
  // Sharing must fit both ways: the writer lets others read, and the reader below must in turn
  // allow writing, because the writer is already open.
  HANDLE writer = Open(u"\\log.txt", GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  HANDLE reader = Open(u"\\LOG.TXT", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  // A second writer is refused, and a refused truncating open leaves the data alone.
  EXPECT_EQ(Open(u"\\log.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
  EXPECT_EQ(HostRead(Fs() + "/log.txt"), "keep me");
  // A new handle that would deny reading (the reader reads) or writing (the writer writes) is
  // refused as well.
  EXPECT_EQ(Open(u"\\log.txt", GENERIC_READ, FILE_SHARE_WRITE, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(Open(u"\\log.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
  CloseHandle(reader);
  CloseHandle(writer);
  // Share mode 0 tolerates no other handle, so this succeeds only if closing the two above
  // released their claims.
  HANDLE again = Open(u"\\log.txt", GENERIC_WRITE, 0, OPEN_EXISTING);
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  CloseHandle(again);
}

// Runs in the child process and reports through its exit code: 0 when the file opened, 32 for a
// sharing violation and 1 for any other error.
NV_TEST_CHILD(sharedopen) {
  HANDLE h = CreateFileW(u"\\log.txt", GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return 0;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION ? 32 : 1;
}

TEST(Files, ShareModesHoldBetweenPrograms) {
  std::u16string self = nvtest::InstallSelf();
  ASSERT_FALSE(self.empty());
  HostFile("log.txt", "data");
  HANDLE mine = Open(u"\\log.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(mine, INVALID_HANDLE_VALUE);
  // Starts the child, waits up to 30 seconds and returns its exit code. 999 is none of the child's
  // own codes, so a child that did not start cannot pass for a result.
  auto runChild = [&]() -> DWORD {
    PROCESS_INFORMATION pi = {};
    // Held in a string of its own because CreateProcessW takes a writable command line.
    std::u16string cmd = u"nvchild:sharedopen";
    if (!CreateProcessW(self.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        nullptr, &pi)) {
      return 999;
    }
    WaitForSingleObject(pi.hProcess, 30000);
    DWORD code = 999;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return code;
  };
  EXPECT_EQ(runChild(), 32u);  // we share reading only
  CloseHandle(mine);
  // With the parent's handle closed, the same child must succeed, so the refusal above came from
  // sharing alone.
  EXPECT_EQ(runChild(), 0u);
}

TEST(Files, CopyMoveDeleteAndFolders) {
  ASSERT_TRUE(CreateDirectoryW(u"\\cache", nullptr));
  EXPECT_FALSE(CreateDirectoryW(u"\\CACHE", nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  // Only the last folder of a path is made; a missing parent is an error and is not created on the
  // way.
  EXPECT_FALSE(CreateDirectoryW(u"\\a\\b", nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
  HostFile("cache/map.jpg", "image bytes");
  // A time far in the past, for access and modification alike, so a copy stamped with the current
  // time would be noticed.
  struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (Fs() + "/cache/map.jpg").c_str(), old, 0), 0);

  ASSERT_TRUE(CopyFileW(u"\\Cache\\Map.jpg", u"\\cache\\copy.jpg", TRUE));
  EXPECT_EQ(HostRead(Fs() + "/cache/copy.jpg"), "image bytes");
  struct stat st;
  ASSERT_EQ(stat((Fs() + "/cache/copy.jpg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);  // the last write time goes with the copy
  // TRUE forbids overwriting, and the existing copy.jpg counts as taken although the name is given
  // in capitals.
  EXPECT_FALSE(CopyFileW(u"\\cache\\map.jpg", u"\\cache\\COPY.JPG", TRUE));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_EXISTS);
  // A copy onto itself must not destroy the file.
  EXPECT_FALSE(CopyFileW(u"\\cache\\map.jpg", u"\\CACHE\\MAP.JPG", FALSE));
  EXPECT_EQ(HostRead(Fs() + "/cache/map.jpg"), "image bytes");
  EXPECT_FALSE(CopyFileW(u"\\cache\\none.jpg", u"\\cache\\x.jpg", FALSE));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);

  // MoveFileW does not replace an existing file.
  EXPECT_FALSE(MoveFileW(u"\\cache\\copy.jpg", u"\\cache\\map.jpg"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(MoveFileW(u"\\cache\\copy.jpg", u"\\cache\\Moved.jpg"));
  // Looked up without regard to case, the new name finds the source file itself, which must not
  // count as a name already taken.
  ASSERT_TRUE(MoveFileW(u"\\cache\\moved.jpg", u"\\cache\\MOVED.JPG"));  // a change of case
  EXPECT_EQ(Find(u"\\cache\\*"), (std::vector<std::u16string>{u"map.jpg", u"MOVED.JPG"}));

  // Read-only files refuse writing and deleting until the attribute is cleared.
  ASSERT_TRUE(SetFileAttributesW(u"\\cache\\map.jpg", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesW(u"\\cache\\map.jpg"), (DWORD)FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(Open(u"\\cache\\map.jpg", GENERIC_WRITE, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_FALSE(DeleteFileW(u"\\cache\\map.jpg"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  // Setting FILE_ATTRIBUTE_NORMAL is what clears the read-only attribute; the deletion further
  // down needs this.
  ASSERT_TRUE(SetFileAttributesW(u"\\cache\\map.jpg", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(u"\\cache\\map.jpg"), (DWORD)FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesW(u"\\cache"), (DWORD)FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesW(u"\\cache\\none"), INVALID_FILE_ATTRIBUTES);

  // Files and folders have separate calls: DeleteFileW refuses a folder, and RemoveDirectoryW
  // takes one only once it is empty.
  EXPECT_FALSE(DeleteFileW(u"\\cache"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_FALSE(RemoveDirectoryW(u"\\cache"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DIR_NOT_EMPTY);
  EXPECT_TRUE(DeleteFileW(u"\\cache\\MAP.jpg"));
  EXPECT_TRUE(DeleteFileW(u"\\cache\\moved.jpg"));
  EXPECT_FALSE(DeleteFileW(u"\\cache\\moved.jpg"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(RemoveDirectoryW(u"\\Cache"));
  EXPECT_EQ(GetFileAttributesW(u"\\cache"), INVALID_FILE_ATTRIBUTES);

  ULARGE_INTEGER freeToCaller, total, totalFree;
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\", &freeToCaller, &total, &totalFree));
  EXPECT_GT(total.QuadPart, 0u);
  EXPECT_LE(freeToCaller.QuadPart, total.QuadPart);
  // The two totals may be null, so the failure here comes from the missing path.
  EXPECT_FALSE(GetDiskFreeSpaceExW(u"\\missing", &freeToCaller, nullptr, nullptr));
}

TEST(Files, CRuntimeStreamsReadAndWriteUtf16) {
  std::FILE* f = _wfopen(u"\\Log.txt", u"wb");
  ASSERT_NE(f, nullptr);
  // The byte order mark is written like any other character. The stream stores UTF-16 with the low
  // byte first, so 0xFEFF becomes FF FE and 'G' becomes 47 00.
  const WCHAR bom[] = {0xFEFF, 0};
  EXPECT_GE(fputws(bom, f), 0);
  // The clef lies beyond U+FFFF and takes two UTF-16 units, so this line also checks that a
  // surrogate pair survives the round trip.
  EXPECT_GE(fputws(u"Grüße, 𝄞\n", f), 0);
  EXPECT_GE(fputws(u"second line", f), 0);
  std::fclose(f);
  std::string bytes = HostRead(Fs() + "/Log.txt");
  // Guards the four index reads below against a file that is too short.
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xFE);
  EXPECT_EQ(bytes[2], 'G');
  EXPECT_EQ(bytes[3], 0);

  f = _wfopen(u"\\LOG.TXT", u"rb");
  ASSERT_NE(f, nullptr);
  WCHAR line[64];
  // The count includes the terminating null, so 2 leaves room for one unit.
  ASSERT_NE(fgetws(line, 2, f), nullptr);  // room for one unit: the mark
  EXPECT_EQ(line[0], 0xFEFF);
  // The line break is kept in the buffer. The last line has none and is returned as it stands, and
  // only the call after it gives null.
  ASSERT_NE(fgetws(line, 64, f), nullptr);
  EXPECT_EQ(std::u16string(line), u"Grüße, 𝄞\n");
  ASSERT_NE(fgetws(line, 64, f), nullptr);
  EXPECT_EQ(std::u16string(line), u"second line");
  EXPECT_EQ(fgetws(line, 64, f), nullptr);
  std::fclose(f);

  // Checks that the text flag 't' is accepted along with the append mode.
  f = _wfopen(u"\\log.txt", u"a+t");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(_wfopen(u"\\missing.txt", u"r"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  // The file exists, so only the unknown mode can cause this failure, and errno tells it apart
  // from a missing file.
  EXPECT_EQ(_wfopen(u"\\log.txt", u"q"), nullptr);
  EXPECT_EQ(errno, EINVAL);

  EXPECT_EQ(_wrename(u"\\log.txt", u"\\old.txt"), 0);
  // The rename freed this name, so a new source is needed to test a destination that is taken,
  // again in another case.
  HostFile("log.txt");
  EXPECT_EQ(_wrename(u"\\log.txt", u"\\OLD.txt"), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(_wremove(u"\\old.txt"), 0);
  EXPECT_EQ(_wremove(u"\\old.txt"), -1);
  EXPECT_EQ(errno, ENOENT);
}

// A file renamed over another takes its place in one step: the old one is there until the new
// one is, whatever case the old name was made in; a read-only file or a folder is not replaced.
TEST(Files, AMoveThatReplacesTakesTheOldFilesPlaceInOneStep) {
  ASSERT_TRUE(CreateDirectoryW(u"\\replace", nullptr));
  HostFile("replace/Settings.nvs", "old");
  HostFile("replace/new.part", "new");
  // The destination is asked for as settings.nvs, but the listing must show one entry with its
  // stored spelling Settings.nvs and the new contents.
  ASSERT_TRUE(MoveFileExW(u"\\replace\\new.part", u"\\replace\\settings.nvs", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Find(u"\\replace\\*"), (std::vector<std::u16string>{u"Settings.nvs"}));
  EXPECT_EQ(HostRead(Fs() + "/replace/Settings.nvs"), "new");
  // A new name is simply taken; without the flag an existing name refuses, as MoveFileW does.
  HostFile("replace/more.part", "more");
  // The replace flag does not require that there is something to replace.
  ASSERT_TRUE(MoveFileExW(u"\\replace\\more.part", u"\\replace\\other.nvs", MOVEFILE_REPLACE_EXISTING));
  HostFile("replace/again.part", "again");
  EXPECT_FALSE(MoveFileExW(u"\\replace\\again.part", u"\\replace\\other.nvs", 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);

  ASSERT_TRUE(SetFileAttributesW(u"\\replace\\other.nvs", FILE_ATTRIBUTE_READONLY));
  // Even with the flag, a read-only destination is refused, and the contents read next must still
  // be those of the earlier move.
  EXPECT_FALSE(MoveFileExW(u"\\replace\\again.part", u"\\replace\\other.nvs", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_EQ(HostRead(Fs() + "/replace/other.nvs"), "more");
  ASSERT_TRUE(CreateDirectoryW(u"\\replace\\folder", nullptr));
  EXPECT_FALSE(MoveFileExW(u"\\replace\\again.part", u"\\replace\\folder", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  // After three refused moves the source must still be there with its contents, so a refusal costs
  // neither file.
  EXPECT_EQ(HostRead(Fs() + "/replace/again.part"), "again");
}
