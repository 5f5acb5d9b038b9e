// The folder walk: each real folder once, however links lead back to it, in the listing's order;
// a visit may pass a folder's sub-folders by; the run's deadline ends the walk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/handles/folder_walk.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"

namespace {

namespace fs = std::filesystem;

fs::path Fs() { return fs::path(nvtest::DeviceRoot()) / "fs"; }

// \w with a\x and b\y as folders; "again" leads to a, "up" (inside a) back to w, "self" to itself
// (inside b), and "out" out of the device.
void MakeTree() {
  fs::create_directories(Fs() / "w" / "a" / "x");
  fs::create_directories(Fs() / "w" / "b" / "y");
  fs::create_directory_symlink("a", Fs() / "w" / "again");
  fs::create_directory_symlink("..", Fs() / "w" / "a" / "up");
  fs::create_directory_symlink(".", Fs() / "w" / "b" / "self");
  fs::create_directory_symlink(nvtest::DeviceRoot(), Fs() / "w" / "out");
}

std::vector<std::string> Walk(LPCWSTR folder, LPCWSTR name, DWORD limitMs, DWORD* result,
                              const std::u16string& passBy = u"*") {
  std::vector<std::string> visited;
  *result = WalkDeviceFolders(folder, name, Deadline::In(limitMs), [&](const WALKED_FOLDER& w) {
    visited.push_back(nvtext::ToUtf8(w.path) + " (" + nvtext::ToUtf8(w.parent) + " | " + nvtext::ToUtf8(w.name) + ")");
    return w.name == passBy ? FolderWalkStep::kPass : FolderWalkStep::kEnter;
  });
  return visited;
}

}  // namespace

TEST(FolderWalk, EachRealFolderOnceInTheListingsOrder) {
  MakeTree();
  DWORD result = 0;
  EXPECT_EQ(Walk(u"\\w", u"", 60000, &result),
            (std::vector<std::string>{"\\w (\\w | )", "\\w\\a (\\w | a)", "\\w\\a\\x (\\w\\a | x)",
                                      "\\w\\b (\\w | b)", "\\w\\b\\y (\\w\\b | y)"}));
  EXPECT_EQ(result, (DWORD)ERROR_SUCCESS);

  // Started at a name below a folder, and with a folder's sub-folders passed by.
  EXPECT_EQ(Walk(u"\\w", u"b", 60000, &result, u"b"), (std::vector<std::string>{"\\w\\b (\\w | b)"}));
  EXPECT_EQ(result, (DWORD)ERROR_SUCCESS);

  EXPECT_TRUE(Walk(u"\\missing", u"", 60000, &result).empty());
  EXPECT_EQ(result, (DWORD)ERROR_PATH_NOT_FOUND);
}

TEST(FolderWalk, TheDeadlineEndsTheWalk) {
  MakeTree();
  DWORD result = 0;
  EXPECT_TRUE(Walk(u"\\w", u"", 0, &result).empty());
  EXPECT_EQ(result, (DWORD)ERROR_TIMEOUT);
}
