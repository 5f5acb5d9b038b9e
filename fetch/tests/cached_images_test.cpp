// Clearing the image cache: which files and remembered values go for one map, all maps of a
// location and every location, and which stay (another map whose number begins the same,
// another location whose code begins the same, files that are no pictures).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "core/base/ProgramEnvironment.h"
#include "core/tests/support/location_testutil.h"
#include "platform/files/files.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "core/maps/CachedImages.h"

namespace {

namespace fs = std::filesystem;

// ABC-thumb.jpg carries no map number and is expected to go with map 2 as well as with all maps of
// ABC. Global0.jpg goes only when every location is cleared, and the two .txt names stay in every
// test.
const char* const kFiles[] = {
    "ABC-2.jpg",     "ABC-2-1.jpg",    "ABC-icon2.bmp",  "ABC-thumb2.bmp",  "ABC-thumb2-1.bmp",
    "ABC-thumb.jpg", "ABC-23.jpg",     "ABC-icon23.bmp", "ABC-thumb23.bmp", "ABC-3.jpg",
    "ABCD-2.jpg",    "ABCD-thumb.jpg", "Global0.jpg",    "ABC-2.txt",       "notes.txt",
};

class CachedImages : public ::testing::Test {
 protected:
  void SetUp() override {
    DataPaths().Load();
    cache =
        fs::path(nvtest::DeviceRoot()) / "fs" / "program files" / "quelmor" / "nimbova" / "cache";
    fs::create_directories(cache);
    for (const char* name : kFiles) std::ofstream(cache / name) << "x";
    // Two codes times three maps give six keys with three values each. The number 7 is never
    // compared; the tests only ask whether the values still exist.
    for (const char16_t* code : {u"ABC", u"ABCD"})
      for (const char16_t* map : {u"\\Map2", u"\\Map3", u"\\Map23"})
        for (LPCWSTR value : {u"ImageCRC", u"AnimateCurrent", u"LastDownloadSize"})
          loctest::PutDword(loctest::Key(code) + map, value, 7);
  }

  // A set, because the order in which a directory lists its files is not fixed.
  std::set<std::string> Remaining() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(cache))
      names.insert(entry.path().filename().string());
    return names;
  }

  // Which of the map keys still hold all three values.
  std::set<std::string> Remembered() const {
    std::set<std::string> keys;
    for (const char16_t* code : {u"ABC", u"ABCD"})
      for (const char16_t* map : {u"\\Map2", u"\\Map3", u"\\Map23"}) {
        const std::u16string key = loctest::Key(code) + map;
        // A key that has lost even one value is left out, so a deletion that touches a map that
        // should stay makes the comparison fail.
        if (loctest::Exists(key, u"ImageCRC") && loctest::Exists(key, u"AnimateCurrent") &&
            loctest::Exists(key, u"LastDownloadSize"))
          keys.insert(nvtext::ToUtf8(std::u16string(code) + map));
      }
    return keys;
  }

  fs::path cache;
};

// An empty list gives all of kFiles, which is how a test states that nothing was deleted.
std::set<std::string> AllBut(std::initializer_list<const char*> gone) {
  std::set<std::string> names(std::begin(kFiles), std::end(kFiles));
  for (const char* name : gone) names.erase(name);
  return names;
}

}  // namespace

// Maps 3 and 23 keep their pictures and values, yet the thumbnail without a number goes although
// only map 2 was named.
TEST_F(CachedImages, OneMapOfALocation) {
  DeleteCachedImages(u"ABC", 2);
  EXPECT_EQ(Remaining(), AllBut({"ABC-2.jpg", "ABC-2-1.jpg", "ABC-icon2.bmp", "ABC-thumb2.bmp",
                                 "ABC-thumb2-1.bmp", "ABC-thumb.jpg"}));
  EXPECT_EQ(Remembered(), (std::set<std::string>{"ABC\\Map3", "ABC\\Map23", "ABCD\\Map2",
                                                 "ABCD\\Map3", "ABCD\\Map23"}));
}

TEST_F(CachedImages, AllMapsOfALocation) {
  DeleteCachedImages(u"ABC", NV_CACHED_IMAGES_ALL_MAPS);
  EXPECT_EQ(Remaining(), AllBut({"ABC-2.jpg", "ABC-2-1.jpg", "ABC-icon2.bmp", "ABC-thumb2.bmp",
                                 "ABC-thumb2-1.bmp", "ABC-thumb.jpg", "ABC-23.jpg",
                                 "ABC-icon23.bmp", "ABC-thumb23.bmp", "ABC-3.jpg"}));
  EXPECT_EQ(Remembered(), (std::set<std::string>{"ABCD\\Map2", "ABCD\\Map3", "ABCD\\Map23"}));
}

// An empty code stands for all locations, so the values of ABC and ABCD go together.
TEST_F(CachedImages, EveryLocation) {
  DeleteCachedImages(u"", NV_CACHED_IMAGES_ALL_MAPS);
  EXPECT_EQ(Remaining(), (std::set<std::string>{"ABC-2.txt", "notes.txt"}));
  EXPECT_TRUE(Remembered().empty());
}

// The first code would climb to the parent directory and the second is a wildcard. After both
// calls all the files and all six keys must still be there.
TEST_F(CachedImages, CodeThatCouldLeaveTheCacheClearsNothing) {
  DeleteCachedImages(u"..\\ABC", NV_CACHED_IMAGES_ALL_MAPS);
  DeleteCachedImages(u"*", NV_CACHED_IMAGES_ALL_MAPS);
  EXPECT_EQ(Remaining(), AllBut({}));
  EXPECT_EQ(Remembered().size(), 6u);
}

// Letter case is ignored, and a number must match whole: neither 20 nor 2x is map 2. A second
// number may follow for pictures and numbered thumbnails, but not for icons. With map -1 any
// number will do, but there must be one, so "ABC-.jpg" fails.
TEST(CachedImageNames, BelongToTheirLocationAndMap) {
  struct Case {
    const char16_t* name;
    int map;
    bool belongs;
  } cases[] = {
      {u"ABC-2.jpg", 2, true},        {u"abc-2-14.JPG", 2, true},    {u"ABC-icon2.bmp", 2, true},
      {u"ABC-thumb2-3.bmp", 2, true}, {u"ABC-thumb.jpg", 2, true},   {u"ABC-20.jpg", 2, false},
      {u"ABC-icon2-1.bmp", 2, false}, {u"ABCD-2.jpg", 2, false},     {u"ABC-2x.jpg", 2, false},
      {u"ABC-.jpg", -1, false},       {u"ABC-icon23.bmp", -1, true}, {u"ABC2.jpg", -1, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsCachedImageOf(c.name, u"ABC", c.map), c.belongs) << nvtext::ToUtf8(c.name);
}
