// Loading the graphics resource library: the file chosen by the screen's resolution, the two
// installation folders, the self-test with its retries, and what is logged when nothing loads.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/base/ProgramEnvironment.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/ScreenDpi.h"
#include "core/log/DebugLog.h"
#include "core/settings/BaseOptions.h"
#include "core/signalling/Signalling.h"
#include "core/tests/support/alphaimage_testutil.h"
#include "core/tests/support/signalling_testutil.h"
#include "platform/resource/resource.h"

using namespace imgtest;

namespace {

const char16_t kQvga[] = u"\\program files\\quelmor\\nimbova\\NVResQVGA.dll";
const char16_t kVga[] = u"\\program files\\quelmor\\nimbova\\NVResVGA.dll";

void EnableLogging() {
  ASSERT_TRUE(RegWriteUserDword(nullptr, NV_REGISTRY_KEY, u"Debug", 1));
  SetProgramLogFileName(u"NV_test.txt");
  BaseOptions().Load(nullptr);
}

// The log's text (its characters are plain ASCII here).
std::string LogText() {
  std::string bytes = ReadHostBytes(HostOf(u"\\NV_test.txt"));
  std::string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += bytes[i];
  return text;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The log writer runs on its own thread; waits (bounded) until the text holds the part n times.
bool WaitForLog(const std::string& part, size_t n) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Count(LogText(), part) < n) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

int PictureWidth(int id) {
  int width = 0, height = 0;
  return GetResourceImageSize(id, &width, &height) ? width : -1;
}

}  // namespace

TEST(GraphicsLibrary, QvgaScreensLoadTheQvgaLibrary) {
  SetScreenDpi(96);
  BuildLibrary("library_qvga.txt", kQvga);
  BuildLibrary("library_vga.txt", kVga);
  DataPaths().Load();
  HMODULE module = GetGraphicsResourceDll();
  ASSERT_NE(module, nullptr);
  EXPECT_FALSE(ScreenDpi().highRes);
  EXPECT_EQ(PictureWidth(133), 5);
  // Kept until freed; then loaded afresh.
  EXPECT_EQ(GetGraphicsResourceDll(), module);
  FreeGraphicsResourceDll();
  EXPECT_NE(GetGraphicsResourceDll(), nullptr);
  EXPECT_EQ(PictureWidth(133), 5);
}

TEST(GraphicsLibrary, HighResolutionScreensLoadTheVgaLibrary) {
  SetScreenDpi(192);
  BuildLibrary("library_qvga.txt", kQvga);
  BuildLibrary("library_vga.txt", kVga);
  DataPaths().Load();
  ASSERT_NE(GetGraphicsResourceDll(), nullptr);
  EXPECT_TRUE(ScreenDpi().highRes);
  EXPECT_EQ(PictureWidth(133), 10);
}

TEST(GraphicsLibrary, MainMemoryFolderFirstThenInstallationFolder) {
  SetScreenDpi(96);
  ASSERT_TRUE(RegWriteUserString(nullptr, NV_REGISTRY_KEY, u"InstallMainMemoryPath", u"\\main"));
  BuildLibrary("library_qvga.txt", kQvga);
  DataPaths().Load();
  ASSERT_NE(GetGraphicsResourceDll(), nullptr);  // from the installation folder
  EXPECT_EQ(PictureWidth(133), 5);
  FreeGraphicsResourceDll();

  // The same name in the main-memory folder wins (here the larger picture tells it apart).
  BuildLibrary("library_vga.txt", u"\\main\\NVResQVGA.dll");
  ASSERT_NE(GetGraphicsResourceDll(), nullptr);
  EXPECT_EQ(PictureWidth(133), 10);
}

TEST(GraphicsLibrary, NoLibraryMeansThreeQuickAttemptsAndFalseFromDrawing) {
  SetScreenDpi(96);
  EnableLogging();
  DataPaths().Load();
  // Only a damaged library is worth a pause before the next attempt; a missing one is not (how
  // long the attempts took says nothing on a busy machine, so the log's order tells it instead).
  EXPECT_EQ(GetGraphicsResourceDll(), nullptr);
  EXPECT_TRUE(WaitForLog("Get Graphics Resource - unable to gain access to graphics resource", 1));
  std::string log = LogText();
  EXPECT_EQ(Count(log, "Get Graphics Resource - failed to load suitable resource file"), 3u) << log;
  EXPECT_LT(log.find("failed to load suitable resource file"), log.find("unable to gain access"));

  Canvas canvas(8, 8, RGB(1, 2, 3));
  std::vector<COLORREF> before = canvas.All();
  int w = 7, h = 7;
  EXPECT_FALSE(DrawResourceImageAt(canvas.dc(), 4, 4, 133, false, 0));
  EXPECT_FALSE(DrawResourceBitmap(canvas.dc(), 4, 4, 108, false, RGB(255, 0, 0)));
  EXPECT_FALSE(GetResourceImageSize(133, &w, &h));
  EXPECT_EQ(w, 7);
  EXPECT_EQ(canvas.All(), before);
}

TEST(GraphicsLibrary, ALibraryFailingItsSelfTestIsUnloadedAndRetried) {
  SetScreenDpi(96);
  EnableLogging();
  RegisterWindowMessages();
  ASSERT_NE(m_NV_Msg_UnloadDLLResources.load(), 0u);
  sigtest::Receiver receiver;
  ASSERT_NE(receiver.Window(), nullptr);
  BuildLibrary("library_broken.txt", kQvga);
  DataPaths().Load();

  DWORD start = GetTickCount();
  EXPECT_EQ(GetGraphicsResourceDll(), nullptr);
  // 100 ms before each further attempt.
  EXPECT_GE(GetTickCount() - start, 200u);
  EXPECT_TRUE(sigtest::PumpUntil(
      [&] { return receiver.Of(m_NV_Msg_UnloadDLLResources).size() >= 3; }, 5000));
  EXPECT_EQ(receiver.Of(m_NV_Msg_UnloadDLLResources).size(), 3u);
  EXPECT_TRUE(WaitForLog("Get Graphics Resource - unable to gain access to graphics resource", 1));
  EXPECT_EQ(Count(LogText(), "failed to load suitable resource file"), 0u);

  // The broken file was let go of each time: a repaired one loads at the next use.
  BuildLibrary("library_qvga.txt", kQvga);
  EXPECT_NE(GetGraphicsResourceDll(), nullptr);
}

TEST(GraphicsLibrary, SelfTestDrawsBitmap108) {
  BuildLibrary("library_qvga.txt", kQvga);
  BuildLibrary("library_broken.txt", kVga);
  HMODULE good = LoadLibraryW(kQvga);
  HMODULE broken = LoadLibraryW(kVga);
  ASSERT_NE(good, nullptr);
  ASSERT_NE(broken, nullptr);
  EXPECT_TRUE(TestGraphicsResource(good));
  EXPECT_FALSE(TestGraphicsResource(broken));
  FreeLibrary(good);
  FreeLibrary(broken);
}
