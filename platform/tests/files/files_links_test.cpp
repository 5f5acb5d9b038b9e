// Links in the device's file system: one that stays inside fs/ is followed, one that leads out
// is never followed by any call, listed by FindFirstFile or reached through a race in which a
// link takes the place of a folder while a call runs.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/device/device.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/testing/testing.h"

namespace {

std::string Fs() { return nvtest::DeviceRoot() + "/fs"; }
// A sibling of fs/, so a relative link made in a folder directly under fs/ reaches it with
// ../../outside.
std::string Outside() { return nvtest::DeviceRoot() + "/outside"; }

// Writes through the host, not through the calls under test. The parent folder is made first
// because ofstream makes none. A failed ASSERT_TRUE leaves only this helper, so the calling test
// runs on.
void HostFile(const std::string& path, const std::string& content) {
  ASSERT_TRUE(nvdev::MakeDirs(path.substr(0, path.rfind('/'))));
  std::ofstream(path, std::ios::binary) << content;
}

// Names come in readdir's order, which is not sorted, so the callers compare them only with a list
// of one name. A folder that cannot be opened gives an empty list.
std::vector<std::string> HostEntries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (struct dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  return names;
}

struct Listed {
  std::u16string name;
  DWORD size;
  DWORD attributes;
  // Lets EXPECT_EQ compare whole listings, so a wrong size or attribute fails a test just as a
  // wrong name does.
  bool operator==(const Listed&) const = default;
};

// GoogleTest finds this by argument type and prints entries readably on a mismatch. Each UTF-16
// unit is cut to one char, which is enough for the ASCII names used here.
void PrintTo(const Listed& l, std::ostream* os) {
  *os << std::string(l.name.begin(), l.name.end()) << " (" << l.size << " bytes, attributes "
      << l.attributes << ")";
}

// When the search cannot start, nothing is called after FindFirstFileW, so the caller can still
// read its GetLastError value.
std::vector<Listed> List(const std::u16string& pattern) {
  std::vector<Listed> out;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    out.push_back({fd.cFileName, fd.nFileSizeLow, fd.dwFileAttributes});
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return out;
}

// Share mode 0 lets no second handle open the file, so a handle that was obtained must be closed
// before the same file is opened again.
HANDLE Open(const std::u16string& path, DWORD access, DWORD disposition) {
  return CreateFileW(path.c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Exchanges two host entries as fast as the host allows, until it goes: a folder and a link
// trade places again and again while the calls under test walk through them.
class EntrySwapper {
 public:
  EntrySwapper(const std::string& a, const std::string& b)
      : thread_([this, a, b] {
          while (!stop_.load()) {
            // RENAME_EXCHANGE swaps the two entries atomically, so both names exist at every
            // moment; two plain renames would leave gaps in which a call simply finds nothing.
            renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
          }
        }) {}
  ~EntrySwapper() {
    // The flag must be set before the join, or the loop never ends. The join itself is needed
    // because destroying a joinable std::thread ends the program.
    stop_.store(true);
    thread_.join();
  }

 private:
  // Declared before thread_ so that it is initialised before the thread starts to read it.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

TEST(FilesLinks, LinksLeadingOutNeverServeAnyCall) {
  HostFile(Outside() + "/secret.txt", "secret");
  HostFile(Fs() + "/temp/inside.txt", "inside");
  ASSERT_EQ(symlink(Outside().c_str(), (Fs() + "/out").c_str()), 0);
  // The host resolves a relative target from the link's own folder:
  // fs/temp/../../outside/secret.txt is outside/secret.txt.
  ASSERT_EQ(symlink("../../outside/secret.txt", (Fs() + "/temp/rel.lnk").c_str()), 0);
  ASSERT_EQ(symlink((Outside() + "/secret.txt").c_str(), (Fs() + "/temp/abs.lnk").c_str()), 0);
  // The target does not exist, so a creating call that followed this link would make made.txt
  // outside, which the entry check at the end would show.
  ASSERT_EQ(symlink((Outside() + "/made.txt").c_str(), (Fs() + "/temp/dangling").c_str()), 0);
  // Fixes the mode whatever the umask is, so the comparison with 0644 below is exact.
  ASSERT_EQ(chmod((Outside() + "/secret.txt").c_str(), 0644), 0);

  for (const char16_t* link : {u"\\temp\\rel.lnk", u"\\temp\\abs.lnk", u"\\temp\\dangling"}) {
    SCOPED_TRACE(std::string(link, link + std::char_traits<char16_t>::length(link)));
    // The choice matters: OPEN_ALWAYS and CREATE_ALWAYS could make the dangling target, while
    // CREATE_ALWAYS and TRUNCATE_EXISTING could empty secret.txt.
    for (DWORD disposition : {OPEN_EXISTING, OPEN_ALWAYS, CREATE_ALWAYS, TRUNCATE_EXISTING}) {
      EXPECT_EQ(Open(link, GENERIC_READ | GENERIC_WRITE, disposition), INVALID_HANDLE_VALUE);
      EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    }
    for (const char16_t* mode : {u"r", u"w", u"a+"}) EXPECT_EQ(_wfopen(link, mode), nullptr);
    EXPECT_EQ(GetFileAttributesW(link), INVALID_FILE_ATTRIBUTES);
    // Had this reached secret.txt, its write permission would be lost and the mode check below
    // would fail.
    EXPECT_FALSE(SetFileAttributesW(link, FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(CopyFileW(link, u"\\temp\\copy.txt", FALSE));
    // FALSE allows overwriting, so the refusal cannot come merely from the destination name being
    // taken.
    EXPECT_FALSE(CopyFileW(u"\\temp\\inside.txt", link, FALSE));
  }
  // From here the link is a folder in the middle of the path, not its last name.
  EXPECT_FALSE(CreateDirectoryW(u"\\out\\made", nullptr));
  EXPECT_FALSE(MoveFileW(u"\\temp\\inside.txt", u"\\out\\made.txt"));
  EXPECT_FALSE(MoveFileW(u"\\out\\secret.txt", u"\\temp\\taken.txt"));
  EXPECT_FALSE(DeleteFileW(u"\\out\\secret.txt"));

  struct stat st;
  ASSERT_EQ(stat((Outside() + "/secret.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);  // its write permission is not the device's to change
  EXPECT_EQ(HostEntries(Outside()), std::vector<std::string>{"secret.txt"});
  std::ifstream in(Outside() + "/secret.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "secret");
}

TEST(FilesLinks, LinksThatStayInsideAreFollowed) {
  HostFile(Fs() + "/data/real.txt", "12345");
  ASSERT_TRUE(nvdev::MakeDirs(Fs() + "/links"));
  ASSERT_EQ(symlink("../data/real.txt", (Fs() + "/links/rel.lnk").c_str()), 0);
  ASSERT_EQ(symlink((Fs() + "/data").c_str(), (Fs() + "/links/folder").c_str()), 0);
  // The host takes ".." after following the link: folder is fs/data, folder/.. is fs, and
  // links/folder/real.txt from there is fs/data/real.txt. Dropping "folder/.." as text would
  // instead look for links/links/folder, which does not exist.
  ASSERT_EQ(symlink("folder/../links/folder/real.txt", (Fs() + "/links/chain.lnk").c_str()), 0);

  HANDLE h = Open(u"\\LINKS\\rel.lnk", GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(h, nullptr), 5u);
  CloseHandle(h);
  h = Open(u"\\links\\folder\\new.txt", GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  struct stat st;
  EXPECT_EQ(stat((Fs() + "/data/new.txt").c_str(), &st), 0);
  EXPECT_EQ(GetFileAttributesW(u"\\links\\chain.lnk"), (DWORD)FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(CopyFileW(u"\\links\\chain.lnk", u"\\links\\copy.txt", TRUE));
  EXPECT_EQ(GetFileAttributesW(u"\\links\\copy.txt"), (DWORD)FILE_ATTRIBUTE_NORMAL);
  // Deleting a link removes the link, not what it leads to.
  EXPECT_TRUE(DeleteFileW(u"\\links\\rel.lnk"));
  EXPECT_EQ(stat((Fs() + "/data/real.txt").c_str(), &st), 0);
}

TEST(FilesLinks, FindListsOnlyWhatLiesInsideTheDevice) {
  HostFile(Outside() + "/secret.txt", "secret");
  HostFile(Fs() + "/d/a.txt", "1");
  HostFile(Fs() + "/d/b.txt", "12345");
  ASSERT_EQ(symlink("b.txt", (Fs() + "/d/in.lnk").c_str()), 0);
  ASSERT_EQ(symlink((Outside() + "/secret.txt").c_str(), (Fs() + "/d/out.lnk").c_str()), 0);
  ASSERT_EQ(symlink("../../outside", (Fs() + "/d/outdir").c_str()), 0);
  ASSERT_EQ(symlink("nothing.txt", (Fs() + "/d/gone.lnk").c_str()), 0);

  // The link that stays inside appears under its own name with the 5 bytes of b.txt, while the two
  // that lead out and the dangling one are left out. The order counts too.
  std::vector<Listed> want = {{u"a.txt", 1, FILE_ATTRIBUTE_NORMAL},
                              {u"b.txt", 5, FILE_ATTRIBUTE_NORMAL},
                              {u"in.lnk", 5, FILE_ATTRIBUTE_NORMAL}};
  EXPECT_EQ(List(u"\\d\\*"), want);
  // The pattern matches out.lnk and outdir by name, yet the search ends as if no entry matched.
  EXPECT_TRUE(List(u"\\d\\out*").empty());
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

TEST(FilesLinks, ALinkSwappedInForAFolderIsNeverFollowedOut) {
  // No file called probe.txt is ever put in race/d, so any success in opening it there means that
  // the link was followed out.
  HostFile(Outside() + "/probe.txt", "outside");
  HostFile(Fs() + "/race/src.txt", "source");
  ASSERT_TRUE(nvdev::MakeDirs(Fs() + "/race/d"));
  ASSERT_EQ(symlink(Outside().c_str(), (Fs() + "/race/swap").c_str()), 0);
  int probeSeen = 0;
  {
    // The inner block ends the swapper, and joins its thread, before the final checks read the
    // folder.
    EntrySwapper swapper(Fs() + "/race/d", Fs() + "/race/swap");
    // Stops early once the outside folder holds anything but its one file, since the test has then
    // already failed.
    for (int round = 0; round < 1500 && HostEntries(Outside()).size() == 1; ++round) {
      // Results of the creating calls are not checked: each may succeed or be refused, depending
      // on whether d is the folder or the link at that moment.
      HANDLE h = Open(u"\\race\\d\\new.txt", GENERIC_WRITE, CREATE_ALWAYS);
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
      if (std::FILE* f = _wfopen(u"\\race\\d\\stream.txt", u"w")) std::fclose(f);
      CreateDirectoryW(u"\\race\\d\\folder", nullptr);
      CopyFileW(u"\\race\\src.txt", u"\\race\\d\\copy.txt", FALSE);
      h = Open(u"\\race\\d\\probe.txt", GENERIC_READ, OPEN_EXISTING);
      if (h != INVALID_HANDLE_VALUE) {
        ++probeSeen;
        CloseHandle(h);
      }
      if (GetFileAttributesW(u"\\race\\d\\probe.txt") != INVALID_FILE_ATTRIBUTES) ++probeSeen;
    }
  }
  EXPECT_EQ(HostEntries(Outside()), std::vector<std::string>{"probe.txt"});
  EXPECT_EQ(probeSeen, 0);
}
