// The reader of skin layout files: every directive and object command, comments and skip
// blocks, both encodings, nesting to the limit and beyond, and paths that try to leave the
// skins folder. Each test writes its own small skins into its own device.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/settings/DistanceUnits.h"
#include "core/settings/UnitSettings.h"
#include "core/units/PressureValue.h"
#include "core/units/SpeedValue.h"
#include "core/units/TemperatureValue.h"
#include "platform/testing/testing.h"
#include "skin/layout/SkinLayout.h"
#include "skin/layout/SkinLineReader.h"

namespace {

const RECT kRect{0, 0, 240, 320};

// Writes a skin file under the device's Skins folder, as UTF-16LE or as 8-bit text.
void WriteSkin(const std::string& name, const std::u16string& text, bool utf16) {
  std::filesystem::path path = std::filesystem::path(nvtest::DeviceRoot()) / "fs" / "Skins" / name;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  for (char16_t c : text) {
    if (utf16) {
      out.put(static_cast<char>(c & 0xFF));
      out.put(static_cast<char>(c >> 8));
    } else {
      out.put(static_cast<char>(c));
    }
  }
}

std::u16string DevicePath(const std::string& name) {
  std::u16string path = u"\\Skins\\";
  for (char c : name)
    path += c == '/' ? u'\\' : static_cast<char16_t>(c);
  return path;
}

// Loads a skin written by WriteSkin into a root layout.
bool Load(CSkinLayout& layout, const std::string& name) {
  std::u16string path = DevicePath(name);
  if (!layout.SetSkinFile(&path, false, false))
    return false;
  return layout.LoadSkin(kRect, false, false, false, false);
}

std::vector<SkinObjectType> Types(const CSkinLayout& layout) {
  std::vector<SkinObjectType> types;
  for (int i = 0; i < layout.ObjectCount(); ++i) {
    if (CSkinObject* object = layout.Object(i))
      types.push_back(object->TypeId());
  }
  return types;
}

}  // namespace

TEST(SkinLayoutParse, CommandWordsOpenTheirKinds) {
  struct Case {
    std::u16string command;
    SkinObjectType type;
    bool commandIsLine0;
  };
  const Case cases[] = {
      {u";UP", SkinObjectType::Command, true},
      {u"xx;UPDATE", SkinObjectType::Command, true},
      {u";DOWN", SkinObjectType::Command, true},
      {u";SETTINGS", SkinObjectType::Command, true},
      {u";REFRESH", SkinObjectType::Command, true},
      {u";RELOAD", SkinObjectType::Command, true},
      {u";ROTATE", SkinObjectType::Command, true},
      {u";RESTART", SkinObjectType::Command, true},
      {u";SKIP-FIRST-FORE", SkinObjectType::SkipFirstForecast, true},
      {u";CURRENT-FORECAST", SkinObjectType::SelectForecast, true},
      {u";FORECAST-HOURLY", SkinObjectType::SelectForecast, true},
      {u";FORECAST-3", SkinObjectType::SelectForecast, true},
      {u";CURRENT", SkinObjectType::SelectCurrent, false},
      {u";HISTORICAL-END", SkinObjectType::Historical, true},
      {u";CUSTOM", SkinObjectType::Custom, true},
      {u";LOCATION", SkinObjectType::Location, true},
      {u";SUBVIEW", SkinObjectType::SubViewWithTouch, false},
      {u";TOUCH", SkinObjectType::SubViewWithTouch, false},
      {u";TEXT", SkinObjectType::Text, false},
      {u";\t TEXT", SkinObjectType::Text, false},
      {u";TIME", SkinObjectType::Time, true},
      {u";IMAGE", SkinObjectType::Image, false},
      {u";GRAPH", SkinObjectType::Graph, false},
      {u";IF-DAYTIME", SkinObjectType::Conditional, true},
      {u";DRAW", SkinObjectType::Draw, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command.begin(), c.command.end()));
    WriteSkin("kinds.nvc", c.command + u"\r\nparam\r\n", true);
    CSkinLayout layout;
    ASSERT_TRUE(Load(layout, "kinds.nvc"));
    // A completed object leaves its next line to a new slot that no command fills.
    ASSERT_GE(layout.ObjectCount(), 1);
    ASSERT_EQ(Types(layout).size(), 1u);
    CSkinObject* object = layout.Object(0);
    EXPECT_EQ(object->TypeId(), c.type);
    EXPECT_EQ(object->IsTouchOnly(), c.command == u";TOUCH");
    EXPECT_EQ(object->LineNumber(), 1);
    std::vector<std::u16string> expected;
    if (c.commandIsLine0) {
      std::u16string joined = c.command;
      if (joined.rfind(u";\t ", 0) == 0)
        joined.erase(1, 2);
      expected.push_back(joined);
    }
    // A skip-first-forecast object, an end marker and a location object are complete with their
    // command; the next line has no owner. A conditional object reads the lines after its
    // command as its body, not as its own lines.
    bool completeWithCommand = c.type == SkinObjectType::SkipFirstForecast ||
                               c.type == SkinObjectType::Location ||
                               c.type == SkinObjectType::Conditional ||
                               c.command == u";HISTORICAL-END";
    if (!completeWithCommand)
      expected.push_back(u"param");
    EXPECT_EQ(object->Lines(), expected);
  }
}

TEST(SkinLayoutParse, ChainFlagsFromObjects) {
  WriteSkin("flags.nvc", u";TIME\r\n\r\n;LOCATION\r\n", true);
  CSkinLayout layout;
  ASSERT_TRUE(Load(layout, "flags.nvc"));
  EXPECT_TRUE(layout.UsesTime());
  EXPECT_TRUE(layout.HasLocationObject());
}

TEST(SkinLayoutParse, CommentsAndSkipBlocks) {
  struct Case {
    const char* what;
    std::u16string text;
    std::vector<std::u16string> textLines;  // lines of the one text object, when there is one
  };
  const Case cases[] = {
      {"dash blank comment", u";TEXT\n- note\na\n", {u"a"}},
      {"dash bar comment", u";TEXT\n-|note\na\n", {u"a"}},
      {"double dash ending in dash is a comment", u";TEXT\n--note-\na\n", {u"a"}},
      {"slashes", u";TEXT\n// note\na\n", {u"a"}},
      {"short dash line is a parameter", u";TEXT\n-x\na\n", {u"-x", u"a"}},
      // The empty line that ends a skip block is the block's: the text object stays open and
      // takes the next command as a parameter line.
      {"one dash starts a skip block", u";TEXT\n-\nskipped\n\n;TEXT\nb\n", {u";TEXT", u"b"}},
      {"two dashes start a skip block", u";TEXT\n--\nskipped\n\n;TEXT\nb\n", {u";TEXT", u"b"}},
      {"dash semicolon", u"-;TEXT\nskipped\n\n;TEXT\nb\n", {u"b"}},
      {"window without number", u";WINDOW-\nskipped\n\n;TEXT\nb\n", {u"b"}},
      {"blank line does not end a skip block", u"x-\n   \nskipped\n\n;TEXT\nb\n", {u"b"}},
      {"never closed swallows the rest", u";TEXT\na\nend-\n;TEXT\nb\n", {u"a"}},
      {"leading blanks removed", u"   ;TEXT\n\t a\n", {u"a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSkin("comments.nvc", c.text, false);
    CSkinLayout layout;
    ASSERT_TRUE(Load(layout, "comments.nvc"));
    std::vector<std::u16string> lines;
    for (int i = 0; i < layout.ObjectCount(); ++i) {
      if (CSkinObject* object = layout.Object(i))
        lines.insert(lines.end(), object->Lines().begin(), object->Lines().end());
    }
    EXPECT_EQ(lines, c.textLines);
  }
}

// A directive's number beyond an int is the largest, not 42, 300 or 200 wrapped.
TEST(SkinLayoutParse, DirectiveNumbersBeyondAnIntAreNotWrapped) {
  WriteSkin("large.nvc", u";ICONID\r\n4294967338\r\n;TEXT\r\nx\r\n", true);
  CSkinLayout layout;
  ASSERT_TRUE(Load(layout, "large.nvc"));
  EXPECT_EQ(layout.IconId(), INT_MAX);
  // A size beyond an int is beyond any screen: the skin is refused, not wrapped into a small one.
  for (const char16_t* size : {u";HEIGHT\r\n4294967596\r\n", u";WIDTH\r\n4294967496\r\n"}) {
    WriteSkin("large.nvc", std::u16string(size) + u";TEXT\r\nx\r\n", true);
    CSkinLayout sized;
    EXPECT_FALSE(Load(sized, "large.nvc"));
  }
}

TEST(SkinLayoutParse, DirectivesSetTheLayout) {
  WriteSkin("directives.nvc",
            u";TITLE\r\n  My view\r\n;HEAD\r\n  First\r\nSecond\r\n;ICONID\r\n42\r\n"
            u";ICONVGA\r\nbig.png\r\n;ICON\r\nsmall.png\r\n;HEIGHT\r\n300\r\n;WIDTH\r\n200\r\n"
            u";NODRAWTOPHEADINGBAR\r\n;NODRAWTAB\r\n;DEBUGEX\r\n;TEXT\r\nx\r\n",
            true);
  CSkinLayout layout;
  ASSERT_TRUE(Load(layout, "directives.nvc"));
  EXPECT_EQ(layout.Title(), u"My view");
  EXPECT_EQ(layout.Heading1(), u"First");
  EXPECT_EQ(layout.Heading2(), u"Second");
  EXPECT_EQ(layout.IconId(), 42);
  EXPECT_EQ(layout.IconVgaFile(), u"big.png");
  EXPECT_EQ(layout.IconFile(), u"small.png");
  int width = 0, height = 0;
  layout.GetSize(width, height);
  EXPECT_EQ(width, 200);
  EXPECT_EQ(height, 300);
  EXPECT_FALSE(layout.DrawsHeadingBar());
  EXPECT_FALSE(layout.DebugFlag(1));
  EXPECT_FALSE(layout.DebugFlag(2));
  EXPECT_TRUE(layout.DebugFlag(3));
  EXPECT_EQ(Types(layout), std::vector<SkinObjectType>{SkinObjectType::Text});
  // The file's debug flags differ from the caller's, so every paint loads it again.
  EXPECT_TRUE(layout.NeedsReload(kRect, false, false, false, false));
  EXPECT_FALSE(layout.NeedsReload(kRect, false, false, false, true));
}

TEST(SkinLayoutParse, DebugWords) {
  const std::pair<std::u16string, std::array<bool, 3>> cases[] = {
      {u";DEBUGOBJ", {true, false, false}},
      {u";DEBUGTO", {false, true, false}},
      {u";DEBUGEX", {false, false, true}},
      {u";DEBUG", {true, true, false}},
  };
  for (const auto& [word, flags] : cases) {
    WriteSkin("debug.nvc", word + u"\n;TEXT\n", false);
    CSkinLayout layout;
    ASSERT_TRUE(Load(layout, "debug.nvc"));
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(layout.DebugFlag(i + 1), flags[static_cast<size_t>(i)]);
  }
}

TEST(SkinLayoutParse, DirectiveInsideAnObjectReadsItsOwnLines) {
  WriteSkin("inside.nvc", u";TEXT\na\n;HEAD\nh1\nh2\nb\n", false);
  CSkinLayout layout;
  ASSERT_TRUE(Load(layout, "inside.nvc"));
  EXPECT_EQ(layout.Heading1(), u"h1");
  EXPECT_EQ(layout.Heading2(), u"h2");
  EXPECT_EQ(layout.Object(0)->Lines(), (std::vector<std::u16string>{u"a", u"b"}));
}

TEST(SkinLayoutParse, EndStopsAndObjectsRunTogether) {
  WriteSkin("end.nvc", u";TEXT\na\n;IMAGE\n\n;DRAW\n;END\n;GRAPH\n", false);
  CSkinLayout layout;
  ASSERT_TRUE(Load(layout, "end.nvc"));
  // ";IMAGE" is a parameter line of the open text object; nothing after ";END" is read.
  EXPECT_EQ(Types(layout), (std::vector<SkinObjectType>{SkinObjectType::Text, SkinObjectType::Draw}));
  EXPECT_EQ(layout.Object(0)->Lines(), (std::vector<std::u16string>{u"a", u";IMAGE"}));
  EXPECT_EQ(layout.ObjectCount(), 2);
}

TEST(SkinLayoutParse, UnitDirectiveSetsUnitsAndFeedsTheOpenObject) {
  WriteSkin("units.nvc", u";TEXT\n;TEMP-UNITS F\n", false);
  CSkinLayout layout;
  ASSERT_TRUE(Load(layout, "units.nvc"));
  EXPECT_EQ(layout.GetTemperatureUnits(), TEMPERATURE_FAHRENHEIT);
  EXPECT_EQ(layout.Object(0)->Lines(), (std::vector<std::u16string>{u";TEMP-UNITS f"}));
}

namespace {

CUnitSettings CopyUnits() {
  CUnitSettings copy;
  copy.m_TemperatureUnits = UnitSettings().m_TemperatureUnits;
  copy.m_PressureUnits = UnitSettings().m_PressureUnits;
  copy.m_DistanceUnits = UnitSettings().m_DistanceUnits;
  copy.m_SpeedUnits = UnitSettings().m_SpeedUnits;
  copy.m_ElevationUnits = UnitSettings().m_ElevationUnits;
  return copy;
}

void RestoreUnits(const CUnitSettings& copy) {
  UnitSettings().m_TemperatureUnits = copy.m_TemperatureUnits;
  UnitSettings().m_PressureUnits = copy.m_PressureUnits;
  UnitSettings().m_DistanceUnits = copy.m_DistanceUnits;
  UnitSettings().m_SpeedUnits = copy.m_SpeedUnits;
  UnitSettings().m_ElevationUnits = copy.m_ElevationUnits;
}

}  // namespace

// A unit the skin names stays the skin's; every other one is the user's as it is at each
// use, so a loaded skin follows a change of the options as one loaded afresh would.
TEST(SkinLayoutParse, UnitsTheSkinDoesNotNameFollowTheUsersChoice) {
  const CUnitSettings saved = CopyUnits();
  WriteSkin("some-units.nvc", u";SPEED-UNITS MPH\n;TEXT\na\n", false);
  UnitSettings().m_TemperatureUnits = TEMPERATURE_CELSIUS;
  UnitSettings().m_SpeedUnits = SPEED_KMH;
  CSkinLayout layout;
  ASSERT_TRUE(Load(layout, "some-units.nvc"));
  const int skinSpeed = layout.GetSpeedUnits();
  EXPECT_EQ(skinSpeed, SPEED_MPH);
  EXPECT_EQ(layout.GetTemperatureUnits(), TEMPERATURE_CELSIUS);

  struct Case {
    const char* unit;
    int CUnitSettings::*setting;
    int chosen;
    int (CSkinLayout::*get)() const;
  } cases[] = {
      {"temperature", &CUnitSettings::m_TemperatureUnits, TEMPERATURE_FAHRENHEIT, &CSkinLayout::GetTemperatureUnits},
      {"pressure", &CUnitSettings::m_PressureUnits, PRESSURE_INHG, &CSkinLayout::GetPressureUnits},
      {"distance", &CUnitSettings::m_DistanceUnits, DISTANCE_MILES, &CSkinLayout::GetDistanceUnits},
      {"elevation", &CUnitSettings::m_ElevationUnits, DISTANCE_FEET, &CSkinLayout::GetElevationUnits},
  };
  for (const Case& c : cases) {
    UnitSettings().*c.setting = c.chosen;
    EXPECT_EQ((layout.*c.get)(), c.chosen) << c.unit;
  }
  UnitSettings().m_SpeedUnits = SPEED_KNOTS;
  EXPECT_EQ(layout.GetSpeedUnits(), skinSpeed) << "the skin's own speed unit";
  RestoreUnits(saved);
}

TEST(SkinLayoutParse, EncodingsAndLongLines) {
  // "é" in Windows-1252 is the byte 0xE9; the 8-bit reading turns it into U+00E9.
  WriteSkin("latin.nvc", u";TEXT\ncaf\u00E9\n", false);
  WriteSkin("wide.nvc", u"\uFEFF;TEXT\r\n\u6C14\u6E29\r\n", true);
  CSkinLayout latin, wide;
  ASSERT_TRUE(Load(latin, "latin.nvc"));
  ASSERT_TRUE(Load(wide, "wide.nvc"));
  EXPECT_EQ(latin.Object(0)->Lines(), std::vector<std::u16string>{u"caf\u00E9"});
  EXPECT_EQ(wide.Object(0)->Lines(), std::vector<std::u16string>{u"\u6C14\u6E29"});

  // A physical line longer than the line buffer comes in pieces of 1023 characters.
  WriteSkin("long.nvc", u";TEXT\n" + std::u16string(1500, u'x') + u"\n", true);
  CSkinLayout longLines;
  ASSERT_TRUE(Load(longLines, "long.nvc"));
  const auto& lines = longLines.Object(0)->Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 1023u);
  EXPECT_EQ(lines[1].size(), 477u);
}

TEST(SkinLayoutParse, FilesThatGiveNoLayout) {
  WriteSkin("empty.nvc", u"- only a comment\n\n", false);
  struct Case {
    const char* what;
    std::u16string path;
  };
  const Case cases[] = {
      {"no object", DevicePath("empty.nvc")},
      {"missing file", DevicePath("missing.nvc")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSkinLayout layout;
    ASSERT_TRUE(layout.SetSkinFile(&c.path, false, false));
    EXPECT_FALSE(layout.LoadSkin(kRect, false, false, false, false));
    EXPECT_FALSE(layout.IsLoaded());
    EXPECT_EQ(layout.ObjectCount(), 0);
  }
  CSkinLayout layout;
  EXPECT_FALSE(layout.OpenAndParse(u"a.nv", kRect, false));
}

TEST(SkinLayoutParse, SetSkinFileAcceptsOnlySkinNames) {
  struct Case {
    std::u16string path;
    bool accepted;
  };
  const Case cases[] = {
      {u"\\Skins\\view.nvc", true},  {u"\\Skins\\view.nvx", true}, {u"\\Skins\\view.vnl", true},
      {u"\\Skins\\view.vnx", true},  {u"\\Skins\\view.vnd", true}, {u"\\Skins\\view.NVC", false},
      {u"\\Skins\\view.txt", false}, {u"a.nvc", false},            {u"ab.nvc", true},
      {u"\\Skins\\noext", false},
  };
  for (const Case& c : cases) {
    CSkinLayout layout;
    EXPECT_EQ(layout.SetSkinFile(&c.path, false, false), c.accepted)
        << std::string(c.path.begin(), c.path.end());
  }
  CSkinLayout layout;
  std::u16string whole = u"\\Skins\\view.nvc", part = u"view.nvc";
  ASSERT_TRUE(layout.SetSkinFile(&whole, false, false));
  // A shorter name inside the current one is another file, not the same one.
  ASSERT_TRUE(layout.SetSkinFile(&part, false, true));
  EXPECT_EQ(layout.GetName(), part);
  EXPECT_TRUE(layout.IsSwitched());
  EXPECT_FALSE(layout.SetSkinFile(nullptr, false, false));
  EXPECT_TRUE(layout.GetName().empty());
}

TEST(SkinLayoutParse, PagesNestFoldersUnitsAndIndexes) {
  WriteSkin("nest/root.nvc",
            u"\n\n\n\n\n\n\n\n\n\n\n;TEXT\nroot\n\n;WINDOW-2\n0,0,10,10\n#VOID#\npage.nvc\n0,0\nINITIAL\n",
            false);
  WriteSkin("nest/page.nvc", u"\n\n\n\n;TEXT\npage\n;SPEED-UNITS knots\n", false);
  CSkinLayout root;
  ASSERT_TRUE(Load(root, "nest/root.nvc"));
  EXPECT_EQ(root.GetSkinFolder(), u"\\Skins\\nest\\");
  EXPECT_EQ(root.Object(0)->GetObjectIndex(), 12 + 256);
  ASSERT_EQ(root.NestedWindowCount(), 1);
  CSkinNestedWindow* window = root.NestedWindow(0);
  EXPECT_EQ(window->Id(), 2);
  ASSERT_EQ(window->PageCount(), 1);
  CSkinLayout* page = window->Page(0);
  EXPECT_TRUE(page->IsLoaded());
  EXPECT_EQ(page->GetSkinFolder(), u"\\Skins\\nest\\");
  EXPECT_EQ(page->Object(0)->GetObjectIndex(), 5 + 512);
  // A unit directive in a page sets the units of the whole skin.
  EXPECT_EQ(root.GetSpeedUnits(), page->GetSpeedUnits());
  EXPECT_EQ(root.GetMaxDepth(), 2);
}

TEST(SkinLayoutParse, PopupPagesAndPathsOutsideTheSkinsTreeAreNotLoaded) {
  WriteSkin("outside.nvc", u";TEXT\nsecret\n", false);
  WriteSkin("tree/root.nvc",
            u";TEXT\nx\n\n;WINDOW\n0,0,1,1\n#VOID#\n..\\outside.nvc\n0,0\n\n"
            u";WINDOW\n0,0,1,1\n#VOID#\n\\Skins\\outside.nvc\n0,0\n\n"
            u";WINDOW\n0,0,1,1\n#VOID#\nsub\\. .\\..\\outside.nvc\n0,0\n\n"
            u";WINDOW-3\n0,0,1,1\n#VOID#\nok.nvc\n0,0\nPOPUP\n",
            false);
  WriteSkin("tree/ok.nvc", u";TEXT\nok\n", false);
  CSkinLayout root;
  ASSERT_TRUE(Load(root, "tree/root.nvc"));
  for (int w = 0; w < root.NestedWindowCount(); ++w) {
    CSkinNestedWindow* window = root.NestedWindow(w);
    for (int p = 0; p < window->PageCount(); ++p)
      EXPECT_FALSE(window->Page(p)->IsLoaded());
  }
}

TEST(SkinLayoutParse, NestingStopsBelowSixteenLayouts) {
  // Each file opens the next as the page of a nested window: 1.nvc is the root, 17.nvc would
  // be the seventeenth layout.
  for (int level = 1; level <= 17; ++level) {
    std::u16string text = u";TEXT\nlevel\n\n";
    if (level < 17) {
      std::string next = std::to_string(level + 1) + ".nvc";
      std::string window = ";WINDOW-" + std::to_string(level) + "\n0,0,1,1\n#VOID#\n" + next + "\n0,0\n\n";
      text += std::u16string(window.begin(), window.end());
    }
    WriteSkin("deep/" + std::to_string(level) + ".nvc", text, false);
  }
  CSkinLayout root;
  ASSERT_TRUE(Load(root, "deep/1.nvc"));
  CSkinLayout* layout = &root;
  int depth = 1;
  while (layout->NestedWindowCount() > 0) {
    CSkinNestedWindow* window = layout->NestedWindow(layout->NestedWindowCount() - 1);
    ASSERT_EQ(window->PageCount(), 1);
    layout = window->Page(0);
    ++depth;
  }
  EXPECT_EQ(depth, 17);
  EXPECT_EQ(layout->GetDepth(), 17);
  EXPECT_FALSE(layout->IsLoaded());
  EXPECT_EQ(layout->ObjectCount(), 0);
  EXPECT_EQ(root.GetMaxDepth(), 17);
}

TEST(SkinLayoutParse, BodiesStopAtTheirLimitOrAtElse) {
  WriteSkin("body.nvc", u";TEXT\na\n\n;TEXT\nb\n;ELSE\n;TEXT\nc\n", false);
  std::u16string path = DevicePath("body.nvc");
  CSkinLineReader reader(path, CSkinLineReader::Encoding::EightBit);
  ASSERT_TRUE(reader.IsOpen());
  CSkinLayout root;
  CSkinLayout body(&root);
  int lineCounter = 0;
  // A one-object body ends at the line that would open a second slot, and consumes it.
  auto stop = body.ParseSkin(reader, kRect, false, lineCounter, 1);
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(*stop, u"");
  EXPECT_EQ(lineCounter, 3);
  EXPECT_EQ(Types(body), std::vector<SkinObjectType>{SkinObjectType::Text});
  // The next body reads on from the same file and stops at ";ELSE".
  CSkinLayout second(&root);
  stop = second.ParseSkin(reader, kRect, false, lineCounter, CSkinLayout::FileObjectLimit);
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(*stop, u";ELSE");
  EXPECT_EQ(second.Object(0)->Lines(), std::vector<std::u16string>{u"b"});
  EXPECT_EQ(second.Object(0)->GetObjectIndex(), 4 + 2 * 256);
}
