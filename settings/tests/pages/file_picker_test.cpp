// The file picker: the path a typed name saves to, the way up the folders, the listing order,
// and the dialog answered as on a device without a user (its default button).
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/files/files.h"
#include "platform/testing/testing.h"
#include "platform/testing/ui_thread.h"
#include "platform/text/wtext.h"
#include "settings/pages/FilePicker.h"

namespace {

// Checks CFilePicker in two ways: its path, parent-folder and listing functions are called
// directly, and Show runs on a window thread where nobody answers, so the default button settles
// the result. Text passes through this helper to UTF-8, so that failed checks print readably. The
// remembered folder outlives a single picker, so the dialog test forgets it before expecting a
// path in the root.
std::string Utf8(const std::u16string& text) { return nvtext::ToUtf8(text); }

}  // namespace

TEST(FilePicker, ATypedNameSavesInTheFolderWithItsEndingOnce) {
  CFilePicker picker(PICKER_SAVE_FILE, 30152, nullptr);
  picker.SetFileType(u"nvs", u"Nimbova Settings", u"nvsettings");
  // The ending counts only at the very end and in either case: a.NVS stays as typed, while
  // a.nvs.txt gains another .nvs.
  const struct {
    const char16_t* name;
    const char* path;  // empty: refused
    int why;
  } cases[] = {
      {u"nvsettings", "\\My Documents\\nvsettings.nvs", -1},
      {u"a.nvs", "\\My Documents\\a.nvs", -1},
      {u"a.NVS", "\\My Documents\\a.NVS", -1},
      {u"a.nvs.txt", "\\My Documents\\a.nvs.txt.nvs", -1},
      {u"", "", 0},
      {u"a:b", "", 1},
      {u"what?", "", 1},
      {u"..\\up", "", 1},
  };
  for (const auto& c : cases) {
    // -1 is what an accepted name must leave here; a refusal gives 0 for an empty name, 1 for a
    // character that a name can't hold.
    int why = -1;
    EXPECT_EQ(Utf8(picker.SavePath(u"\\My Documents\\", c.name, &why)), c.path) << Utf8(c.name);
    EXPECT_EQ(why, c.why) << Utf8(c.name);
  }
}

TEST(FilePicker, UpStopsAtTheRoot) {
  EXPECT_EQ(Utf8(CFilePicker::FolderUp(u"\\Storage Card\\Docs\\")), "\\Storage Card\\");
  EXPECT_EQ(Utf8(CFilePicker::FolderUp(u"\\Storage Card\\")), "\\");
  EXPECT_EQ(Utf8(CFilePicker::FolderUp(u"\\")), "\\");
}

TEST(FilePicker, FoldersComeFirstAndNamesIgnoreCase) {
  ASSERT_TRUE(CreateDirectoryW(u"\\pick", nullptr));
  ASSERT_TRUE(CreateDirectoryW(u"\\pick\\B", nullptr));
  ASSERT_TRUE(CreateDirectoryW(u"\\pick\\a", nullptr));
  // Made out of order, like the folders, so creation order can't pass for sorting. Each temporary
  // stream closes with its statement, before the listing.
  for (const char* name : {"c.txt", "A.txt"}) std::ofstream(nvtest::DeviceRoot() + "/fs/pick/" + name) << "x";
  auto listed = [](PickerMode mode) {
    std::string names;
    for (const CFilePicker::Entry& e : CFilePicker::ListFolder(u"\\pick\\", mode))
      names += (names.empty() ? "" : " ") + Utf8(e.name) + (e.folder ? "/" : "");
    return names;
  };
  EXPECT_EQ(listed(PICKER_LOAD_FILE), "a/ B/ A.txt c.txt");
  EXPECT_EQ(listed(PICKER_SELECT_FOLDER), "a/ B/");
  EXPECT_EQ(listed(PICKER_SAVE_FILE), "a/ B/ A.txt c.txt");
}

TEST(FilePicker, WithoutAUserTheDefaultButtonDecides) {
  CFilePicker::ForgetLastFolder();
  nvtest::UiThread ui;
  std::u16string path;
  bool accepted = false;
  ui.Run([&] {
    CFilePicker save(PICKER_SAVE_FILE, 30152, u"View Filename");
    save.SetFileType(u"nvs", u"Nimbova Settings", u"nvsettings");
    accepted = save.Show(ui.Main(), &path);
  });
  EXPECT_TRUE(accepted);
  EXPECT_EQ(Utf8(path), "\\nvsettings.nvs");
  EXPECT_EQ(Utf8(CFilePicker::LastFolder()), "\\");

  // Loading with nothing chosen accepts nothing; the picker ends cancelled.
  ui.Run([&] {
    // The flag is still true from the save, so only Show's own result can clear it.
    CFilePicker load(PICKER_LOAD_FILE, 30152, nullptr);
    load.SetFileType(u"nvs", u"Nimbova Settings", u"nvsettings");
    accepted = load.Show(ui.Main(), &path);
  });
  EXPECT_FALSE(accepted);
}
