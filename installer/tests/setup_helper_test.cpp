/*
 * Runs the installer's entry points in the order a package installer calls them, InstallInit and
 * InstallExit or UninstallInit and UninstallExit, against the test's device. Each test prepares
 * folders, registry values, timed starts or language libraries, then checks the return codes, what
 * is left on the device and the log of boxes shown. The last test calls the listing and
 * preselection of languages directly.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/base/ProgramEnvironment.h"
#include "core/registry/Registry.h"
#include "installer/LanguageLibraries.h"
#include "installer/SetupHelper.h"
#include "installer/tests/installer_testutil.h"
#include "platform/kernel/kernel.h"
#include "platform/notify/notify.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"

using namespace installertest;

namespace {

const std::u16string kInstall = u"\\program files\\quelmor\\nimbova";

// Every pause is set to 0; with the defaults, the wait for the home screen alone would take 12
// seconds.
CSetupPauses NoPauses() {
  CSetupPauses pauses;
  pauses.afterShutdownMs = pauses.stopAllWaitMs = pauses.afterStopAllMs = 0;
  pauses.removalAfterStopMs = pauses.todayUnloadMs = pauses.betweenUpdaterMs = 0;
  return pauses;
}

// A language library of the installation: a bundle with its language id (and name).
void MakeLanguageLibrary(const std::u16string& fileName, const std::string& id, const std::string& name = "") {
  // Each line of the bundle's source is a text's number, a tab and the text: 29999 holds the
  // language id and 29998 the name. Without a name the second line is left out, so the library has
  // no name of its own to offer.
  const std::string source = nvtest::DeviceRoot() + "/" + nvtext::ToUtf8(fileName) + ".txt";
  std::ofstream(source) << "29999\t" << id << "\n" << (name.empty() ? "" : "29998\t" + name + "\n");
  const std::string target = nvfs::HostPath((kInstall + u"\\" + fileName).c_str(), true);
  // A failed ASSERT ends this helper only; the calling test runs on.
  ASSERT_EQ(nvtest::RunCommand("'" + nvtest::BuildDir() + "/bin/nvbundle' --strings '" + source + "' --output '" +
                               target + "'"),
            0);
}

void MakeInstallFolder() {
  MakeFolder(u"\\program files");
  MakeFolder(u"\\program files\\quelmor");
  MakeFolder(kInstall);
}

// The program of each notification that can be read, in the order of the handles. The first call
// only asks for the count, and with a count of 0 the second is skipped.
std::vector<std::u16string> Programs() {
  std::vector<std::u16string> programs;
  DWORD count = 0;
  CeGetUserNotificationHandles(nullptr, 0, &count);
  std::vector<HANDLE> handles(count);
  if (count) {
    // ASSERT_TRUE would not compile here, because the function returns a value.
    EXPECT_TRUE(CeGetUserNotificationHandles(handles.data(), count, &count));
  }
  for (HANDLE h : handles) {
    DWORD needed = 0;
    CeGetUserNotification(h, 0, &needed, nullptr);
    std::vector<uint64_t> buffer((needed + 7) / 8);
    if (!CeGetUserNotification(h, needed, &needed, reinterpret_cast<LPBYTE>(buffer.data()))) continue;
    programs.push_back(reinterpret_cast<CE_NOTIFICATION_INFO_HEADER*>(buffer.data())->pcent->lpszApplication);
  }
  return programs;
}

void AddTimedStart(const char16_t* program) {
  CE_NOTIFICATION_TRIGGER trigger = {};
  trigger.dwSize = sizeof trigger;
  trigger.dwType = CNT_TIME;
  trigger.lpszApplication = const_cast<WCHAR*>(program);
  trigger.lpszArguments = const_cast<WCHAR*>(u"");
  GetLocalTime(&trigger.stStartTime);
  // A start one year ahead cannot fall due while the test runs.
  trigger.stStartTime.wYear = static_cast<WORD>(trigger.stStartTime.wYear + 1);
  ASSERT_NE(CeSetUserNotificationEx(nullptr, &trigger, nullptr), nullptr);
}

}  // namespace

// The platform check has to come before any change: after the cancelling result 1 there is no
// InstallPath, and the stub's timed start, which an installation would remove, is still
// registered.
TEST(SetupHelper, AnotherPlatformCancelsTheInstallationAndTouchesNothing) {
  nvtest::SetDeviceText(u"PlatformType", u"Smartphone");
  AddTimedStart(u"\\windows\\nvcmstub.exe");
  CSetupHelper setup(NoPauses());
  ASSERT_TRUE(setup.Init(u"Nimbova", u"NV", u"Skyloom.exe", u"."));
  EXPECT_EQ(setup.InstallInit(nullptr, u"\\program files"), 1);
  EXPECT_NE(AnswerLog().find("Cannot install on this Smartphone device.  This edition of Nimbova is for the "
                             "PocketPC."),
            std::string::npos);
  std::u16string path;
  EXPECT_FALSE(RegReadString(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"InstallPath", &path));
  EXPECT_EQ(Programs().size(), 1u);
}

TEST(SetupHelper, InstallationRecordsThePathsAndRemovesOnlyTheStubsTimedStarts) {
  AddTimedStart(u"\\windows\\NVCMStub.exe");
  AddTimedStart(u"\\windows\\other.exe");
  CSetupHelper setup(NoPauses());
  ASSERT_TRUE(setup.Init(u"Nimbova", u"NV", u"Skyloom.exe", u"."));
  EXPECT_EQ(setup.InstallInit(nullptr, u"\\program files"), 0);
  std::u16string path, exe;
  EXPECT_TRUE(RegReadString(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"InstallPath", &path));
  EXPECT_TRUE(RegReadString(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"AppExePath", &exe));
  EXPECT_EQ(path, u"\\program files\\Quelmor\\Nimbova");
  EXPECT_EQ(exe, u"\\program files\\Quelmor\\Nimbova\\Skyloom.exe");
  // The subfolder is the installation path joined with the "." given to Init as its last argument.
  EXPECT_EQ(setup.SubFolder().GetText(), path + u"\\.");
  // Comparing the whole list shows both that the stub's start is gone, in spite of its capitals,
  // and that the other program's start was kept.
  EXPECT_EQ(Programs(), std::vector<std::u16string>{u"\\windows\\other.exe"});
  HKEY key = nullptr;
  // Opening does not create a key, so success means that InstallInit made it.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\Icons\\TGA", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST(SetupHelper, RemovalKeepsOrDeletesTheSettingsAsAnswered) {
  // IDYES saves the settings and the cached picture, IDNO deletes both. Everything is set up again
  // in each round, since the IDNO round has to have something to delete.
  for (const char* answer : {"IDYES", "IDNO"}) {
    const bool keep = std::string(answer) == "IDYES";
    MakeInstallFolder();
    MakeFolder(kInstall + u"\\cache");
    WriteFile(kInstall + u"\\cache\\USNY0996-1.jpg");
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode1", u"USNY0996"));
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, u"Software\\Quelmor\\Galendra", u"Theme", u"dark"));
    // The answer has to be in the script before the box appears, so it is written ahead of
    // UninstallInit.
    ScriptAnswers(std::string(answer) + "\n");
    CSetupHelper setup(NoPauses());
    ASSERT_TRUE(setup.Init(u"Nimbova", u"NV", u"Skyloom.exe", u"."));
    EXPECT_EQ(setup.UninstallInit(nullptr, kInstall.c_str()), 0);
    EXPECT_EQ(setup.UninstallExit(nullptr), 0);
    std::u16string city, theme;
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode1", &city), keep) << answer;
    EXPECT_EQ(Exists(kInstall + u"\\cache\\USNY0996-1.jpg"), keep) << answer;
    // Galendra's settings lie under the same maker's key and must survive either answer.
    EXPECT_TRUE(RegReadString(HKEY_CURRENT_USER, u"Software\\Quelmor\\Galendra", u"Theme", &theme)) << answer;
    EXPECT_NE(AnswerLog().find("caption=\"Save Settings?\" text=\"Would you like to save your Nimbova settings for "
                               "future installation?\""),
              std::string::npos);
  }
}

TEST(SetupHelper, TheHeadlessSetupDialogStoresThePreselectedLanguageAndRemovesTheOthers) {
  MakeInstallFolder();
  MakeLanguageLibrary(u"NV_ENU.dll", "1033", "English");
  MakeLanguageLibrary(u"NV_DEU.dll", "1031", "Deutsch");
  // 2055 (0x0807) is another German: its low ten bits give primary language 7, as do those of 1031
  // (0x0407). That is why this library stays when German is chosen, while French, 1036, is
  // deleted.
  MakeLanguageLibrary(u"NV_DES.dll", "2055");
  MakeLanguageLibrary(u"NV_FRA.dll", "1036");
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"LocaleFilename", 1031));
  LoadLanguageId();
  CSetupHelper setup(NoPauses());
  ASSERT_TRUE(setup.Init(u"Nimbova", u"NV", u"Skyloom.exe", u"."));
  // No updater in this installation: the library says so in its own words and goes on.
  EXPECT_EQ(setup.InstallExit(nullptr, kInstall.c_str(), 0, 0, 0, 0, 0), 0);
  const std::string log = AnswerLog();
  // Nobody answers the dialog here, so its default button, 1, is pressed and the preselected
  // language is taken.
  EXPECT_NE(log.find("dialog caption=\"Nimbova Installation\" press=1 by=default"), std::string::npos) << log;
  EXPECT_NE(log.find("caption=\"Nimbova Error\" text=\"Nimbova component missing.\\nInstallation Error\\nPlease "
                     "re-install Nimbova\""),
            std::string::npos)
      << log;
  DWORD language = 0;
  EXPECT_TRUE(RegReadDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"LocaleFilename", &language));
  EXPECT_EQ(language, 1031u);
  // English is kept although German was chosen.
  EXPECT_TRUE(Exists(kInstall + u"\\NV_ENU.dll"));
  EXPECT_TRUE(Exists(kInstall + u"\\NV_DEU.dll"));
  EXPECT_TRUE(Exists(kInstall + u"\\NV_DES.dll"));
  EXPECT_FALSE(Exists(kInstall + u"\\NV_FRA.dll"));
}

// French is the only usable library, and it matches neither the configured German nor English.
// With nothing to preselect, the stored language stays 1031 and the French library is not deleted.
TEST(SetupHelper, WithoutALanguageToChooseNothingIsStoredOrDeleted) {
  MakeInstallFolder();
  MakeLanguageLibrary(u"NV_FRA.dll", "1036");
  MakeLanguageLibrary(u"NV_XXX.dll", "not a number");
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"LocaleFilename", 1031));
  LoadLanguageId();
  CSetupHelper setup(NoPauses());
  ASSERT_TRUE(setup.Init(u"Nimbova", u"NV", u"Skyloom.exe", u"."));
  EXPECT_EQ(setup.InstallExit(nullptr, kInstall.c_str(), 0, 0, 0, 0, 0), 0);
  DWORD language = 0;
  EXPECT_TRUE(RegReadDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"LocaleFilename", &language));
  EXPECT_EQ(language, 1031u);
  EXPECT_TRUE(Exists(kInstall + u"\\NV_FRA.dll"));
}

TEST(LanguageLibraries, ListOnlyLanguageBundlesAndPreselectByLanguage) {
  MakeInstallFolder();
  MakeLanguageLibrary(u"nv_deu.dll", "1031", "Deutsch");
  MakeLanguageLibrary(u"nv_enu.dll", "1033");
  // Two numbers in one text are not a language id, so this library must not be listed.
  MakeLanguageLibrary(u"nv_bad.dll", "1033 1031");
  // 77777 is above 65535, the largest value a 16-bit language id can have.
  MakeLanguageLibrary(u"nv_none.dll", "77777");
  // A library of code is never run to read its texts.
  ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/lib/NVSetupDLL.dll", kInstall + u"\\nv_code.dll"));
  const auto libraries = nvsetup::ListLanguageLibraries(kInstall);
  // Of the five libraries, only the German and the English one qualify.
  ASSERT_EQ(libraries.size(), 2u);
  EXPECT_EQ(libraries[0].id, 1031u);
  EXPECT_EQ(libraries[0].name, u"Deutsch");
  EXPECT_EQ(libraries[1].id, 1033u);
  // This bundle was made without a name, so the listing has to supply one from elsewhere.
  EXPECT_FALSE(libraries[1].name.empty());

  using L = nvsetup::LanguageLibrary;
  // The expected value is an index into the list, or -1 for no match. The order of preference is
  // the exact id, the same primary language, then English: in the first case 1031 wins at index 2
  // although English stands before it. The id 9 is English without a country, and 1033 (0x0409)
  // has the same 9 in its low ten bits.
  const struct {
    std::vector<LCID> ids;
    LCID configured;
    int expected;
  } cases[] = {
      {{1033, 9, 1031}, 1031, 2},  // the same language
      {{1033, 2055}, 1031, 1},     // the same primary language
      {{1036, 9}, 1031, 1},        // English
      {{1036, 1033}, 1031, 1},     // English by its primary language
      {{1036}, 1031, -1},          // none of them
  };
  for (const auto& c : cases) {
    std::vector<L> list;
    // The texts are the same in every entry, so only the ids and their order can decide.
    for (LCID id : c.ids) list.push_back(L{id, u"x", u"x"});
    EXPECT_EQ(nvsetup::PreselectedLanguage(list, c.configured), c.expected) << c.ids.size();
  }
}
