// What the category page tests share: a device with the language library and a stand-in for
// the updater that records its command line, the records loaded from the registry, a page made
// on a window thread of the test, and the clicks and choices a user makes on it.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/icons/NimbovaOptionsIcons.h"
#include "core/options/GPSOptions.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/signalling/ProgramLauncher.h"
#include "core/text/SharedString.h"
#include "core/settings/BaseOptions.h"
#include "core/settings/UnitSettings.h"
#include "platform/controls/controls.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"
#include "platform/testing/ui_thread.h"
#include "platform/text/wtext.h"
#include "settings/pages/OptionsPage.h"
#include "settings/pages/FilePicker.h"
#include "settings/records/AllOptions.h"
#include "settings/records/LanguageIdRecord.h"
#include "settings/records/TodayScreenOptions.h"
#include "core/records/DownloadOptions.h"

namespace nvcategories {

inline const std::u16string kInstall = u"\\program files\\quelmor\\nimbova";

inline DWORD StoredDword(const char16_t* name, const char16_t* key = NV_REGISTRY_KEY) {
  DWORD value = 0xDEADBEEF;
  return ReadSettingDword(nullptr, key, name, &value) ? value : 0xDEADBEEF;
}

inline std::string StoredText(const char16_t* name, const char16_t* key = NV_REGISTRY_KEY) {
  std::u16string text;
  return ReadSettingString(nullptr, key, name, &text) ? nvtext::ToUtf8(text) : "<none>";
}

// Answers for the message boxes the page will show, one line each (IDYES, IDNO, IDOK, ...).
inline void ScriptAnswers(const std::string& lines) {
  std::ofstream(nvtest::DeviceRoot() + "/run/msgbox-script") << lines;
}

class CategoryPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/data/NV_ENU.dll", kInstall + u"\\NV_ENU.dll"));
    ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/bin/nv_command_recorder",
                                          kInstall + u"\\nvupdater.exe"));
    FreeLanguageDll();
    CFilePicker::ForgetLastFolder();
    started_ = CreateEventW(nullptr, TRUE, FALSE, u"nimbova test program started");
  }
  void TearDown() override {
    ui_.Run([&] { page_.reset(); });
    CloseHandle(started_);
  }

  // The records as the program loads them at its start.
  static void LoadRecords() {
    DataPaths().Load();
    (void)BaseOptions().Load(nullptr);
    (void)UnitSettings().Load(nullptr);
    (void)g_TodayScreenOptions.Load(static_cast<CSettingsFile*>(nullptr));
    (void)NVUpdateOptions().Load(nullptr);
    (void)GPSOptions().Load(nullptr);
    DownloadOptions().LoadDownloadOptions();
    g_NotificationOptions = LoadNotificationOptions(nullptr);
    (void)g_LanguageIdRecord.Load();
  }

  template <class Page>
  Page* Open() {
    LoadRecords();
    Page* made = nullptr;
    ui_.Run([&] {
      auto page = std::make_unique<Page>();
      made = page.get();
      page_ = std::move(page);
      ASSERT_TRUE(page_->Create(ui_.Main(), u"Page", nullptr, nullptr, nullptr, 0, 0, 240, 300));
    });
    return made;
  }

  // A tap on a button or check box of the page.
  void Click(int slot) {
    ui_.Run([&] { SendMessageW(page_->GetControl(slot), BM_CLICK, 0, 0); });
  }
  // A choice in a drop-down list, as the list reports it.
  void Choose(int slot, int item) {
    ui_.Run([&] {
      HWND list = page_->GetControl(slot);
      SendMessageW(list, CB_SETCURSEL, (WPARAM)item, 0);
      SendMessageW(page_->GetHost(), WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), (LPARAM)list);
    });
  }
  void Type(int slot, const char16_t* text) {
    ui_.Run([&] { SetWindowTextW(page_->GetControl(slot), text); });
  }
  bool Apply() {
    bool result = false;
    ui_.Run([&] { result = page_->Apply(); });
    return result;
  }
  int Selection(int slot) {
    int item = -2;
    ui_.Run([&] { item = (int)SendMessageW(page_->GetControl(slot), CB_GETCURSEL, 0, 0); });
    return item;
  }
  std::string ItemText(int slot, int item) {
    WCHAR text[256] = {};
    ui_.Run([&] { SendMessageW(page_->GetControl(slot), CB_GETLBTEXT, (WPARAM)item, (LPARAM)text); });
    return nvtext::ToUtf8(text);
  }
  int ItemCount(int slot) {
    int count = -1;
    ui_.Run([&] { count = (int)SendMessageW(page_->GetControl(slot), CB_GETCOUNT, 0, 0); });
    return count;
  }
  bool Checked(int slot) {
    bool checked = false;
    ui_.Run([&] { checked = SendMessageW(page_->GetControl(slot), BM_GETCHECK, 0, 0) == BST_CHECKED; });
    return checked;
  }
  bool Enabled(int slot) {
    bool enabled = false;
    ui_.Run([&] { enabled = IsWindowEnabled(page_->GetControl(slot)); });
    return enabled;
  }
  std::string ControlText(int slot) {
    std::u16string text;
    ui_.Run([&] { text = page_->GetControlText(slot); });
    return nvtext::ToUtf8(text);
  }

  // The command line the updater's stand-in was started with; "(none)" when it was not started
  // within the guard time.
  std::string UpdaterStartedWith() {
    if (WaitForSingleObject(started_, 20000) != WAIT_OBJECT_0) return "(none)";
    ResetEvent(started_);
    return StoredText(u"nvupdater.exe", u"SOFTWARE\\NimbovaTest\\Started");
  }
  // After something that must start nothing: a start of our own is then the next one seen (a
  // start the page made would show in its place).
  std::string NextStartAfterNothing() {
    SharedString path;
    path.Format(u"%s\\nvupdater.exe", DataPaths().m_InstallPath.GetText());
    EXPECT_TRUE(LaunchApplication(path.GetText(), u"/nothing-before-this", true));
    return UpdaterStartedWith();
  }

  nvtest::UiThread ui_;
  std::unique_ptr<COptionsPage> page_;
  HANDLE started_ = nullptr;
};

}  // namespace nvcategories
