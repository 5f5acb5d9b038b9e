// What the tests of Skytune as a process share: the keys a person types through the device tool
// (the one the console's tests use), the main window and title waited on, the message boxes it
// logged, the locations it stored, its start and end, the console's start beside it, and a
// device whose outside services are a test server on loopback.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "core/locations/LocationList.h"
#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "core/tests/support/console_screen_testutil.h"
#include "core/tests/support/network_testutil.h"
#include "fetch/download/ConnectionManager.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/testing/started_program.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "platform/window/input.h"
#include "platform/window/window.h"

namespace skytunetest {

inline constexpr char16_t kProgram[] = u"\\program files\\quelmor\\nimbova\\Skytune.exe";

using consoletest::kAttempts;
using consoletest::Quote;
using consoletest::RunTool;

// Each key through a start of the device tool of its own, once the program is idle after the
// one before: a key that opens or closes a window is taken by the program before the next is
// looked for.
inline void Keys(std::initializer_list<const char*> keys) {
  for (const char* key : keys) RunTool(std::string("key Skytune ") + key);
}

// Keys into the box that has the focus (letters, digits, BACK, END) through one start of the
// device tool, each once the program is idle after the one before: a start of the tool per key
// took seconds each on a busy machine, and a page typed into with a few dozen keys ran past the
// test's time.
inline void KeySequence(const std::vector<std::string>& keys) {
  if (keys.empty()) return;
  std::string args = "key Skytune";
  for (const std::string& key : keys) args += " " + key;
  RunTool(args);
}

// Each letter as a key of its own, as a person types it.
inline void Type(const std::string& text) {
  std::vector<std::string> keys;
  for (char c : text) keys.emplace_back(1, c);
  KeySequence(keys);
}

// The text typed into the program's focused box after its own text was taken out: letters and
// digits as keys, any other sign as the character the PC keyboard or the input panel types.
inline void TypeOver(const PROCESS_INFORMATION& program, const std::string& text) {
  std::vector<std::string> keys = {"END"};
  for (int i = 0; i < 12; ++i) keys.emplace_back("BACK");
  for (char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      keys.emplace_back(1, c);
      continue;
    }
    // The keys before it are pressed and handled first.
    KeySequence(keys);
    keys.clear();
    ASSERT_TRUE(nvwin::SendCharToProgram(program.dwProcessId, (WCHAR)c));
  }
  KeySequence(keys);
}

inline HWND MainWindow() { return FindWindowW(u"Nimbova Options", nullptr); }

inline std::string Title() {
  WCHAR text[256] = {};
  HWND window = MainWindow();
  if (!window) return "<none>";
  GetWindowTextW(window, text, 256);
  return nvtext::ToUtf8(text);
}

// Polls until the main window's title is the one wanted (the program works on its own time): the
// title once it reads `wanted`, or as it reads after 30 s, since a page made under the sanitizers
// on a busy machine takes seconds.
inline std::string TitleBecomes(const std::string& wanted) {
  std::string title;
  const DWORD start = GetTickCount();
  for (;;) {
    title = Title();
    if (title == wanted || GetTickCount() - start > 30000) break;
    Sleep(10);
  }
  return title;
}

// Every message box the device showed, with how it was answered.
inline std::string MessageLog() {
  std::ifstream in(nvtest::DeviceRoot() + "/run/msgbox.log");
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Polls until the message boxes' log holds the text (a box is logged once it is answered, which
// may come after the key that opened it was answered); false after 30 s, as TitleBecomes.
inline bool MessageLogShows(const std::string& text) {
  const DWORD start = GetTickCount();
  while (MessageLog().find(text) == std::string::npos) {
    if (GetTickCount() - start > 30000) return false;
    Sleep(10);
  }
  return true;
}

// A text of a location's key; empty when there is none.
inline std::u16string Stored(const std::u16string& code, LPCWSTR name) {
  std::u16string text;
  const std::u16string key = std::u16string(NV_REGISTRY_KEY u"\\") + code;
  (void)ReadSettingString(nullptr, key.c_str(), name, &text);
  return text;
}

// The code of the location with the number (from 1); empty when there is none.
inline std::u16string StoredCode(int number) {
  std::u16string code;
  (void)ReadSettingString(nullptr, NV_REGISTRY_KEY, CityCodeValueName(number).c_str(), &code);
  return code;
}

// The suite installed into the test's device, with one location stored: a program that loads
// the list never makes the default locations, whose question would start a network lookup.
inline void InstallWithOneLocation() {
  RunTool("install --files-only " + Quote(nvtest::BuildDir()));
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, u"CityCode1", u"SLXX0001"));
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY u"\\SLXX0001", u"CityName", u"Sampletown"));
}

// Starts the program with the command line and waits until its window exists.
inline void StartWithWindow(const std::u16string& commandLine, PROCESS_INFORMATION* pi) {
  std::u16string line = commandLine;
  ASSERT_TRUE(CreateProcessW(kProgram, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             nullptr, pi));
  for (int i = 0; i < kAttempts && !MainWindow(); ++i)
    ASSERT_NE(WaitForSingleObject(pi->hProcess, 50), WAIT_OBJECT_0) << "the program ended";
  ASSERT_TRUE(MainWindow());
}

// Starts the program and waits until it is idle on its first screen: a key it ignores is
// answered once that screen is made and painted.
inline void StartIdle(const std::u16string& commandLine, PROCESS_INFORMATION* pi) {
  ASSERT_NO_FATAL_FAILURE(StartWithWindow(commandLine, pi));
  RunTool("key Skytune 0x10");
}

// The program started on its category list, and the locations page opened from it by its key.
inline void StartOnTheLocationsPage(PROCESS_INFORMATION* pi) {
  ASSERT_NO_FATAL_FAILURE(StartIdle(u"", pi));
  Keys({"2"});
  ASSERT_EQ(TitleBecomes("Locations"), "Locations");
}

// Starts the console with the command line and waits until its window exists.
inline void StartConsoleWithWindow(const std::u16string& commandLine, PROCESS_INFORMATION* pi) {
  std::u16string line = commandLine;
  ASSERT_TRUE(CreateProcessW(consoletest::kConsole, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, nullptr, pi));
  for (int i = 0; i < kAttempts && !FindWindowW(u"Skyloom", u"Skyloom"); ++i)
    ASSERT_NE(WaitForSingleObject(pi->hProcess, 50), WAIT_OBJECT_0) << "the console ended";
}

// The program's exit code once it ended by itself within the time; what it reports otherwise.
inline DWORD ExitCodeOnceEnded(const PROCESS_INFORMATION& pi, DWORD timeoutMs) {
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, timeoutMs), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(pi.hProcess, &code);
  return code;
}

// Ends the program as the suite's shutdown broadcast ends it, which it must survive with 0; its
// handles are closed and *pi cleared.
inline void ShutDownAndEnd(PROCESS_INFORMATION* pi, DWORD timeoutMs) {
  PostMessageW(HWND_BROADCAST, m_NV_Msg_ShutdownNow, 0, 0);
  EXPECT_EQ(ExitCodeOnceEnded(*pi, timeoutMs), 0u);
  nvtest::EndStartedProgram(*pi, timeoutMs);
  *pi = {};
}

// Whether the menu's export (without a user the picker takes its proposed name in the root
// folder) has written its file.
inline bool ExportWritten() {
  bool written = false;
  for (int i = 0; i < kAttempts && !written; ++i) {
    Sleep(10);
    written = GetFileAttributesW(u"\\nvsettings.nvs") != INVALID_FILE_ATTRIBUTES;
  }
  return written;
}

inline constexpr char16_t kTemplates[] = u"\\program files\\quelmor\\nimbova\\templates\\";
// The forecast service the shipped position templates name.
inline constexpr char kServiceHost[] = "https://api.open-meteo.com";

// The device's outside services at the test server's address: its connection check pages, no
// proxy, a network, the shipped position templates with the forecast service's address replaced,
// and the clock at the day the fixture pages begin.
inline void ServeTheDeviceFrom(const std::string& base) {
  const std::u16string check = nvtext::FromUtf8(base + "/one");
  for (int i = 0; i < NV_CHECK_PAGE_COUNT; ++i)
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY,
                                        GetConnectionCheckPageValueName(i), check.c_str()));
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY,
                                     u"WebProxyAutomaticSelection", 0));
  dltest::SetPlatformText(u"Network", u"connected");
  for (const char* name : {"OpenMeteoForecast.cwf", "OpenMeteoCurrent.cwf", "OpenMeteoHistory.cwf"})
    ASSERT_TRUE(nvtest::InstallWithTextReplaced(
        std::string(NV_SOURCE_DIR) + "/data/templates/" + name, kServiceHost, base,
        kTemplates + nvtext::FromUtf8(name)))
        << name;
  SYSTEMTIME noon{};
  noon.wYear = 2026, noon.wMonth = 12, noon.wDay = 14, noon.wHour = 12;
  ASSERT_TRUE(SetSystemTime(&noon));
}

}  // namespace skytunetest
