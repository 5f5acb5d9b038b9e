// Commands of a skin's touch areas and sub-views: which program a command starts and with which
// arguments (a stand-in program records them), which skin file it switches to, and what it
// refuses: names that leave the skin's folder tree and program parts that an expanded keyword
// supplied.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/base/ProgramEnvironment.h"
#include "core/registry/Registry.h"
#include "platform/kernel/kernel.h"
#include "platform/testing/testing.h"
#include "skin/commands/SkinCustomCommand.h"
#include "skin/tests/support/skin_testutil.h"

namespace {

const RECT kRect{0, 0, 240, 320};
const std::string kSkin = ";TEXT\nHi\n0,0,50,12,L\nTahoma, 10, BOLD, 0-0-0\n\n";
const char16_t* const kStartedEvent = u"nimbova skin test program started";
const std::u16string kInstall = u"\\program files\\quelmor\\nimbova";

std::filesystem::path HostPath(const std::string& devicePath) {
  std::string relative = devicePath;
  for (char& c : relative) c = c == '\\' ? '/' : c;
  return std::filesystem::path(nvtest::DeviceRoot()) / "fs" / relative.substr(1);
}

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

void InstallRecorder(const std::u16string& devicePath) {
  ASSERT_TRUE(
      nvtest::InstallIntoDevice(nvtest::BuildDir() + "/bin/nv_argument_recorder", devicePath))
      << Narrow(devicePath);
}

void WriteFile(const std::string& devicePath, const std::string& text) {
  std::filesystem::path path = HostPath(devicePath);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The program path and the command-line text the stand-in recorded.
struct Started {
  std::u16string program;
  std::u16string arguments;
};

Started ReadStarted() {
  std::ifstream in(HostPath("\\started.txt"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                  (static_cast<unsigned char>(bytes[i + 1]) << 8));
  size_t newline = text.find(u'\n');
  if (newline == std::u16string::npos) return {text, u""};
  return {text.substr(0, newline), text.substr(newline + 1)};
}

// A root layout loaded from a skin file, so that it has its skin folder.
void LoadRoot(CSkinLayout& layout, const std::string& name) {
  skintest::WriteSkin(name, kSkin);
  ASSERT_TRUE(skintest::SetFile(layout, name));
  ASSERT_TRUE(layout.LoadSkin(kRect, false, false, false, false));
}

class SkinCustomCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY,
                                        u"InstallMainMemoryPath", u"\\storage\\nimbova"));
    DataPaths().Load();
    m_Started = CreateEventW(nullptr, TRUE, FALSE, kStartedEvent);
    ASSERT_NE(m_Started, nullptr);
  }
  void TearDown() override { CloseHandle(m_Started); }

  // Runs the command as the skin wrote it and waits for the stand-in to record its start.
  Started RunAndWait(CSkinLayout& layout, const std::u16string& command) {
    std::filesystem::remove(HostPath("\\started.txt"));
    ResetEvent(m_Started);
    EXPECT_TRUE(HandleCustomCommand(&layout, command.c_str(), command.c_str(), true));
    EXPECT_EQ(WaitForSingleObject(m_Started, 20000), static_cast<DWORD>(WAIT_OBJECT_0));
    return ReadStarted();
  }

  HANDLE m_Started = nullptr;
};

}  // namespace

TEST_F(SkinCustomCommandTest, StartsProgramsWithTheirArguments) {
  CSkinLayout layout;
  LoadRoot(layout, "main.nvc");
  struct Case {
    std::vector<std::u16string> installed;
    std::u16string command;
    std::u16string program;
    std::u16string arguments;
  } cases[] = {
      // The arguments keep the blank that ended the program part, and every blank after it.
      {{kInstall + u"\\nvrec.exe"}, u"nvrec.exe /a b", kInstall + u"\\nvrec.exe", u" /a b"},
      {{u"\\windows\\winrec.exe"},
       u"winrec.exe  two \"quoted words\"",
       u"\\windows\\winrec.exe",
       u"  two \"quoted words\""},
      {{u"\\windows\\system32\\sysrec.exe"},
       u"sysrec.exe -q",
       u"\\windows\\system32\\sysrec.exe",
       u" -q"},
      {{u"\\storage\\nimbova\\memrec.exe"},
       u"memrec.exe 1",
       u"\\storage\\nimbova\\memrec.exe",
       u" 1"},
      {{u"\\tools\\rec.exe"}, u"\\tools\\rec.exe x;y|z", u"\\tools\\rec.exe", u" x;y|z"},
      // A command naming an existing file whole starts it without arguments.
      {{u"\\tools\\plain.exe"}, u"\\tools\\plain.exe", u"\\tools\\plain.exe", u""},
      // With two blanks the first split is tried first, then the second.
      {{kInstall + u"\\first", kInstall + u"\\first second.exe"},
       u"first second.exe third",
       kInstall + u"\\first",
       u" second.exe third"},
      {{kInstall + u"\\alpha beta.exe"},
       u"alpha beta.exe gamma",
       kInstall + u"\\alpha beta.exe",
       u" gamma"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.command));
    for (const std::u16string& path : c.installed) InstallRecorder(path);
    Started started = RunAndWait(layout, c.command);
    EXPECT_EQ(Narrow(started.program), Narrow(c.program));
    EXPECT_EQ(Narrow(started.arguments), Narrow(c.arguments));
  }
  // Starting a program leaves the skin alone.
  EXPECT_EQ(layout.GetName(), skintest::DevicePath("main.nvc"));
}

TEST_F(SkinCustomCommandTest, KeywordsMayOnlyFillInArguments) {
  CSkinLayout layout;
  LoadRoot(layout, "main.nvc");
  InstallRecorder(kInstall + u"\\nvrec.exe");
  InstallRecorder(kInstall + u"\\long name.exe");
  skintest::WriteSkin("other.nvc", kSkin);
  // An argument that an expanded keyword filled in is passed on as it stands.
  std::filesystem::remove(HostPath("\\started.txt"));
  ASSERT_TRUE(
      HandleCustomCommand(&layout, u"nvrec.exe #CITY#", u"nvrec.exe London; rm -rf /", true));
  ASSERT_EQ(WaitForSingleObject(m_Started, 20000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(Narrow(ReadStarted().arguments), " London; rm -rf /");

  struct Case {
    const char16_t* skin;
    const char16_t* evaluated;
  } refused[] = {
      // A program, a longer program name or a skin file that only the expansion names.
      {u"#CITY# /a", u"nvrec.exe /a"},       {u"nvrec#CITY#", u"nvrec.exe x y"},
      {u"long#CITY# a", u"long name.exe a"}, {u"#PAGE#", u"other.nvc"},
      {u"other#N#.nvc", u"other.nvc"},       {u"#PAGE#", kInstall.c_str()},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(Narrow(c.evaluated));
    EXPECT_FALSE(HandleCustomCommand(&layout, c.skin, c.evaluated, false));
    EXPECT_FALSE(HandleCustomCommand(&layout, c.skin, c.evaluated, true));
  }
  EXPECT_EQ(layout.GetName(), skintest::DevicePath("main.nvc"));
  EXPECT_FALSE(layout.IsSwitched());
}

TEST_F(SkinCustomCommandTest, SwitchesTheLayoutAndItsParentsToSkinFiles) {
  struct Case {
    const char* file;
    const char16_t* command;
    const char* chosen;
  } cases[] = {
      {"other.nvc", u"other.nvc", "other.nvc"},
      {"47002/second.nvx", u"second.nvx", "47002/second.nvx"},
      {"47001/third.vnl", u"third.vnl", "47001/third.vnl"},
      {"deeper/fourth.nvc", u"deeper\\fourth.nvc", "deeper/fourth.nvc"},
      // The skin's own folder comes before its sub-folders.
      {"47002/both.nvc", u"both.nvc", "both.nvc"},
  };
  skintest::WriteSkin("both.nvc", kSkin);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    skintest::WriteSkin(c.file, kSkin);
    CSkinLayout root;
    LoadRoot(root, "main.nvc");
    CSkinLayout child(&root);
    EXPECT_TRUE(HandleCustomCommand(&child, c.command, c.command, true));
    EXPECT_EQ(Narrow(child.GetName()), Narrow(skintest::DevicePath(c.chosen)));
    EXPECT_EQ(Narrow(root.GetName()), Narrow(skintest::DevicePath(c.chosen)));
    EXPECT_TRUE(root.IsSwitched());
  }
}

TEST_F(SkinCustomCommandTest, RefusesSkinFilesOutsideTheSkinFolder) {
  skintest::WriteSkin("x.nvc", kSkin);
  skintest::WriteSkin("47002/47002/y.nvc", kSkin);
  WriteFile("\\outside.nvc", kSkin);
  WriteFile("\\Other\\z.nvc", kSkin);
  const char16_t* commands[] = {
      u"..\\x.nvc",          u"..\\..\\outside.nvc", u"./../x.nvc",
      u"sub\\..\\..\\x.nvc", u"\\outside.nvc",       u"\\Other\\z.nvc",
      u"/Other/z.nvc",       u"C:\\Other\\z.nvc",    u"..\\..\\Other\\z.nvc",
      u"...\\x.nvc",
  };
  for (const char16_t* command : commands) {
    SCOPED_TRACE(Narrow(command));
    CSkinLayout root;
    LoadRoot(root, "47002/main.nvc");
    CSkinLayout child(&root);
    // Nothing here is a program either, so nothing is started.
    EXPECT_FALSE(HandleCustomCommand(&child, command, command, true));
    EXPECT_EQ(Narrow(root.GetName()), Narrow(skintest::DevicePath("47002/main.nvc")));
    EXPECT_FALSE(root.IsSwitched());
    EXPECT_FALSE(child.IsSwitched());
  }
  // Inside the tree the same skin is found through the "47002" sub-folder.
  CSkinLayout root;
  LoadRoot(root, "47002/main.nvc");
  EXPECT_TRUE(HandleCustomCommand(&root, u"y.nvc", u"y.nvc", true));
  EXPECT_EQ(Narrow(root.GetName()), Narrow(skintest::DevicePath("47002/47002/y.nvc")));
}

TEST_F(SkinCustomCommandTest, AnswersWithoutRunning) {
  CSkinLayout layout;
  LoadRoot(layout, "main.nvc");
  // Files that exist but cannot be started: with run clear they count as handled, which shows
  // that nothing was tried; with run set the start fails.
  WriteFile("\\program files\\quelmor\\nimbova\\tool.dat", "data");
  skintest::WriteSkin("readme.txt", "not a skin");
  WriteFile("\\plain.dat", "data");
  for (const char16_t* command : {u"tool.dat /x", u"readme.txt", u"\\plain.dat"}) {
    SCOPED_TRACE(Narrow(command));
    EXPECT_TRUE(HandleCustomCommand(&layout, command, command, false));
    EXPECT_FALSE(HandleCustomCommand(&layout, command, command, true));
  }
  // Nothing that exists, an empty command, a blank alone, or no layout: not handled.
  struct Case {
    const char16_t* command;
    CSkinLayout* layout;
  } unhandled[] = {
      {u"missing.exe a b", &layout}, {u"", &layout},         {nullptr, &layout}, {u" ", &layout},
      {u" tool.dat", &layout},       {u"tool.dat", nullptr},
  };
  for (const Case& c : unhandled) {
    SCOPED_TRACE(c.command ? Narrow(c.command) : "null");
    EXPECT_FALSE(HandleCustomCommand(c.layout, c.command, c.command, false));
    EXPECT_FALSE(HandleCustomCommand(c.layout, c.command, c.command, true));
  }
  EXPECT_EQ(layout.GetName(), skintest::DevicePath("main.nvc"));
}
