#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/device/device.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/key_reads.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"

namespace {

const WCHAR kKey[] = u"SOFTWARE\\Quelmor\\Nimbova";


HKEY Create(HKEY root, const std::u16string& path, DWORD* disposition = nullptr) {
  HKEY h = nullptr;
  LONG r = RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, disposition);
  EXPECT_EQ(r, ERROR_SUCCESS) << "create " << nvtext::ToUtf8(path);
  return h;
}

LONG SetDword(HKEY h, const std::u16string& name, DWORD v) {
  return RegSetValueExW(h, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
}

LONG SetSz(HKEY h, const std::u16string& name, const std::u16string& text) {
  return RegSetValueExW(h, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * 2));
}

std::vector<std::u16string> ValueNames(HKEY h) {
  std::vector<std::u16string> names;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    DWORD cch = 256;
    LONG r = RegEnumValueW(h, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) break;
    EXPECT_EQ(r, ERROR_SUCCESS);
    if (r != ERROR_SUCCESS) break;
    names.emplace_back(name, cch);
  }
  return names;
}

std::vector<std::u16string> SubKeyNames(HKEY h) {
  std::vector<std::u16string> names;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    DWORD cch = 256;
    LONG r = RegEnumKeyExW(h, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) break;
    EXPECT_EQ(r, ERROR_SUCCESS);
    if (r != ERROR_SUCCESS) break;
    names.emplace_back(name, cch);
  }
  return names;
}

}  // namespace

TEST(Registry, ValuesKeepTheirTypeAndBytes) {
  HKEY h = Create(HKEY_CURRENT_USER, kKey);
  const BYTE bin[] = {0, 1, 2, 0xFF};
  const WCHAR multi[] = u"one\0two\0";  // two texts and the closing empty one
  DWORD dw = 0xDEADBEEF;
  ASSERT_EQ(SetDword(h, u"Dword", dw), ERROR_SUCCESS);
  ASSERT_EQ(SetSz(h, u"Text", u"Grüße"), ERROR_SUCCESS);
  ASSERT_EQ(SetSz(h, u"Empty", u""), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(h, u"Bin", 0, REG_BINARY, bin, sizeof bin), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(h, u"Multi", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi),
                           sizeof multi),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(u"dflt"), 10),
            ERROR_SUCCESS);

  struct Case {
    const WCHAR* name;
    DWORD type;
    std::vector<BYTE> bytes;
  };
  auto bytesOf = [](const void* p, size_t n) {
    return std::vector<BYTE>(static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + n);
  };
  const Case cases[] = {
      {u"Dword", REG_DWORD, bytesOf(&dw, 4)},
      {u"Text", REG_SZ, bytesOf(u"Grüße", 12)},
      {u"Empty", REG_SZ, bytesOf(u"", 2)},
      {u"Bin", REG_BINARY, bytesOf(bin, 4)},
      {u"Multi", REG_MULTI_SZ, bytesOf(multi, sizeof multi)},
      {u"", REG_SZ, bytesOf(u"dflt", 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    BYTE buf[64];
    DWORD type = 99, size = sizeof buf;
    ASSERT_EQ(RegQueryValueExW(h, c.name, nullptr, &type, buf, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(std::vector<BYTE>(buf, buf + size), c.bytes);
  }
  // A DWORD is exactly four bytes.
  EXPECT_EQ(RegSetValueExW(h, u"Short", 0, REG_DWORD, bin, 3), ERROR_INVALID_PARAMETER);
  RegCloseKey(h);
}

TEST(Registry, QuerySizingAndMissingValues) {
  HKEY h = Create(HKEY_CURRENT_USER, kKey);
  ASSERT_EQ(SetSz(h, u"Name", u"0123456789"), ERROR_SUCCESS);  // 22 bytes
  DWORD type = 0, size = 0;
  // No buffer: the size alone.
  ASSERT_EQ(RegQueryValueExW(h, u"Name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 22u);
  EXPECT_EQ(type, (DWORD)REG_SZ);
  // A buffer of one byte, as the suite's string reader first asks: ERROR_MORE_DATA and the size.
  BYTE small[1] = {0x55};
  size = 1;
  EXPECT_EQ(RegQueryValueExW(h, u"Name", nullptr, &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 22u);
  EXPECT_EQ(small[0], 0x55);
  WCHAR text[11];
  size = sizeof text;
  ASSERT_EQ(RegQueryValueExW(h, u"Name", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"0123456789");
  // A text read where a DWORD is expected still reports its real type and size.
  DWORD dw = 0;
  size = 4;
  EXPECT_EQ(RegQueryValueExW(h, u"Name", nullptr, &type, reinterpret_cast<BYTE*>(&dw), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(type, (DWORD)REG_SZ);
  EXPECT_EQ(size, 22u);

  size = 4;
  EXPECT_EQ(RegQueryValueExW(h, u"Missing", nullptr, &type, reinterpret_cast<BYTE*>(&dw), &size),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueW(h, u"Missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExW(h, u"Name", nullptr, &type, reinterpret_cast<BYTE*>(&dw), nullptr),
            ERROR_INVALID_PARAMETER);
  RegCloseKey(h);
}

TEST(Registry, CreateMakesParentsAndOpensWithoutRegardToCase) {
  DWORD disp = 0;
  HKEY h = Create(HKEY_CURRENT_USER, u"SOFTWARE\\Quelmor\\Nimbova\\Update\\Cellular", &disp);
  EXPECT_EQ(disp, (DWORD)REG_CREATED_NEW_KEY);
  ASSERT_EQ(SetDword(h, u"StartUpdate", 7), ERROR_SUCCESS);
  RegCloseKey(h);
  h = Create(HKEY_CURRENT_USER, u"software\\QUELMOR\\nimbova\\update\\cellular", &disp);
  EXPECT_EQ(disp, (DWORD)REG_OPENED_EXISTING_KEY);
  RegCloseKey(h);

  HKEY opened = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\quelmor", 0, KEY_READ, &opened),
            ERROR_SUCCESS);
  HKEY deeper = nullptr;
  ASSERT_EQ(RegOpenKeyExW(opened, u"NIMBOVA\\Update\\CELLULAR", 0, KEY_READ, &deeper),
            ERROR_SUCCESS);
  DWORD v = 0, size = 4, type = 0;
  ASSERT_EQ(RegQueryValueExW(deeper, u"STARTUPDATE", nullptr, &type, reinterpret_cast<BYTE*>(&v),
                             &size),
            ERROR_SUCCESS);
  EXPECT_EQ(v, 7u);
  // The names keep the case they were created with.
  EXPECT_EQ(SubKeyNames(opened), std::vector<std::u16string>{u"Nimbova"});
  EXPECT_EQ(ValueNames(deeper), std::vector<std::u16string>{u"StartUpdate"});
  RegCloseKey(deeper);
  RegCloseKey(opened);

  // The two roots are separate trees.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quelmor", 0, KEY_READ, &opened),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(opened, nullptr);
}

TEST(Registry, NamesCompareWithoutRegardToCaseBeyondAscii) {
  HKEY h = Create(HKEY_CURRENT_USER, u"Ωμέγα\\Ärger");
  ASSERT_EQ(SetDword(h, u"Größe", 1), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(h, u"GRÖßE", 2), ERROR_SUCCESS);  // the same value
  ASSERT_EQ(SetDword(h, u"ΣΟΦΊΑ", 3), ERROR_SUCCESS);
  EXPECT_EQ(ValueNames(h), (std::vector<std::u16string>{u"Größe", u"ΣΟΦΊΑ"}));
  HKEY again = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"ΩΜΈΓΑ\\ärger", 0, KEY_READ, &again), ERROR_SUCCESS);
  DWORD v = 0, size = 4;
  ASSERT_EQ(RegQueryValueExW(again, u"größe", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(v, 2u);
  size = 4;
  ASSERT_EQ(RegQueryValueExW(again, u"σοφία", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(v, 3u);
  EXPECT_EQ(RegDeleteValueW(again, u"gRÖSSE"), ERROR_FILE_NOT_FOUND);  // no full folding: ß is not ss
  RegCloseKey(again);
  RegCloseKey(h);
}

TEST(Registry, EnumerationFollowsCreationAndDeletingShiftsLaterIndexes) {
  HKEY h = Create(HKEY_CURRENT_USER, kKey);
  for (const char* n : {"Zulu", "alpha", "Mike", "bravo"}) ASSERT_EQ(SetDword(h, nvtext::FromUtf8(n), 1), ERROR_SUCCESS);
  // Writing a value again keeps its place.
  ASSERT_EQ(SetSz(h, u"ALPHA", u"changed"), ERROR_SUCCESS);
  EXPECT_EQ(ValueNames(h), (std::vector<std::u16string>{u"Zulu", u"alpha", u"Mike", u"bravo"}));

  // The suite's delete-while-enumerating pattern: index 1 deleted, index 1 is the next one.
  WCHAR name[16];
  DWORD cch = 16;
  ASSERT_EQ(RegEnumValueW(h, 1, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueW(h, name), ERROR_SUCCESS);
  cch = 16;
  ASSERT_EQ(RegEnumValueW(h, 1, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Mike");
  cch = 16;
  EXPECT_EQ(RegEnumValueW(h, 3, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  // Small buffers: the name needs room for its terminator; the data reports its size.
  cch = 4;  // "Mike" needs 5
  EXPECT_EQ(RegEnumValueW(h, 1, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  BYTE one[1];
  DWORD type = 0, size = 1;
  cch = 16;
  EXPECT_EQ(RegEnumValueW(h, 1, name, &cch, nullptr, &type, one, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(type, (DWORD)REG_DWORD);

  for (const char* k : {"Zeta", "beta", "Alpha"}) RegCloseKey(Create(h, nvtext::FromUtf8(k)));
  EXPECT_EQ(SubKeyNames(h), (std::vector<std::u16string>{u"Zeta", u"beta", u"Alpha"}));
  ASSERT_EQ(RegDeleteKeyW(h, u"ZETA"), ERROR_SUCCESS);
  EXPECT_EQ(SubKeyNames(h), (std::vector<std::u16string>{u"beta", u"Alpha"}));
  cch = 4;  // "beta" needs 5
  EXPECT_EQ(RegEnumKeyExW(h, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  RegCloseKey(h);
}

TEST(Registry, WriteIntoAKeyDeletedMeanwhileFails) {
  HKEY loc = Create(HKEY_CURRENT_USER, u"SOFTWARE\\Quelmor\\Nimbova\\LOC1\\Map0");
  ASSERT_EQ(SetDword(loc, u"ImageCRC", 5), ERROR_SUCCESS);
  HKEY parent = Create(HKEY_CURRENT_USER, kKey);
  // Deleting a key takes its sub-keys and their values with it.
  ASSERT_EQ(RegDeleteKeyW(parent, u"loc1"), ERROR_SUCCESS);
  EXPECT_EQ(SetDword(loc, u"ImageCRC", 6), ERROR_KEY_DELETED);
  HKEY sub = nullptr;
  EXPECT_NE(RegCreateKeyExW(loc, u"Frame", 0, nullptr, 0, KEY_WRITE, nullptr, &sub, nullptr),
            ERROR_SUCCESS);
  DWORD v = 0, size = 4;
  EXPECT_NE(RegQueryValueExW(loc, u"ImageCRC", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size),
            ERROR_SUCCESS);
  RegCloseKey(loc);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Quelmor\\Nimbova\\LOC1\\Map0", 0, KEY_READ,
                          &sub),
            ERROR_FILE_NOT_FOUND);
  // Re-creating the key gives a fresh, empty key; the old handle stays dead.
  HKEY fresh = Create(HKEY_CURRENT_USER, u"SOFTWARE\\Quelmor\\Nimbova\\LOC1\\Map0");
  EXPECT_TRUE(ValueNames(fresh).empty());
  RegCloseKey(fresh);

  EXPECT_EQ(RegDeleteKeyW(parent, u"NoSuchKey"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u""), ERROR_ACCESS_DENIED);
  RegCloseKey(parent);
  EXPECT_EQ(RegCloseKey(parent), ERROR_INVALID_HANDLE);
  EXPECT_EQ(SetDword(parent, u"x", 1), ERROR_INVALID_HANDLE);
}

TEST(Registry, QueryInfoKeyCountsAndLongestNames) {
  HKEY h = Create(HKEY_CURRENT_USER, kKey);
  RegCloseKey(Create(h, u"Icons"));
  RegCloseKey(Create(h, u"Notifications"));
  ASSERT_EQ(SetSz(h, u"SkinFilename", u"default.skn"), ERROR_SUCCESS);  // 24 bytes
  ASSERT_EQ(SetDword(h, u"Debug", 1), ERROR_SUCCESS);
  DWORD subKeys = 0, maxSub = 0, values = 0, maxName = 0, maxData = 0;
  FILETIME ft = {};
  ASSERT_EQ(RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &values,
                             &maxName, &maxData, nullptr, &ft),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 2u);
  EXPECT_EQ(maxSub, 13u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(maxName, 12u);
  EXPECT_EQ(maxData, 24u);
  EXPECT_NE(ft.dwHighDateTime, 0u);
  EXPECT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
  RegCloseKey(h);
}

TEST(Registry, StoreIsPrivateAndFollowsTheDeviceRoot) {
  HKEY h = Create(HKEY_CURRENT_USER, kKey);
  ASSERT_EQ(SetDword(h, u"Here", 1), ERROR_SUCCESS);
  struct stat st;
  ASSERT_EQ(stat(nvdev::RegistryPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The change counter beside it, shared by every program of the device.
  ASSERT_EQ(stat((nvtest::DeviceRoot() + "/registry.gen").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Another device: its own, empty store. The open handle finds its key again by path.
  std::string other = nvtest::DeviceRoot() + "/other";
  ASSERT_TRUE(nvdev::MakeDirs(other));
  setenv("NIMBOVA_DEVICE", other.c_str(), 1);
  HKEY probe = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &probe), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(SetDword(h, u"There", 1), ERROR_KEY_DELETED);
  setenv("NIMBOVA_DEVICE", nvtest::DeviceRoot().c_str(), 1);
  DWORD v = 0, size = 4;
  EXPECT_EQ(RegQueryValueExW(h, u"Here", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size),
            ERROR_SUCCESS);
  RegCloseKey(h);
}

TEST(Registry, ThreadsWritingAtOnceLoseNothing) {
  constexpr int kThreads = 4, kEach = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      HKEY h = Create(HKEY_CURRENT_USER, u"SOFTWARE\\Quelmor\\Nimbova\\Threads");
      for (int i = 0; i < kEach; ++i) {
        EXPECT_EQ(SetDword(h, nvtext::FromUtf8("T" + std::to_string(t) + "_" + std::to_string(i)), i),
                  ERROR_SUCCESS);
      }
      RegCloseKey(h);
    });
  }
  for (auto& th : threads) th.join();
  HKEY h = Create(HKEY_CURRENT_USER, u"SOFTWARE\\Quelmor\\Nimbova\\Threads");
  EXPECT_EQ(ValueNames(h).size(), static_cast<size_t>(kThreads * kEach));
  RegCloseKey(h);
}

// A reader that opens, reads and closes for every value, as the suite does at start-up (how fast
// that is, bench_registry_bench measures).
TEST(Registry, ReadingManyValuesOneByOneFindsEach) {
  HKEY h = Create(HKEY_CURRENT_USER, u"SOFTWARE\\Quelmor\\Nimbova\\LOC1");
  for (int i = 0; i < 200; ++i) ASSERT_EQ(SetDword(h, nvtext::FromUtf8("V" + std::to_string(i)), i), ERROR_SUCCESS);
  RegCloseKey(h);
  for (int round = 0; round < 25; ++round) {
    for (int i = 0; i < 200; ++i) {
      HKEY k = nullptr;
      ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Quelmor\\Nimbova\\LOC1", 0, KEY_READ, &k),
                ERROR_SUCCESS);
      DWORD v = 0, size = 4;
      ASSERT_EQ(RegQueryValueExW(k, nvtext::FromUtf8("V" + std::to_string(i)).c_str(), nullptr, nullptr,
                                 reinterpret_cast<BYTE*>(&v), &size),
                ERROR_SUCCESS);
      ASSERT_EQ(v, static_cast<DWORD>(i));
      RegCloseKey(k);
    }
  }
}

// ----- between programs -----

NV_TEST_CHILD(regwriter) {
  // args: "<tag> <count>"
  std::string tag = args.substr(0, args.find(' '));
  int count = std::atoi(args.c_str() + args.find(' ') + 1);
  HANDLE go = OpenEventW(SYNCHRONIZE, FALSE, u"RegistryTestGo");
  if (go) {
    WaitForSingleObject(go, 10000);
    CloseHandle(go);
  }
  for (int i = 0; i < count; ++i) {
    // Both writers create the same keys and write into them, each opening and closing its key.
    std::u16string key = u"SOFTWARE\\Quelmor\\Nimbova\\Shared\\K" + nvtext::FromUtf8(std::to_string(i % 10));
    HKEY h = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h,
                        nullptr) != ERROR_SUCCESS) {
      return 2;
    }
    DWORD v = static_cast<DWORD>(i);
    if (RegSetValueExW(h, nvtext::FromUtf8(tag + std::to_string(i)).c_str(), 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&v), 4) != ERROR_SUCCESS) {
      return 3;
    }
    RegCloseKey(h);
  }
  // A value the parent wrote before starting us is visible here.
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &h) != ERROR_SUCCESS) return 4;
  DWORD v = 0, size = 4;
  if (RegQueryValueExW(h, u"FromParent", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size) !=
          ERROR_SUCCESS ||
      v != 42) {
    return 5;
  }
  RegCloseKey(h);
  return 0;
}

TEST(Registry, TwoProgramsWritingTheSameKeysLoseNothing) {
  std::u16string self = nvtest::InstallSelf();
  ASSERT_FALSE(self.empty());
  HKEY h = Create(HKEY_CURRENT_USER, kKey);
  ASSERT_EQ(SetDword(h, u"FromParent", 42), ERROR_SUCCESS);
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, u"RegistryTestGo");
  ASSERT_NE(go, nullptr);

  constexpr int kCount = 300;
  PROCESS_INFORMATION pi[2] = {};
  const char* tags[2] = {"A", "B"};
  for (int i = 0; i < 2; ++i) {
    std::u16string cmd = nvtext::FromUtf8(std::string("nvchild:regwriter ") + tags[i] + " " + std::to_string(kCount));
    ASSERT_TRUE(CreateProcessW(self.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, nullptr, &pi[i]))
        << GetLastError();
  }
  SetEvent(go);
  for (auto& p : pi) {
    ASSERT_EQ(WaitForSingleObject(p.hProcess, 60000), (DWORD)WAIT_OBJECT_0);
    DWORD code = 99;
    ASSERT_TRUE(GetExitCodeProcess(p.hProcess, &code));
    EXPECT_EQ(code, 0u);
    CloseHandle(p.hProcess);
    CloseHandle(p.hThread);
  }
  CloseHandle(go);

  // The parent sees every value of both writers at once, each in its key.
  HKEY shared = nullptr;
  ASSERT_EQ(RegOpenKeyExW(h, u"Shared", 0, KEY_READ, &shared), ERROR_SUCCESS);
  EXPECT_EQ(SubKeyNames(shared).size(), 10u);
  size_t total = 0;
  for (int k = 0; k < 10; ++k) {
    HKEY sub = nullptr;
    ASSERT_EQ(RegOpenKeyExW(shared, nvtext::FromUtf8("K" + std::to_string(k)).c_str(), 0, KEY_READ, &sub),
              ERROR_SUCCESS);
    total += ValueNames(sub).size();
    RegCloseKey(sub);
  }
  EXPECT_EQ(total, static_cast<size_t>(2 * kCount));
  RegCloseKey(shared);
  RegCloseKey(h);
}

// ----- what one program caches, another changes -----

NV_TEST_CHILD(regop) {
  // args: "set KEY NAME VALUE" | "delval KEY NAME" | "create KEY" | "delkey KEY" | "pairs COUNT"
  std::vector<std::string> a;
  for (size_t pos = 0; pos <= args.size();) {
    size_t end = args.find(' ', pos);
    if (end == std::string::npos) end = args.size();
    if (end > pos) a.push_back(args.substr(pos, end - pos));
    pos = end + 1;
  }
  if (a.empty()) return 10;
  auto key = [&](size_t i) { return nvtext::FromUtf8(a.at(i)); };
  if (a[0] == "pairs") {
    // "First" is always written before "Second" with the same number.
    HKEY first = nullptr, second = nullptr;
    LONG r1 = RegOpenKeyExW(HKEY_CURRENT_USER, u"Pairs\\First", 0, KEY_WRITE, &first);
    LONG r2 = RegOpenKeyExW(HKEY_CURRENT_USER, u"Pairs\\Second", 0, KEY_WRITE, &second);
    if (r1 != ERROR_SUCCESS || r2 != ERROR_SUCCESS) return 11;
    int count = std::atoi(a.at(1).c_str());
    for (int i = 1; i <= count; ++i) {
      if (SetDword(first, u"N", static_cast<DWORD>(i)) != ERROR_SUCCESS) return 12;
      if (SetDword(second, u"N", static_cast<DWORD>(i)) != ERROR_SUCCESS) return 13;
    }
    return 0;
  }
  if (a[0] == "create") {
    HKEY h = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key(1).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h,
                        nullptr) != ERROR_SUCCESS) {
      return 14;
    }
    RegCloseKey(h);
    return 0;
  }
  if (a[0] == "delkey") {
    return RegDeleteKeyW(HKEY_CURRENT_USER, key(1).c_str()) == ERROR_SUCCESS ? 0 : 15;
  }
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key(1).c_str(), 0, KEY_WRITE, &h) != ERROR_SUCCESS) {
    return 16;
  }
  LONG r = 17;
  if (a[0] == "set") r = SetDword(h, key(2), static_cast<DWORD>(std::atoi(a.at(3).c_str())));
  if (a[0] == "delval") r = RegDeleteValueW(h, key(2).c_str());
  RegCloseKey(h);
  return r == ERROR_SUCCESS ? 0 : 18;
}

namespace {

// Runs one change in another program of the device and waits for it to end.
DWORD RunRegOp(const std::string& args) {
  // Installed again on the emptied device of each test of a whole run.
  static const std::u16string kChild = u"\\program files\\quelmor\\nimbova\\nvchild.exe";
  const std::u16string self = GetFileAttributesW(kChild.c_str()) != INVALID_FILE_ATTRIBUTES
                                  ? kChild
                                  : nvtest::InstallSelf(kChild);
  std::u16string cmd = nvtext::FromUtf8("nvchild:regop " + args);
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(self.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      nullptr, &pi)) {
    return 1000;
  }
  DWORD code = 1001;
  if (WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(pi.hProcess, &code);
  }
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return code;
}

LONG GetDword(HKEY h, const std::u16string& name, DWORD* v) {
  DWORD size = 4;
  *v = 0;
  return RegQueryValueExW(h, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(v), &size);
}

DWORD ValueCount(HKEY h) {
  DWORD values = 0;
  EXPECT_EQ(RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                             nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  return values;
}

}  // namespace

TEST(Registry, ChangesByAnotherProgramAreSeenAtOnceWhereAlreadyRead) {
  HKEY h = Create(HKEY_CURRENT_USER, u"Shared\\Settings");
  ASSERT_EQ(SetDword(h, u"Interval", 1), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(h, u"Units", 7), ERROR_SUCCESS);
  DWORD v = 0;
  // Read, enumerate and look up once, so that everything below is already known here.
  ASSERT_EQ(GetDword(h, u"Interval", &v), ERROR_SUCCESS);
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(ValueNames(h), (std::vector<std::u16string>{u"Interval", u"Units"}));
  EXPECT_TRUE(SubKeyNames(h).empty());
  HKEY probe = nullptr;
  EXPECT_EQ(RegOpenKeyExW(h, u"Later", 0, KEY_READ, &probe), ERROR_FILE_NOT_FOUND);

  ASSERT_EQ(RunRegOp("set Shared\\Settings interval 2"), 0u);
  ASSERT_EQ(GetDword(h, u"Interval", &v), ERROR_SUCCESS);
  EXPECT_EQ(v, 2u);

  ASSERT_EQ(RunRegOp("set Shared\\Settings Added 3"), 0u);
  EXPECT_EQ(ValueNames(h), (std::vector<std::u16string>{u"Interval", u"Units", u"Added"}));
  EXPECT_EQ(ValueCount(h), 3u);

  ASSERT_EQ(RunRegOp("delval Shared\\Settings UNITS"), 0u);
  EXPECT_EQ(GetDword(h, u"Units", &v), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ValueNames(h), (std::vector<std::u16string>{u"Interval", u"Added"}));

  ASSERT_EQ(RunRegOp("create Shared\\Settings\\Later"), 0u);
  ASSERT_EQ(RegOpenKeyExW(h, u"later", 0, KEY_READ, &probe), ERROR_SUCCESS);
  RegCloseKey(probe);
  EXPECT_EQ(SubKeyNames(h), std::vector<std::u16string>{u"Later"});

  // This program's own writes after the other's are seen as well.
  ASSERT_EQ(SetDword(h, u"Interval", 5), ERROR_SUCCESS);
  ASSERT_EQ(GetDword(h, u"Interval", &v), ERROR_SUCCESS);
  EXPECT_EQ(v, 5u);
  RegCloseKey(h);
}

TEST(Registry, KeyDeletedByAnotherProgramIsGoneForAnOpenHandle) {
  HKEY h = Create(HKEY_CURRENT_USER, u"Shared\\Location\\Map0");
  ASSERT_EQ(SetDword(h, u"ImageCRC", 9), ERROR_SUCCESS);
  DWORD v = 0;
  ASSERT_EQ(GetDword(h, u"ImageCRC", &v), ERROR_SUCCESS);
  EXPECT_EQ(ValueNames(h).size(), 1u);
  HKEY parent = Create(HKEY_CURRENT_USER, u"Shared");
  EXPECT_EQ(SubKeyNames(parent), std::vector<std::u16string>{u"Location"});

  ASSERT_EQ(RunRegOp("delkey Shared\\Location"), 0u);
  EXPECT_EQ(GetDword(h, u"ImageCRC", &v), ERROR_KEY_DELETED);
  WCHAR name[16];
  DWORD cch = 16;
  EXPECT_EQ(RegEnumValueW(h, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  EXPECT_EQ(SetDword(h, u"ImageCRC", 10), ERROR_KEY_DELETED);
  EXPECT_TRUE(SubKeyNames(parent).empty());
  HKEY again = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Shared\\Location\\Map0", 0, KEY_READ, &again),
            ERROR_FILE_NOT_FOUND);

  // Made again by the other program: a new key, which the old handle does not reach.
  ASSERT_EQ(RunRegOp("create Shared\\Location\\Map0"), 0u);
  ASSERT_EQ(RunRegOp("set Shared\\Location\\Map0 ImageCRC 11"), 0u);
  EXPECT_EQ(GetDword(h, u"ImageCRC", &v), ERROR_KEY_DELETED);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Shared\\Location\\Map0", 0, KEY_READ, &again),
            ERROR_SUCCESS);
  ASSERT_EQ(GetDword(again, u"ImageCRC", &v), ERROR_SUCCESS);
  EXPECT_EQ(v, 11u);
  RegCloseKey(again);
  RegCloseKey(parent);
  RegCloseKey(h);
}

// A reader never sees an older value after a newer one that was written later: while another
// program writes "First" and then "Second" with rising numbers, "First" read after "Second"
// is never behind it.
TEST(Registry, ReaderNeverSeesOlderDataWhileAnotherProgramWrites) {
  RegCloseKey(Create(HKEY_CURRENT_USER, u"Pairs\\First"));
  RegCloseKey(Create(HKEY_CURRENT_USER, u"Pairs\\Second"));
  std::u16string self = nvtest::InstallSelf();
  constexpr int kCount = 300;
  std::u16string cmd = nvtext::FromUtf8("nvchild:regop pairs " + std::to_string(kCount));
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessW(self.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             nullptr, &pi));
  HKEY first = nullptr, second = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Pairs\\First", 0, KEY_READ, &first),
            ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Pairs\\Second", 0, KEY_READ, &second),
            ERROR_SUCCESS);
  int rounds = 0, violations = 0;
  DWORD lastSecond = 0;
  bool running = true;
  while (running) {
    running = WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT;
    DWORD s = 0, f = 0;
    LONG rs = GetDword(second, u"N", &s);
    LONG rf = GetDword(first, u"N", &f);
    if (rs == ERROR_SUCCESS) {
      ASSERT_EQ(rf, ERROR_SUCCESS);
      if (f < s || s < lastSecond) ++violations;
      lastSecond = s;
    }
    ++rounds;
  }
  DWORD code = 99;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(violations, 0) << "in " << rounds << " rounds";
  // The last pair, once the writer has ended.
  DWORD f = 0, s = 0;
  ASSERT_EQ(GetDword(first, u"N", &f), ERROR_SUCCESS);
  ASSERT_EQ(GetDword(second, u"N", &s), ERROR_SUCCESS);
  EXPECT_EQ(f, static_cast<DWORD>(kCount));
  EXPECT_EQ(s, static_cast<DWORD>(kCount));
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  RegCloseKey(first);
  RegCloseKey(second);
}

TEST(Registry, OwnWritesAreSeenAtOnceThroughEveryHandle) {
  HKEY writer = Create(HKEY_CURRENT_USER, kKey);
  HKEY reader = Create(HKEY_CURRENT_USER, u"software\\quelmor\\NIMBOVA");
  ASSERT_EQ(SetSz(writer, u"Text", u"short"), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(writer, u"Count", 1), ERROR_SUCCESS);
  DWORD v = 0;
  ASSERT_EQ(GetDword(reader, u"count", &v), ERROR_SUCCESS);
  DWORD values = 0, maxName = 0, maxData = 0;
  ASSERT_EQ(RegQueryInfoKeyW(reader, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                             &maxName, &maxData, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(maxData, 12u);

  // A longer text in place, a value of another type under an existing name, a new value, a
  // deleted value: each seen by the other handle at once, in place and with its type.
  ASSERT_EQ(SetSz(writer, u"TEXT", u"a longer text"), ERROR_SUCCESS);
  const BYTE two[4] = {2, 0, 0, 0};
  ASSERT_EQ(RegSetValueExW(writer, u"count", 0, REG_BINARY, two, 4), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(writer, u"New", 3), ERROR_SUCCESS);
  BYTE one[1];
  DWORD type = 0, size = 1;
  EXPECT_EQ(RegQueryValueExW(reader, u"text", nullptr, &type, one, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 28u);
  EXPECT_EQ(type, (DWORD)REG_SZ);
  size = 4;
  ASSERT_EQ(RegQueryValueExW(reader, u"Count", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, (DWORD)REG_BINARY);
  EXPECT_EQ(v, 2u);
  EXPECT_EQ(ValueNames(reader), (std::vector<std::u16string>{u"Text", u"Count", u"New"}));
  ASSERT_EQ(RegQueryInfoKeyW(reader, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                             &maxName, &maxData, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, 3u);
  EXPECT_EQ(maxData, 28u);
  ASSERT_EQ(RegDeleteValueW(writer, u"COUNT"), ERROR_SUCCESS);
  EXPECT_EQ(GetDword(reader, u"Count", &v), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ValueNames(reader), (std::vector<std::u16string>{u"Text", u"New"}));
  EXPECT_EQ(RegDeleteValueW(writer, u"Count"), ERROR_FILE_NOT_FOUND);

  // Sub-keys made and deleted here, and a write from another thread.
  EXPECT_TRUE(SubKeyNames(reader).empty());
  RegCloseKey(Create(writer, u"Sub"));
  EXPECT_EQ(SubKeyNames(reader), std::vector<std::u16string>{u"Sub"});
  ASSERT_EQ(RegDeleteKeyW(writer, u"sub"), ERROR_SUCCESS);
  EXPECT_TRUE(SubKeyNames(reader).empty());
  std::thread([writer] { EXPECT_EQ(SetDword(writer, u"New", 4), ERROR_SUCCESS); }).join();
  ASSERT_EQ(GetDword(reader, u"New", &v), ERROR_SUCCESS);
  EXPECT_EQ(v, 4u);
  RegCloseKey(reader);
  RegCloseKey(writer);
}

// SQLite gives a new row the id of a deleted last row again; a handle of the deleted key must
// not reach the key made after it.
TEST(Registry, HandleOfADeletedKeyNeverReachesANewKey) {
  HKEY old = Create(HKEY_CURRENT_USER, u"Old\\Leaf");
  ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Old"), ERROR_SUCCESS);
  HKEY fresh = Create(HKEY_CURRENT_USER, u"Fresh\\Leaf");
  EXPECT_EQ(SetDword(old, u"Stray", 1), ERROR_KEY_DELETED);
  EXPECT_TRUE(ValueNames(fresh).empty());
  RegCloseKey(fresh);
  RegCloseKey(old);
}

// The change counter in registry.gen is odd while a writer is within its change; the word after
// it names the process of the writer that marked last. A writer that died there must not leave
// every program's cache off; a live one must not be disturbed.
TEST(Registry, CounterLeftOddByADeadWriterIsRepaired) {
  HKEY h = Create(HKEY_CURRENT_USER, kKey);
  ASSERT_EQ(SetDword(h, u"Value", 1), ERROR_SUCCESS);
  int fd = open((nvtest::DeviceRoot() + "/registry.gen").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  void* map = mmap(nullptr, 16, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ASSERT_NE(map, MAP_FAILED);
  std::atomic_ref<uint64_t> counter(*static_cast<uint64_t*>(map));
  std::atomic_ref<uint64_t> writer(*(static_cast<uint64_t*>(map) + 1));
  EXPECT_EQ(writer.load(), static_cast<uint64_t>(getpid()));
  const uint64_t even = counter.load();
  ASSERT_EQ(even % 2, 0u);
  DWORD v = 0;

  auto read = [&] {
    DWORD size = 4;
    v = 0;
    return RegQueryValueExW(h, u"Value", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size);
  };

  // A live writer, however long its change takes: its process runs, so its odd counter stays.
  counter.store(even + 1);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(read(), ERROR_SUCCESS);
    EXPECT_EQ(v, 1u);
  }
  EXPECT_EQ(counter.load(), even + 1);
  // It dies: readers that find the counter still odd move it on.
  writer.store(0x7FFFFFF0u);  // beyond any process id
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(read(), ERROR_SUCCESS);
    EXPECT_EQ(v, 1u);
  }
  EXPECT_EQ(counter.load(), even + 2);
  // Changes go on as before.
  ASSERT_EQ(SetDword(h, u"Value", 2), ERROR_SUCCESS);
  EXPECT_EQ(counter.load(), even + 4);
  munmap(map, 16);
  close(fd);
  RegCloseKey(h);
}

// ----- key times, and sibling keys read together -----

namespace {

int64_t Ticks(const FILETIME& ft) {
  return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

int64_t HostNowTicks() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100 + 116444736000000000LL;
}

int64_t InfoTime(HKEY h) {
  FILETIME ft{};
  EXPECT_EQ(RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, &ft),
            ERROR_SUCCESS);
  return Ticks(ft);
}

int64_t EnumTime(HKEY parent, DWORD index) {
  WCHAR name[64];
  DWORD cch = 64;
  FILETIME ft{};
  EXPECT_EQ(RegEnumKeyExW(parent, index, name, &cch, nullptr, nullptr, nullptr, &ft), ERROR_SUCCESS);
  return Ticks(ft);
}

}  // namespace

// A key's time is its latest change: its values written or deleted, its sub-keys made. Read back
// here and, after another program's change, from the store itself.
TEST(Registry, KeyTimesFollowEveryChange) {
  RegCloseKey(Create(HKEY_CURRENT_USER, u"Elsewhere"));
  HKEY parent = Create(HKEY_CURRENT_USER, u"Times");
  HKEY child = Create(HKEY_CURRENT_USER, u"Times\\Child");
  const int64_t made = InfoTime(child);

  struct Case {
    const char* what;
    std::function<LONG()> change;
  };
  const Case cases[] = {
      {"value written", [&] { return SetDword(child, u"A", 1); }},
      {"value written again", [&] { return SetDword(child, u"A", 2); }},
      {"value deleted", [&] { return RegDeleteValueW(child, u"A"); }},
      {"sub-key made", [&] {
         HKEY sub = nullptr;
         LONG r = RegCreateKeyExW(child, u"Sub", 0, nullptr, 0, KEY_WRITE, nullptr, &sub, nullptr);
         if (sub) RegCloseKey(sub);
         return r;
       }},
  };
  int64_t last = made;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t before = HostNowTicks();
    ASSERT_EQ(c.change(), ERROR_SUCCESS);
    const int64_t seen = InfoTime(child);
    EXPECT_GE(seen, before);
    EXPECT_GT(seen, last);
    EXPECT_EQ(EnumTime(parent, 0), seen);
    // Another program's change drops what this one knows: the time comes from the store.
    ASSERT_EQ(RunRegOp("set Elsewhere X 1"), 0u);
    EXPECT_EQ(InfoTime(child), seen);
    EXPECT_EQ(EnumTime(parent, 0), seen);
    last = seen;
  }
  RegCloseKey(child);
  RegCloseKey(parent);
}

// A program that goes through many sibling keys has them read together; each must still read as
// it is stored, however it was reached, and follow later changes by another program.
namespace {

// Sibling keys read one after another have the rest of their tree loaded at once: a few keys
// one statement each, many in one pass over the store's values, whose values may lie together
// or alternate between keys (values added to one key after another's).
void CheckSiblingKeysReadAsStored(int keys, bool alternating) {
  SCOPED_TRACE(testing::Message() << keys << (alternating ? " keys, alternating" : " keys"));
  RegCloseKey(Create(HKEY_CURRENT_USER, u"Elsewhere"));
  HKEY parent = Create(HKEY_CURRENT_USER, u"Siblings");
  std::vector<HKEY> made;
  for (int i = 0; i < keys; ++i)
    made.push_back(Create(parent, u"K" + nvtext::FromUtf8(std::to_string(i))));
  // K1 has no values; K3 only a sub-key.
  auto hasValues = [](int i) { return i != 1 && i != 3; };
  auto write = [&](int i, int n) {
    ASSERT_EQ(SetDword(made[(size_t)i], u"V" + nvtext::FromUtf8(std::to_string(n)), 100 * i + n),
              ERROR_SUCCESS);
  };
  if (alternating) {
    for (int n = 0; n < keys; ++n)
      for (int i = n; i < keys; ++i)
        if (hasValues(i)) write(i, n);
  } else {
    for (int i = 0; i < keys; ++i)
      for (int n = 0; n <= i && hasValues(i); ++n) write(i, n);
  }
  RegCloseKey(Create(made[3], u"Inner"));
  for (HKEY k : made) RegCloseKey(k);
  ASSERT_EQ(SetDword(parent, u"Own", 9), ERROR_SUCCESS);
  auto check = [&](int changed) {
    for (int i = keys - 1; i >= 0; --i) {
      SCOPED_TRACE(i);
      HKEY k = nullptr;
      ASSERT_EQ(RegOpenKeyExW(parent, (u"k" + nvtext::FromUtf8(std::to_string(i))).c_str(), 0,
                              KEY_READ, &k),
                ERROR_SUCCESS);
      std::vector<std::u16string> expected;
      if (hasValues(i)) {
        for (int n = 0; n <= i; ++n) expected.push_back(u"V" + nvtext::FromUtf8(std::to_string(n)));
      }
      if (i == changed) expected.push_back(u"Added");
      EXPECT_EQ(ValueNames(k), expected);
      DWORD v = 0;
      if (hasValues(i)) {
        for (int n = 0; n <= i; ++n) {
          ASSERT_EQ(GetDword(k, u"V" + nvtext::FromUtf8(std::to_string(n)), &v), ERROR_SUCCESS);
          EXPECT_EQ(v, i == changed && n == 0 ? 7u : 100u * i + n);
        }
      } else {
        EXPECT_EQ(GetDword(k, u"V0", &v), ERROR_FILE_NOT_FOUND);
      }
      EXPECT_EQ(SubKeyNames(k),
                i == 3 ? std::vector<std::u16string>{u"Inner"} : std::vector<std::u16string>{});
      RegCloseKey(k);
    }
    DWORD own = 0;
    EXPECT_EQ(GetDword(parent, u"Own", &own), ERROR_SUCCESS);
    EXPECT_EQ(own, 9u);
  };
  // Dropped by another program's change, so that everything is read from the store.
  ASSERT_EQ(RunRegOp("set Elsewhere X 1"), 0u);
  check(-1);
  ASSERT_EQ(RunRegOp("set Siblings\\K4 V0 7"), 0u);
  ASSERT_EQ(RunRegOp("set Siblings\\K4 Added 1"), 0u);
  check(4);
  RegCloseKey(parent);
  ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Siblings"), ERROR_SUCCESS);
}

}  // namespace

TEST(Registry, SiblingKeysReadTogetherReadAsStored) {
  CheckSiblingKeysReadAsStored(6, false);
  CheckSiblingKeysReadAsStored(24, false);
  CheckSiblingKeysReadAsStored(24, true);
}

// The cache keeps data whose every second byte is zero at half its size: every shape of data
// reads back byte for byte, as written in this program, as read again from the store, and after
// rewrites have made the cache pack its data again.
TEST(Registry, DataOfEveryShapeReadsBackByteForByte) {
  auto text = [](const std::u16string& s) {
    const BYTE* p = reinterpret_cast<const BYTE*>(s.c_str());
    return std::vector<BYTE>(p, p + (s.size() + 1) * 2);
  };
  std::vector<BYTE> largeNarrow(20000), largeWide(20000), zeros(10, 0);
  for (size_t i = 0; i < largeNarrow.size(); ++i) largeNarrow[i] = i % 2 ? 0 : BYTE('a' + i % 26);
  for (size_t i = 0; i < largeWide.size(); ++i) largeWide[i] = BYTE(i * 7 + 1);
  struct Case {
    const WCHAR* name;
    DWORD type;
    std::vector<BYTE> bytes;
  };
  const Case cases[] = {
      {u"Empty", REG_BINARY, {}},
      {u"OneZero", REG_BINARY, {0}},
      {u"OddLength", REG_BINARY, {'a', 0, 'b', 0, 'c', 0, 'd', 0, 'e'}},
      {u"Ascii", REG_SZ, text(u"abc")},
      {u"LastHighByte", REG_BINARY, {'a', 0, 'b', 0, 'c', 0, 'd', 1}},
      {u"Latin1", REG_SZ, text(u"Grüße aus Zürich")},
      {u"BeyondLatin1", REG_SZ, text(u"Ωmega, 東京")},
      {u"Zeros", REG_BINARY, zeros},
      {u"Dword", REG_DWORD, {7, 0, 7, 0}},
      {u"LargeNarrow", REG_BINARY, largeNarrow},
      {u"LargeWide", REG_BINARY, largeWide},
  };
  RegCloseKey(Create(HKEY_CURRENT_USER, u"Elsewhere"));
  HKEY h = Create(HKEY_CURRENT_USER, u"Shapes");
  for (const Case& c : cases) {
    ASSERT_EQ(RegSetValueExW(h, c.name, 0, c.type, c.bytes.data(), (DWORD)c.bytes.size()),
              ERROR_SUCCESS);
  }
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    DWORD index = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
      std::vector<BYTE> buf(c.bytes.size() + 8, 0xEE);
      DWORD type = 99, size = (DWORD)buf.size();
      ASSERT_EQ(RegQueryValueExW(h, c.name, nullptr, &type, buf.data(), &size), ERROR_SUCCESS);
      EXPECT_EQ(type, c.type);
      ASSERT_EQ(size, c.bytes.size());
      EXPECT_EQ(std::vector<BYTE>(buf.begin(), buf.begin() + size), c.bytes);
      EXPECT_EQ(buf[size], 0xEE);  // nothing written past the value
      if (size > 0) {
        DWORD small = size - 1;
        EXPECT_EQ(RegQueryValueExW(h, c.name, nullptr, nullptr, buf.data(), &small),
                  ERROR_MORE_DATA);
        EXPECT_EQ(small, size);
      }
      WCHAR name[64];
      DWORD cch = 64;
      std::vector<BYTE> listed(c.bytes.size() + 1);
      size = (DWORD)listed.size();
      ASSERT_EQ(RegEnumValueW(h, index++, name, &cch, nullptr, &type, listed.data(), &size),
                ERROR_SUCCESS);
      EXPECT_EQ(std::vector<BYTE>(listed.begin(), listed.begin() + size), c.bytes);
    }
  };
  check("as written");
  // Dropped by another program's change, so that everything is read from the store.
  ASSERT_EQ(RunRegOp("set Elsewhere X 1"), 0u);
  check("as read from the store");
  // Rewrites of one value, narrow and wide in turn, leave more replaced data than live data.
  for (int i = 0; i < 40; ++i) {
    const std::vector<BYTE>& data = i % 2 ? largeNarrow : largeWide;
    std::vector<BYTE> part(data.begin(), data.begin() + 6000);
    ASSERT_EQ(RegSetValueExW(h, u"Rewritten", 0, REG_BINARY, part.data(), (DWORD)part.size()),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(h, u"Ascii", 0, REG_SZ, text(u"abc").data(), 8), ERROR_SUCCESS);
  }
  check("after rewrites");
  RegCloseKey(h);
}

// A thread that asked for key-by-key reads has each sibling read alone, with its own values; the
// same reads without the scope have the rest of the siblings loaded in one pass.
TEST(Registry, KeyByKeyReadsLoadOnlyTheKeysNamed) {
  const int keys = 20;
  HKEY parent = Create(HKEY_CURRENT_USER, u"ByKey");
  for (int i = 0; i < keys; ++i) {
    HKEY k = Create(parent, u"K" + nvtext::FromUtf8(std::to_string(i)));
    ASSERT_EQ(SetDword(k, u"V", (DWORD)i), ERROR_SUCCESS);
    RegCloseKey(k);
  }
  // A change elsewhere: the cache holds nothing of the siblings.
  RegCloseKey(Create(HKEY_CURRENT_USER, u"Elsewhere"));
  auto readSibling = [&](int i) {
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExW(parent, (u"K" + nvtext::FromUtf8(std::to_string(i))).c_str(), 0,
                            KEY_READ, &k),
              ERROR_SUCCESS);
    DWORD v = 99;
    EXPECT_EQ(GetDword(k, u"V", &v), ERROR_SUCCESS);
    EXPECT_EQ(v, (DWORD)i);
    RegCloseKey(k);
  };
  uint64_t before = nvreg::KeyValueLoads();
  {
    nvreg::KeyByKeyReads keyByKey;
    nvreg::KeyByKeyReads nested;
    for (int i = 0; i < 4; ++i) readSibling(i);
  }
  EXPECT_EQ(nvreg::KeyValueLoads() - before, 4u);
  EXPECT_FALSE(nvreg::KeyByKeyReads::Active());
  before = nvreg::KeyValueLoads();
  // K4 alone; then K5 with the parent and every sibling not read yet, in one pass.
  for (int i = 4; i < 6; ++i) readSibling(i);
  EXPECT_EQ(nvreg::KeyValueLoads() - before, 1u + 1u + (uint64_t)(keys - 5));
  for (int i = 6; i < keys; ++i) readSibling(i);
  EXPECT_EQ(nvreg::KeyValueLoads() - before, 1u + 1u + (uint64_t)(keys - 5));
  RegCloseKey(parent);
}
