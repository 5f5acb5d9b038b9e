/*
 * Checks which files the installer deletes or moves: the suite's pictures in the cache folder and
 * the city data under the installation folder. The folders come from CachePath and DataPath in the
 * registry, so each test writes those values before it calls the function.
 */
#include <gtest/gtest.h>

#include "core/registry/Registry.h"
#include "installer/SetupFiles.h"
#include "installer/tests/installer_testutil.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

using namespace installertest;

// The extension counts in either case and has to end the name. A hyphen needs something before it,
// and "icon" needs a number after it, while "thumb" may stand alone but not run on into
// "thumbnail".
TEST(SuiteCacheFileNames, AreTheSuitesPictureNamesOnly) {
  const struct {
    const char16_t* name;
    bool suite;
  } cases[] = {
      {u"USNY0996-1.jpg", true},         {u"USNY0996-12-3.BMP", true},    {u"UKXX0085-icon2.bmp", true},
      {u"UKXX0085-thumb.JPG", true},     {u"UKXX0085-thumb4-1.jpg", true}, {u"lat=1&lon=-2-1.bmp", true},
      {u"holiday.jpg", false},           {u"USNY0996-1.jpg.txt", false},  {u"notes-1.txt", false},
      {u"-1.jpg", false},                {u"map-icon.bmp", false},        {u"USNY0996-thumbnail.jpg", false},
  };
  for (const auto& c : cases) EXPECT_EQ(nvsetup::IsSuiteCacheFileName(c.name), c.suite) << nvtext::ToUtf8(c.name);
}

TEST(SuiteCacheFiles, RemovalDeletesTheSuitesPicturesAndLeavesTheRest) {
  const std::u16string cache = u"\\Storage Card\\shared";
  MakeFolder(u"\\Storage Card");
  MakeFolder(cache);
  // A folder whose name would pass as a picture's: removal must leave it alone.
  MakeFolder(cache + u"\\sub-1.jpg");
  for (const char16_t* name : {u"USNY0996-1.jpg", u"USNY0996-thumb.BMP", u"holiday.jpg", u"readme.txt"}) {
    WriteFile(cache + u"\\" + name);
  }
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CachePath", cache.c_str()));
  nvsetup::DeleteSuiteCacheFiles();
  EXPECT_FALSE(Exists(cache + u"\\USNY0996-1.jpg"));
  EXPECT_FALSE(Exists(cache + u"\\USNY0996-thumb.BMP"));
  EXPECT_TRUE(Exists(cache + u"\\holiday.jpg"));
  EXPECT_TRUE(Exists(cache + u"\\readme.txt"));
  EXPECT_TRUE(Exists(cache + u"\\sub-1.jpg"));
}

TEST(CityDataFiles, MoveToTheDataFolderUnlessItIsTheSameInAnotherCase) {
  const std::u16string install = u"\\program files\\quelmor\\nimbova";
  MakeFolder(u"\\program files");
  MakeFolder(u"\\program files\\quelmor");
  MakeFolder(install);
  MakeFolder(install + u"\\citycodes");
  WriteFile(install + u"\\citycodes\\locations.spd", "places");

  // The same folder as the source, but for letter case and the closing backslash. Taken for a
  // different one, the file would be moved onto itself.
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"DataPath",
                                      u"\\Program Files\\Quelmor\\Nimbova\\CityCodes\\"));
  nvsetup::MoveCityDataFiles(install.c_str());
  EXPECT_TRUE(Exists(install + u"\\citycodes\\locations.spd"));

  // With a folder that really differs, the file must arrive there and be gone from the source.
  MakeFolder(u"\\data");
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"DataPath", u"\\data\\"));
  nvsetup::MoveCityDataFiles(install.c_str());
  EXPECT_FALSE(Exists(install + u"\\citycodes\\locations.spd"));
  EXPECT_TRUE(Exists(u"\\data\\locations.spd"));
}
