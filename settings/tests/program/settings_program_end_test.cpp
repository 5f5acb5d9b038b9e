// The settings program's end as a person and the suite bring it about, watched through what the
// program writes on its standard error: in the sanitizer build, the leak checker's report of
// whatever the run left behind.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "core/signalling/Signalling.h"
#include "settings/tests/program/program_test_support.h"

namespace {

using namespace skytunetest;

// It once left its category list and its menu bar behind at every end that did not close its
// main window first ("Nimbova Shutdown Now", the end after an import): the leak checker reported
// both, while the exit code, recorded before the check, said nothing was wrong.
TEST(SettingsProgramEnd, NothingOfARunIsLeftBehindWhicheverWayItEnds) {
  InstallWithOneLocation();
  RegisterWindowMessages();
  struct Case {
    const char* name;
    bool shutdownNow;  // else the Exit of the category list's soft key
  } cases[] = {{"Nimbova Shutdown Now", true}, {"Exit", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    int code = -1;
    // Through the device tool, whose output is the program's too.
    std::thread run([&out, &code] {
      code = nvtest::RunCommand(consoletest::Tool() + " run Skytune.exe 2>&1", &out);
    });
    bool shown = false;
    for (int i = 0; i < kAttempts * 10 && !shown; ++i) {
      shown = MainWindow() != nullptr;
      if (!shown) Sleep(50);
    }
    // Idle on its first screen: a key it ignores is answered once that screen is painted.
    if (shown) RunTool("key Skytune 0x10");
    if (shown && !c.shutdownNow) {
      RunTool("key Skytune F1");
    } else {
      // Also a program that never showed its window is ended, so that the run comes back.
      PostMessageW(HWND_BROADCAST, m_NV_Msg_ShutdownNow, 0, 0);
    }
    run.join();
    ASSERT_TRUE(shown) << out;
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out.find("LeakSanitizer"), std::string::npos) << out;
  }
}

}  // namespace
