// Message boxes answered by the default button and by the device's answer script.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/device/device.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/testing/testing.h"
#include "platform/window/msgbox.h"

// Checks message boxes that nobody touches: a test may write answers to a script file in the run
// directory, calls MessageBoxW, then compares the result and the log lines the boxes left. The
// child entry returns its box's answer as its exit code, which lets a second process take part.
// The script must be written before the first box, and the line counts need a log that starts
// empty.
NV_TEST_CHILD(askOnce) { return MessageBoxW(nullptr, u"From the child", u"Child", MB_YESNO); }

namespace {

std::string ScriptPath() { return nvdev::RunDir() + "/msgbox-script"; }

// A log that does not exist gives an empty list, so callers assert the size before indexing.
std::vector<std::string> LogLines() {
  std::ifstream in(nvdev::RunDir() + "/msgbox.log");
  std::vector<std::string> lines;
  std::string l;
  while (std::getline(in, l)) lines.push_back(l);
  return lines;
}

TEST(MessageBox, DefaultButtons) {
  struct Case {
    UINT type;
    int answer;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_OKCANCEL | MB_DEFBUTTON4, IDOK},  // fewer buttons: the first
      {MB_YESNO | MB_ICONQUESTION | MB_TOPMOST, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_RETRYCANCEL, IDRETRY},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", c.type), c.answer) << c.type;
  // A type with no known button set is refused with 0, and adds no log line: the count below is
  // the eight rows of the table.
  EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", 9), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_EQ(LogLines().size(), 8u);
}

TEST(MessageBox, ScriptedAnswersAndTheRecord) {
  // The temporary stream closes at the end of this statement, so the script is on disk before the
  // first box. The blank line is skipped, the spaces around 7 (IDNO) are ignored, and "yes" stands
  // for IDYES.
  std::ofstream(ScriptPath()) << "IDNO\n\n  7 \nIDOK\nyes\n";
  EXPECT_EQ(MessageBoxW(nullptr, u"Open the \"forum\" page?\nNow", u"Nimbova", MB_YESNO | MB_TOPMOST), IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, u"Second", u"Nimbova", MB_YESNO), IDNO);
  // IDOK is no button of a yes/no box: consumed, and the default answers.
  EXPECT_EQ(MessageBoxW(nullptr, u"Third", u"Nimbova", MB_YESNO | MB_DEFBUTTON2), IDNO);
  // The second button is the default here, so IDYES can only have come from the script.
  EXPECT_EQ(MessageBoxW(nullptr, u"Fourth", nullptr, MB_YESNO | MB_DEFBUTTON2), IDYES);
  EXPECT_EQ(MessageBoxW(nullptr, u"Fifth", u"Nimbova", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);  // script used up

  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 5u);
  // Quotes and line breaks are escaped, which keeps each record on one line.
  EXPECT_EQ(lines[0],
            "caption=\"Nimbova\" text=\"Open the \\\"forum\\\" page?\\nNow\" type=0x00040004 answer=IDNO by=script");
  EXPECT_EQ(lines[1], "caption=\"Nimbova\" text=\"Second\" type=0x00000004 answer=IDNO by=script");
  // The type is MB_YESNO (4) plus MB_DEFBUTTON2 (0x100); the script field names the entry that did
  // not fit.
  EXPECT_EQ(lines[2], "caption=\"Nimbova\" text=\"Third\" type=0x00000104 answer=IDNO by=default script=IDOK");
  EXPECT_EQ(lines[3], "caption=\"Error\" text=\"Fourth\" type=0x00000104 answer=IDYES by=script");
  EXPECT_EQ(lines[4], "caption=\"Nimbova\" text=\"Fifth\" type=0x00000101 answer=IDCANCEL by=default");
}

TEST(MessageBox, AnswersAreSharedByTheDevicesPrograms) {
  std::ofstream(ScriptPath()) << "IDNO\nIDYES\n";
  std::u16string exe = nvtest::InstallSelf();
  std::u16string cmd = u"nvchild:askOnce";
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
  // Waiting for the child to exit fixes the order: it takes IDNO, and the parent's box gets the
  // IDYES that is left.
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 10000), (DWORD)WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, (DWORD)IDNO);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  EXPECT_EQ(MessageBoxW(nullptr, u"From the parent", u"Parent", MB_YESNO | MB_DEFBUTTON2), IDYES);
  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("caption=\"Child\""), std::string::npos);
  EXPECT_NE(lines[1].find("caption=\"Parent\""), std::string::npos);
}

}  // namespace
