// nvdevice as people and scripts use it: the built program, run on this test's device.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/device/device.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/window/msgbox.h"
#include "platform/window/window.h"
#include "platform/testing/testing.h"
#include "tools/nvdevice/tests/nvdevice_testing.h"

using nvdevtest::Get;
using nvdevtest::ModeOf;
using nvdevtest::Nv;
using nvdevtest::ReadFile;
using nvdevtest::SetValue;


// Runs the built tool through Nv and checks the result from three sides: the folders and file
// modes on the host, the settings printed by reg get, and the value types seen through the
// registry API. A second init then has to leave a changed setting alone. Each Get also expects
// exit code 0, so a missing setting is reported as a failure in its own right.
TEST(NvDevice, InitMakesTheDeviceWithItsSettingsAndKeepsChangedOnes) {
  std::string out;
  ASSERT_EQ(Nv("init", &out), 0) << out;
  const std::string root = nvtest::DeviceRoot();
  EXPECT_TRUE(S_ISDIR(ModeOf(root + "/fs")));
  // The mask drops the file type bits and leaves the permissions: only the owner may enter the run
  // folder or read and write the registry. ModeOf gives 0 for a path that does not exist, so an
  // absent file fails these checks too.
  EXPECT_EQ(ModeOf(root + "/run") & 0777, 0700u);
  EXPECT_EQ(ModeOf(root + "/registry.db") & 0777, 0600u);
  for (const char* folder : {"/fs/windows", "/fs/program files/quelmor/nimbova", "/fs/temp"}) {
    EXPECT_TRUE(S_ISDIR(ModeOf(root + folder))) << folder;
  }
  const char* kPlatform = "HKLM\\Platform";
  EXPECT_EQ(Get(kPlatform, "ScreenWidth"), "240");
  EXPECT_EQ(Get(kPlatform, "ScreenHeight"), "320");
  EXPECT_EQ(Get(kPlatform, "DpiX"), "96");
  EXPECT_EQ(Get(kPlatform, "DpiY"), "96");
  EXPECT_EQ(Get(kPlatform, "Orientation"), "0");
  EXPECT_EQ(Get(kPlatform, "LocaleId"), "1033");
  EXPECT_EQ(Get(kPlatform, "ClockOffsetMs"), "0");
  EXPECT_EQ(Get(kPlatform, "Power"), "AC");
  EXPECT_FALSE(Get(kPlatform, "TimeZone").empty());

  // The types the layer reads them with.
  HKEY h = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Platform", 0, KEY_READ, &h), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  // With no data buffer the call reports only type and size, which is all that is compared here.
  ASSERT_EQ(RegQueryValueExW(h, u"DpiX", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, (DWORD)REG_DWORD);
  ASSERT_EQ(RegQueryValueExW(h, u"TimeZone", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, (DWORD)REG_SZ);
  RegCloseKey(h);

  // A second init changes nothing that was set meanwhile.
  ASSERT_EQ(Nv("reg set HKLM\\\\Platform ScreenWidth dword 480"), 0);
  ASSERT_EQ(Nv("init", &out), 0) << out;
  EXPECT_EQ(Get(kPlatform, "ScreenWidth"), "480");
  // Not touched between the two runs, so it must still hold the first run's default.
  EXPECT_EQ(Get(kPlatform, "ScreenHeight"), "320");
}

// Follows values written by reg set through each way of reading them: reg get by name, the
// registry API, and the listing of a whole key. Then come the refused commands, and last the
// deletions, which need the values made at the start.
TEST(NvDevice, RegSetGetDelAndErrors) {
  ASSERT_EQ(Nv("init"), 0);
  const std::string key = "HKCU\\SOFTWARE\\Quelmor\\Nimbova\\Update";
  // Hex input is taken and decimal printed: 0x1e comes back as 30. The lookup below spells the
  // name in lower case, as value names match without regard to case.
  ASSERT_EQ(Nv("reg set '" + key + "' Interval dword 0x1e"), 0);
  EXPECT_EQ(Get(key, "interval"), "30");
  // A negative number is stored as its 32-bit pattern, so -1 is 0xffffffff and reads back as
  // 4294967295.
  ASSERT_EQ(Nv("reg set '" + key + "' Minus dword -1"), 0);
  EXPECT_EQ(Get(key, "Minus"), "4294967295");
  ASSERT_EQ(Nv("reg set '" + key + "' Text sz 'Grüße \"da\" \\x'"), 0);
  // The long root name and a lower-case path must reach the key written as HKCU above. A single
  // value is printed raw, without the escapes the listing adds.
  EXPECT_EQ(Get("HKEY_CURRENT_USER\\software\\quelmor\\nimbova\\update", "Text"), "Grüße \"da\" \\x");

  // The suite's own reader sees what nvdevice wrote.
  HKEY h = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Quelmor\\Nimbova\\Update", 0, KEY_READ, &h),
            ERROR_SUCCESS);
  // The size goes in as the room in the buffer, the four bytes of v, and comes out as the length
  // of the data.
  DWORD v = 0, size = 4, type = 0;
  ASSERT_EQ(RegQueryValueExW(h, u"Interval", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(v, 30u);
  RegCloseKey(h);

  std::string out;
  ASSERT_EQ(Nv("reg get '" + key + "'", &out), 0);
  // Without a value name the key is listed in registry file syntax, in the order the values were
  // set. Numbers become eight hex digits, 30 being 0000001e, and quotes and backslashes each get a
  // backslash in front.
  EXPECT_EQ(out, "\"Interval\"=dword:0000001e\n\"Minus\"=dword:ffffffff\n"
                 "\"Text\"=\"Grüße \\\"da\\\" \\\\x\"\n");

  // Each row is a command line that must exit with 1 and a piece of the message it must print.
  // 4294967296 is 2^32, one more than a dword holds, and 12abc has to be refused rather than read
  // as 12.
  struct Bad {
    const char* args;
    const char* message;
  } bad[] = {
      {"reg get 'HKCU\\SOFTWARE\\Quelmor\\Nimbova\\Update' Missing", "Missing"},
      {"reg get 'HKCU\\SOFTWARE\\Nothing'", "not found"},
      {"reg get 'HKXX\\SOFTWARE'", "unknown key"},
      {"reg set 'HKCU\\SOFTWARE\\Quelmor' N qword 1", "dword or sz"},
      {"reg set 'HKCU\\SOFTWARE\\Quelmor' N dword 12abc", "32-bit"},
      {"reg set 'HKCU\\SOFTWARE\\Quelmor' N dword 4294967296", "32-bit"},
      {"reg del HKCU", "root"},
      {"reg del 'HKCU\\SOFTWARE\\Quelmor\\Nimbova\\Update' Missing", "not found"},
      {"frobnicate", "usage"},
      {"", "usage"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.args);
    EXPECT_EQ(Nv(b.args, &out), 1);
    EXPECT_NE(out.find(b.message), std::string::npos) << out;
  }

  ASSERT_EQ(Nv("reg del '" + key + "' minus"), 0);
  EXPECT_EQ(Nv("reg get '" + key + "' Minus"), 1);
  // Deleting a key takes everything below it: Update, two levels further down, can no longer be
  // read.
  ASSERT_EQ(Nv("reg del 'HKCU\\SOFTWARE\\Quelmor'"), 0);
  EXPECT_EQ(Nv("reg get '" + key + "'"), 1);
}

// Builds a key with awkward values through the API, exports it, deletes it, imports the text and
// exports again. Equal texts show that the format is stable; the API reads at the end show that
// types and lengths survived as well, which text alone could not prove.
TEST(NvDevice, ExportAndImportGiveBackEveryValueExactly) {
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Quelmor\\Nimbova", 0, nullptr, 0,
                            KEY_WRITE, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  DWORD ten = 10;
  std::vector<BYTE> longBinary(60);
  // The cast keeps the low byte, so the pattern wraps: i = 36 gives 252 and i = 37 gives 259,
  // stored as 3.
  for (size_t i = 0; i < longBinary.size(); ++i) longBinary[i] = static_cast<BYTE>(i * 7);
  const WCHAR folder[] = u"\\Storage Card\\\"Nimbova\"";
  // The literal's own terminator supplies the second closing null: a, 0, b, 0, 0 is five
  // characters, the ten bytes expected in the hex(7) line below.
  const WCHAR multi[] = u"a\0b\0";
  const WCHAR twoLines[] = u"one\ntwo";
  const WCHAR noTerminator[] = {u'x', u'y'};
  SetValue(h, u"Debug", REG_DWORD, &ten, 4);
  SetValue(h, u"DebugFolder", REG_SZ, folder, sizeof folder);
  // Two bytes are the terminator alone, an empty string. That differs from Nothing further down,
  // which has no bytes at all and is exported as a bare hex: line.
  SetValue(h, u"Empty", REG_SZ, u"", 2);
  SetValue(h, u"Shape", REG_BINARY, longBinary.data(), longBinary.size());
  SetValue(h, u"List", REG_MULTI_SZ, multi, sizeof multi);
  SetValue(h, u"TwoLines", REG_SZ, twoLines, sizeof twoLines);
  SetValue(h, u"Raw", REG_SZ, noTerminator, sizeof noTerminator);
  SetValue(h, u"Nothing", REG_BINARY, nullptr, 0);
  // The empty name is the key's default value, written as @ in the export. The size counts bytes:
  // seven letters, a space, two units for the clef, which lies outside the 16-bit range, and the
  // terminator make 11 units, or 22 bytes.
  SetValue(h, u"", REG_SZ, u"Ünïcödé 𝄞", 22);
  HKEY sub = nullptr;
  // One call makes both LOC1 and Map0. Neither this key nor Empty Key gets a value, so the export
  // has to write keys for their own sake.
  ASSERT_EQ(RegCreateKeyExW(h, u"LOC1\\Map0", 0, nullptr, 0, KEY_WRITE, nullptr, &sub, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(sub);
  ASSERT_EQ(RegCreateKeyExW(h, u"Empty Key", 0, nullptr, 0, KEY_WRITE, nullptr, &sub, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(sub);
  RegCloseKey(h);

  std::string first;
  ASSERT_EQ(Nv("reg export 'HKCU\\SOFTWARE\\Quelmor'", &first), 0) << first;
  EXPECT_EQ(first.compare(0, 10, "REGEDIT4\n\n"), 0);
  for (const char* line : {"[HKEY_CURRENT_USER\\SOFTWARE\\Quelmor\\Nimbova]\n",
                           "\"Debug\"=dword:0000000a\n",
                           "\"DebugFolder\"=\"\\\\Storage Card\\\\\\\"Nimbova\\\"\"\n",
                           "\"Empty\"=\"\"\n", "@=\"Ünïcödé 𝄞\"\n", "\"Nothing\"=hex:\n",
                           "\"List\"=hex(7):61,00,00,00,62,00,00,00,00,00\n",
                           "[HKEY_CURRENT_USER\\SOFTWARE\\Quelmor\\Nimbova\\LOC1\\Map0]\n",
                           "[HKEY_CURRENT_USER\\SOFTWARE\\Quelmor\\Nimbova\\Empty Key]\n"}) {
    EXPECT_NE(first.find(line), std::string::npos) << line << "\nin\n" << first;
  }
  std::string file = nvtest::DeviceRoot() + "/export.reg";
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // tool opens the file.
  std::ofstream(file, std::ios::binary) << first;

  // With the tree gone, whatever the second export finds can only have come from the imported
  // file.
  ASSERT_EQ(Nv("reg del 'HKCU\\SOFTWARE\\Quelmor'"), 0);
  std::string out;
  ASSERT_EQ(Nv("reg import '" + file + "'", &out), 0) << out;
  std::string second;
  ASSERT_EQ(Nv("reg export 'HKCU\\SOFTWARE\\Quelmor'", &second), 0);
  EXPECT_EQ(second, first);

  // The bytes themselves came back, not only their text.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Quelmor\\Nimbova", 0, KEY_READ, &h),
            ERROR_SUCCESS);
  BYTE buf[128];
  DWORD type = 0, size = sizeof buf;
  ASSERT_EQ(RegQueryValueExW(h, u"Shape", nullptr, &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::vector<BYTE>(buf, buf + size), longBinary);
  // The previous query replaced size with the length it found, so the full room must be set again
  // before each read.
  size = sizeof buf;
  ASSERT_EQ(RegQueryValueExW(h, u"Raw", nullptr, &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, (DWORD)REG_SZ);
  // Two characters and no terminator: had the round trip added one, the size would be 6.
  EXPECT_EQ(size, 4u);
  size = sizeof buf;
  ASSERT_EQ(RegQueryValueExW(h, u"TwoLines", nullptr, &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(reinterpret_cast<const WCHAR*>(buf)), u"one\ntwo");
  RegCloseKey(h);
}

// The first file is sound up to its last line and must leave no trace. The second mixes the
// accepted syntax: a byte order mark, CRLF line ends, a comment, a continued hex line, and the
// deletion of a value and of a key.
TEST(NvDevice, ImportChecksTheWholeFileFirstAndDeletes) {
  ASSERT_EQ(Nv("init"), 0);
  std::string file = nvtest::DeviceRoot() + "/fixture.reg";
  std::ofstream(file, std::ios::binary)
      << "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Quelmor\\Nimbova]\n\"Debug\"=dword:1\n\n"
         "[HKCU\\SOFTWARE\\Quelmor\\Nimbova\\Update]\n\"Bad\"=dword:xyz\n";
  std::string out;
  EXPECT_EQ(Nv("reg import '" + file + "'", &out), 1);
  EXPECT_NE(out.find("line 7"), std::string::npos) << out;
  HKEY h = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Quelmor\\Nimbova", 0, KEY_READ, &h),
            ERROR_FILE_NOT_FOUND);

  std::ofstream(file, std::ios::binary)
      << "\xEF\xBB\xBF" "Windows Registry Editor Version 5.00\r\n\r\n"
         "; a fixture\r\n"
         "[HKEY_CURRENT_USER\\SOFTWARE\\Quelmor\\Nimbova]\r\n"
         "\"Keep\"=\"yes\"\r\n\"Drop\"=dword:00000001\r\n\"Bytes\"=hex:01,02,\\\r\n  03\r\n"
         "[HKEY_CURRENT_USER\\SOFTWARE\\Quelmor\\Nimbova\\Old\\Deep]\r\n"
         "[HKEY_CURRENT_USER\\SOFTWARE\\Quelmor\\Nimbova]\r\n\"Drop\"=-\r\n"
         "[-HKEY_CURRENT_USER\\SOFTWARE\\Quelmor\\Nimbova\\Old]\r\n";
  ASSERT_EQ(Nv("reg import '" + file + "'", &out), 0) << out;
  ASSERT_EQ(Nv("reg get 'HKCU\\SOFTWARE\\Quelmor\\Nimbova'", &out), 0);
  // Drop was set and then removed by =-, and the two halves of Bytes were joined across the
  // continued line. Old went together with its subkey Deep.
  EXPECT_EQ(out, "\"Keep\"=\"yes\"\n\"Bytes\"=hex:01,02,03\n");
  EXPECT_EQ(Nv("reg get 'HKCU\\SOFTWARE\\Quelmor\\Nimbova\\Old'"), 1);
  EXPECT_EQ(Nv("reg import '" + nvtest::DeviceRoot() + "/missing.reg'"), 1);
}

TEST(NvDevice, PathPrintsTheHostPath) {
  ASSERT_EQ(Nv("init"), 0);
  std::string out;
  ASSERT_EQ(Nv("path '\\PROGRAM FILES\\Quelmor\\Nimbova\\NV_upd.txt'", &out), 0);
  // The folders come out in the lower case init gave them, whatever case was asked for, while the
  // file name, which nothing here has created, keeps its spelling.
  EXPECT_EQ(out, nvtest::DeviceRoot() + "/fs/program files/quelmor/nimbova/NV_upd.txt\n");
  // The registry file lies beside fs on the host, so a step up from the device's root would reach
  // it; the path is refused instead.
  EXPECT_EQ(Nv("path '\\..\\registry.db'", &out), 1);
  EXPECT_NE(out.find("access denied"), std::string::npos) << out;
}

// Gives the test an exit code of its choosing. atoi stops at the first character that is no digit,
// so "7 and more words" ends the program with 7.
NV_TEST_CHILD(exitwith) {
  // The whole command line arrives as one text: "nvchild:exitwith CODE words..."
  return std::atoi(args.c_str());
}

// Lays out a small build folder, installs it twice and checks where each file went, then starts a
// copy of this test program by several spellings of its name to see that run passes the exit code
// on.
TEST(NvDevice, InstallLaysOutTheSuiteAndRunStartsItsPrograms) {
  ASSERT_EQ(Nv("init"), 0);
  // A build folder with one program, a resource bundle and a data folder.
  std::string build = nvtest::DeviceRoot() + "/build";
  ASSERT_TRUE(nvdev::MakeDirs(build + "/bin"));
  ASSERT_TRUE(nvdev::MakeDirs(build + "/data/templates"));
  std::ofstream(build + "/bin/nvcmstub.exe") << "#!/bin/sh\nexit 3\n";
  // A file made by a stream has no execute permission, so it is given here for the check after the
  // install that the owner's execute bit was kept.
  chmod((build + "/bin/nvcmstub.exe").c_str(), 0755);
  std::ofstream(build + "/bin/unrelated.exe") << "not part of the suite";
  std::ofstream(build + "/data/NV_ENU.dll") << "bundle";
  std::ofstream(build + "/data/templates/Corvane10day3day.cwf") << "main";
  // The build system's own files beside the data are left out.
  ASSERT_TRUE(nvdev::MakeDirs(build + "/data/lang/CMakeFiles"));
  std::ofstream(build + "/data/Makefile") << "all:";
  std::ofstream(build + "/data/cmake_install.cmake") << "";
  std::ofstream(build + "/data/lang/CMakeFiles/progress.marks") << "1";
  std::string out;
  ASSERT_EQ(Nv("install '" + build + "'", &out), 0) << out;
  const std::string fs = nvtest::DeviceRoot() + "/fs";
  EXPECT_EQ(ReadFile(fs + "/windows/nvcmstub.exe"), "#!/bin/sh\nexit 3\n");
  EXPECT_NE(ModeOf(fs + "/windows/nvcmstub.exe") & 0100, 0u);
  EXPECT_EQ(ReadFile(fs + "/program files/quelmor/nimbova/NV_ENU.dll"), "bundle");
  EXPECT_EQ(ReadFile(fs + "/program files/quelmor/nimbova/templates/Corvane10day3day.cwf"), "main");
  EXPECT_TRUE(S_ISDIR(ModeOf(fs + "/program files/quelmor/nimbova/cache")));
  // A mode of 0 is ModeOf's answer for a path that is not there. The same holds for the list
  // below, where lang must be absent because it held nothing but build system files.
  EXPECT_EQ(ModeOf(fs + "/program files/quelmor/nimbova/unrelated.exe"), 0u);
  for (const char* junk : {"Makefile", "cmake_install.cmake", "lang"}) {
    EXPECT_EQ(ModeOf(fs + "/program files/quelmor/nimbova/" + junk), 0u) << junk;
  }
  // Installing again replaces the files.
  std::ofstream(build + "/data/NV_ENU.dll") << "bundle 2";
  ASSERT_EQ(Nv("install '" + build + "'", &out), 0) << out;
  EXPECT_EQ(ReadFile(fs + "/program files/quelmor/nimbova/NV_ENU.dll"), "bundle 2");
  EXPECT_EQ(Nv("install '" + nvtest::DeviceRoot() + "/nobuild'", &out), 1);

  // run: a bare name is found in the installation folder; the exit code comes through.
  ASSERT_FALSE(nvtest::InstallSelf().empty());
  EXPECT_EQ(Nv("run nvchild.exe nvchild:exitwith 7 and more words", &out), 7) << out;
  EXPECT_EQ(Nv("run NVCHILD nvchild:exitwith 0", &out), 0) << out;
  EXPECT_EQ(Nv("run '\\Program Files\\Quelmor\\Nimbova\\nvchild.exe' nvchild:exitwith 9"), 9);
  EXPECT_EQ(Nv("run nosuch.exe", &out), 1);
  EXPECT_NE(out.find("no program"), std::string::npos) << out;
}

// A program of the device that asks a question and ends with its answer.
NV_TEST_CHILD(askInTheHostWindow) {
  // The button pressed becomes the exit code, which the tests below compare with IDYES or IDNO.
  return MessageBoxW(nullptr, u"Add a location for your position?", u"Nimbova", MB_YESNO);
}

// With a person at the screen, `nvdevice run` of a program that asks a question says on the
// terminal that the question waits in the host window, rather than waiting with nothing shown.
TEST(NvDevice, RunSaysThatAQuestionWaitsInTheHostWindow) {
  ASSERT_EQ(Nv("init"), 0);
  ASSERT_EQ(Nv("reg set 'HKLM\\Platform' UserAtScreen dword 1"), 0);
  ASSERT_FALSE(nvtest::InstallSelf().empty());
  const std::string told = nvtest::DeviceRoot() + "/run-stderr.txt";
  int rc = -1;
  // run blocks until the question is answered, so it needs a thread of its own while this one
  // watches and sends the keys. It calls RunCommand directly because Nv would merge stderr into
  // the output, and here stderr must go to a file that can be read meanwhile. rc may be read only
  // after the join.
  std::thread run([&] {
    rc = nvtest::RunCommand(nvdevtest::Tool() + " run nvchild.exe nvchild:askInTheHostWindow 2>'" +
                            told + "'");
  });
  const std::string notice =
      "nvdevice: nvchild.exe asks a question in the host window (\"Nimbova\"); answer it there\n";
  // The terminal's line comes once the box waits; a minute is plenty on a loaded machine.
  bool seen = false;
  // 600 rounds of 100 ms make the minute. Until the file exists ReadFile returns an empty text, so
  // early rounds simply try again.
  for (int i = 0; i < 600 && !seen; ++i) {
    seen = ReadFile(told).find(notice) != std::string::npos;
    if (!seen) Sleep(100);
  }
  // Answered "No" whatever was seen, so that the program ends.
  EXPECT_EQ(Nv("key nvchild RIGHT"), 0);
  // RIGHT moved from Yes to No, and RETURN presses the button reached.
  EXPECT_EQ(Nv("key nvchild RETURN"), 0);
  run.join();
  EXPECT_TRUE(seen) << ReadFile(told);
  EXPECT_EQ(rc, IDNO);
  // The search above accepts the notice anywhere in the text; equality also rules out a repeat or
  // any other line on stderr.
  EXPECT_EQ(ReadFile(told), notice) << "told once";
}

// A program of the device that starts another one, which asks the question, and waits for it:
// as the updater opens the settings program for a location it added.
NV_TEST_CHILD(startAsker) {
  // CreateProcessW takes the command line as a writable buffer, hence a string of its own rather
  // than a literal.
  std::u16string line = u"nvchild:askInTheHostWindow";
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(u"\\program files\\quelmor\\nimbova\\nvchild.exe", line.data(), nullptr,
                      nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi))
    return 90;
  // The exit code is final only once the process has ended, so the wait has to come before it is
  // asked for. 90 and 91 mark a failed start and a failed query, and neither equals a message box
  // answer.
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 91;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return (int)code;
}

// A question asked by a program that the started one started is told on the terminal too, by
// the asking program's name; the key that answers it ends that program, and is told as taken.
TEST(NvDevice, RunTellsAQuestionOfAProgramItsProgramStarted) {
  ASSERT_EQ(Nv("init"), 0);
  ASSERT_EQ(Nv("reg set 'HKLM\\Platform' UserAtScreen dword 1"), 0);
  ASSERT_FALSE(nvtest::InstallSelf().empty());
  const std::string told = nvtest::DeviceRoot() + "/run-stderr.txt";
  int rc = -1;
  std::thread run([&] {
    rc = nvtest::RunCommand(nvdevtest::Tool() + " run nvchild.exe nvchild:startAsker 2>'" + told + "'");
  });
  const std::string notice =
      "nvdevice: nvchild.exe asks a question in the host window (\"Nimbova\"); answer it there\n";
  bool seen = false;
  for (int i = 0; i < 600 && !seen; ++i) {
    seen = ReadFile(told).find(notice) != std::string::npos;
    if (!seen) Sleep(100);
  }
  // The asking program is the second of the name: by its process id.
  std::vector<HWND> boxes;
  // The lambda captures nothing, so that it can serve as a plain callback; the vector reaches it
  // through the LPARAM. Returning TRUE keeps the enumeration going over the remaining windows.
  EnumWindows(
      [](HWND hwnd, LPARAM found) {
        WCHAR cls[32] = {};
        if (GetClassNameW(hwnd, cls, 32) && std::u16string(cls) == u"NvMessageBox")
          reinterpret_cast<std::vector<HWND>*>(found)->push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&boxes));
  ASSERT_EQ(boxes.size(), 1u);
  DWORD asking = 0;
  GetWindowThreadProcessId(boxes.front(), &asking);
  std::string out;
  // key accepts a process id where the test above gave a name. RETURN without RIGHT first presses
  // Yes.
  EXPECT_EQ(Nv("key " + std::to_string(asking) + " RETURN", &out), 0) << out;
  EXPECT_EQ(out, "") << "the key that ended the program was taken";
  run.join();
  EXPECT_TRUE(seen) << ReadFile(told);
  // The answer climbs through two exit codes, from the asking program to the one that started it,
  // and from there through run.
  EXPECT_EQ(rc, IDYES);
}

