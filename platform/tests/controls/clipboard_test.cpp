// The device's clipboard: one text shared by every program of the device, opened by one program
// (and one thread) at a time, with the blocks it takes and gives following the handheld's rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "platform/controls/controls.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"

namespace {

// Moves text through the clipboard from this process and from child processes, and checks who may
// open it and what it accepts. Put and Get open and close it around one exchange, while RunChild
// starts this same program again to run one of the NV_TEST_CHILD bodies and returns its exit code.
// The contents are shared state, so what a check reads depends on the last text put.
HLOCAL Block(const std::u16string& text) {
  // LPTR zero-fills the block and the extra character is left as the terminator: "x" takes 4
  // bytes, the last two zero.
  HLOCAL block = LocalAlloc(LPTR, (text.size() + 1) * sizeof(char16_t));
  std::memcpy(block, text.data(), text.size() * sizeof(char16_t));
  return block;
}

bool Put(const std::u16string& text) {
  if (!OpenClipboard(nullptr)) return false;
  EmptyClipboard();
  HLOCAL block = Block(text);
  const bool put = SetClipboardData(CF_UNICODETEXT, block) == block;
  // Once accepted, the block belongs to the clipboard and must not be freed here; a refused one is
  // still ours.
  if (!put) LocalFree(block);
  CloseClipboard();
  return put;
}

std::u16string Get() {
  std::u16string text;
  if (!OpenClipboard(nullptr)) return u"<not opened>";
  // The text is copied while the clipboard is still open, as the block is not ours to use after
  // closing.
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) text = static_cast<const char16_t*>(data);
  CloseClipboard();
  return text;
}

int RunChild(const std::string& command) {
  std::u16string exe = nvtest::InstallSelf();
  std::u16string cmd = nvtext::FromUtf8(command);
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi)) return -1;
  // The exit code is final only after the process ends; before that it reads as STILL_ACTIVE.
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return (int)code;
}

}  // namespace

NV_TEST_CHILD(clipPut) { return Put(nvtext::FromUtf8(args)) ? 0 : 1; }
// The comparison is made in the child because the parent gets back an exit code and not the text.
NV_TEST_CHILD(clipGet) { return Get() == nvtext::FromUtf8(args) ? 0 : 1; }
// Holds the clipboard open until the parent lets go of it.
NV_TEST_CHILD(clipHold) {
  HANDLE held = CreateEventW(nullptr, TRUE, FALSE, u"clipboard test held");
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, u"clipboard test release");
  if (!OpenClipboard(nullptr)) return 1;
  SetEvent(held);
  WaitForSingleObject(release, INFINITE);
  CloseClipboard();
  CloseHandle(held);
  CloseHandle(release);
  return 0;
}

namespace {

TEST(Clipboard, TextIsSharedBetweenTheDevicesPrograms) {
  EXPECT_EQ(RunChild("nvchild:clipPut http://radar.example/é.gif"), 0);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_EQ(Get(), u"http://radar.example/\u00e9.gif");
  ASSERT_TRUE(Put(u"from the parent"));
  EXPECT_EQ(RunChild("nvchild:clipGet from the parent"), 0);
}

TEST(Clipboard, OneProgramAndOneThreadAtATime) {
  HANDLE held = CreateEventW(nullptr, TRUE, FALSE, u"clipboard test held");
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, u"clipboard test release");
  std::thread child([] { EXPECT_EQ(RunChild("nvchild:clipHold"), 0); });
  // Until the child signals, it may not have the clipboard yet and the open below could succeed.
  ASSERT_EQ(WaitForSingleObject(held, INFINITE), (DWORD)WAIT_OBJECT_0);
  EXPECT_FALSE(OpenClipboard(nullptr)) << "another program has it open";
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  SetEvent(release);
  child.join();
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(OpenClipboard(nullptr)) << "the same thread may open it again";
  std::thread other([] { EXPECT_FALSE(OpenClipboard(nullptr)); });
  other.join();
  EXPECT_TRUE(CloseClipboard());
  // Opens are not counted: one close ends both opens above, so a second finds nothing to close.
  EXPECT_FALSE(CloseClipboard());
  CloseHandle(held);
  CloseHandle(release);
}

TEST(Clipboard, CallsNeedItOpenAndTextOnly) {
  HLOCAL block = Block(u"x");
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, block), nullptr) << "not open";
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(SetClipboardData(2 /* a bitmap */, block), nullptr);
  EXPECT_TRUE(EmptyClipboard());
  EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr) << "emptied";
  // A block without a terminator gives the text up to its end.
  HLOCAL unterminated = LocalAlloc(LMEM_FIXED, 3 * sizeof(char16_t));
  std::memcpy(unterminated, u"abc", 3 * sizeof(char16_t));
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, unterminated), unterminated);
  // The pointer is read up to a null, so what comes out must be terminated although the block put
  // in held just the six bytes of "abc".
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GetClipboardData(CF_UNICODETEXT))), u"abc");
  EXPECT_EQ(GetClipboardData(1 /* ANSI text */), nullptr);
  CloseClipboard();
  EXPECT_FALSE(IsClipboardFormatAvailable(1));
  EXPECT_EQ(LocalFree(block), nullptr);
}

}  // namespace
