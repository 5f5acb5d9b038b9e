// Reading an image object's three lines and drawing its picture. A picture file that exists
// wins over a "#n" library number found in its path, so a skin folder whose name holds a "#"
// still shows its own files.
#include "skin/objects/SkinImageObject.h"
#include "core/text/TextHelpers.h"
#include "skin/objects/SkinPictureName.h"

#include <algorithm>
#include <cmath>

#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/ScreenDpi.h"
#include "core/drawing/TouchTarget.h"
#include "core/icons/IconSet.h"
#include "core/icons/NimbovaOptionsIcons.h"
#include "core/icons/WindArrow.h"
#include "core/locations/MapImage.h"
#include "core/locations/WeatherForecast.h"
#include "core/records/ConsoleSettings.h"
#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/settings/BaseOptions.h"
#include "core/text/TextBasics.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "skin/geometry/SkinBoxes.h"
#include "skin/geometry/SkinFraction.h"
#include "skin/host/SkinHomeScreen.h"
#include "skin/keywords/SkinRecordChoice.h"
#include "skin/keywords/SkinValue.h"
#include "skin/layout/SkinLayout.h"
#include "skin/objects/SkinMapsView.h"

namespace {

// Matched as substrings, and only to learn whether a name fixes its own icon size. IconSize() maps
// the same words to sizes, so a word added here needs a case there too, or the name falls back to
// the selected size.
constexpr const char16_t* g_SizeWords[] = {u"-LARGE",  u"-LARGEST", u"-HUGE",  u"-BIG", u"-SMALL",
                                           u"-NORMAL", u"-TINY",    u"-GIANT", u"-MINI"};

// The console's text and icon size of its custom views, kept among the console's settings; the
// home-screen item's own choice there.
int SelectedIconSize() {
  // The home-screen choice counts only when both the hooks and this callback are set, so a host
  // may leave the callback null.
  const CSkinHomeScreenHooks* homeScreen = SkinHomeScreenHooks();
  if (homeScreen && homeScreen->selectedIconSize) return homeScreen->selectedIconSize();
  return CConsoleSettings::StoredSelectedIcons();
}

// Whether a map takes part in "#RADAR-n": enabled, and for the home-screen item also shown there.
bool MapCounts(CWeatherForecast* location, int map) {
  // A disabled map is refused before the hook is asked, so the hook can only narrow the choice.
  // With no hook, being enabled is enough.
  if (!location->IsMapEnabled(map)) return false;
  const CSkinHomeScreenHooks* homeScreen = SkinHomeScreenHooks();
  return !homeScreen || !homeScreen->mapCounts || homeScreen->mapCounts(location, map);
}

}  // namespace

CSkinImageObject::CSkinImageObject(CSkinLayout* owner, int lineNumber)
    : CSkinObject(owner, lineNumber, SkinObjectType::Image, false) {}

bool CSkinImageObject::ParseLine(int index, const std::u16string& line,
                                 const SkinParseContext& context) {
  // The lines come in a fixed order: name, geometry, options. Returning true asks for the next
  // one, and the options line ends the object.
  if (index == 0) {
    ReadName(line, context);
    return true;
  }
  if (index == 1) {
    ReadGeometry(line, context);
    // Raised after ReadGeometry has stored the sizes, so a height of 0 or below still gives Paint
    // a box one pixel high.
    m_Width = std::max(m_Width, 1);
    m_Height = std::max(m_Height, 1);
    return true;
  }
  if (index == 2) ReadOptions(line);
  return false;
}

void CSkinImageObject::ReadName(std::u16string line, const SkinParseContext& context) {
  // Clears what an earlier reading left. A negative m_Resource means the name holds no library
  // number, and Paint tests it that way.
  m_Name.reset();
  m_Resource = -1;
  bool singleName = false;
  std::u16string name = SkinPictureName(std::move(line), context, &singleName);
  if (singleName) {
    // A size word makes IconSize() ignore the selected size, so a size choice would not change
    // this picture. The offer is therefore withdrawn from this layout and its parents, up to and
    // including the root.
    bool sizeWord = std::any_of(std::begin(g_SizeWords), std::end(g_SizeWords),
                                [&name](const char16_t* word) { return Contains(name, word); });
    if (sizeWord) {
      for (CSkinLayout* layout = context.layout; layout; layout = layout->Parent()) {
        layout->SetOffersSizeChoice(false);
        if (layout->IsRoot()) break;
      }
    }
  }
  // Only the first "#" is tried. "#12" gives resource 12, while "#ICON" has no number after the
  // sign, leaves -1 and reaches PaintBuiltIn as a keyword.
  size_t hash = name.find(u'#');
  int number = -1;
  size_t used = 0;
  if (hash != std::u16string::npos &&
      ScanLeadingWholeNumber(name.c_str() + hash + 1, INT_MIN, INT_MAX, &number, &used) ==
          WholeNumber::kInRange)
    m_Resource = number;
  // The tests made at paint time compare with upper-case words and file tails, so the name is
  // stored in upper case.
  m_Name = UpperCase(name);
}

void CSkinImageObject::ReadOptions(std::u16string line) {
  line = UpperCase(line);
  // A mirror line ends the reading here, so a rotation written on the same line is not taken.
  if (Contains(line, u"MIRROR")) {
    m_MirrorHorizontal = Contains(line, u"HORI");
    m_MirrorVertical = Contains(line, u"VERT");
    return;
  }
  size_t at = line.find(u"ROTATE-");
  size_t skip = 7;
  if (at == std::u16string::npos) {
    at = line.find(u"ROTATION-");
    skip = 9;
  }
  if (at == std::u16string::npos || line.size() <= 9) return;
  size_t start = at + skip;
  // Up to five words, split at single blanks, in the order Rotation() unpacks them: value, two
  // bounds, two angles. "ROTATE-50 100 0 360 0" gives 50, 100, 0, 360 and 0. Two blanks in a row
  // make an empty word, and the fifth word takes all the rest of the line.
  for (int word = 0; word < 5 && start <= line.size(); ++word) {
    size_t blank = word < 4 ? line.find(u' ', start) : std::u16string::npos;
    if (blank == std::u16string::npos) {
      m_Rotation[word] = line.substr(start);
      break;
    }
    m_Rotation[word] = line.substr(start, blank - start);
    start = blank + 1;
  }
}

bool CSkinImageObject::WindArrowOverlay(const std::u16string& name) {
  // Must come before the next test, because "NOWIND" itself contains "WIND". A name with neither
  // word leaves the choice to the home-screen hook, and without one there is no arrow.
  if (Contains(name, u"NOWIND")) return false;
  if (Contains(name, u"WIND")) return true;
  const CSkinHomeScreenHooks* homeScreen = SkinHomeScreenHooks();
  return homeScreen && homeScreen->windArrowOverlay && homeScreen->windArrowOverlay();
}

int CSkinImageObject::IconSize() const {
  if (m_Name) {
    const std::u16string& name = *m_Name;
    // "-LARGEST" contains "-LARGE", so it has to be tested first, or it would give 2 in place of
    // 3.
    if (Contains(name, u"-LARGEST") || Contains(name, u"-BIG") || Contains(name, u"-HUGE") ||
        Contains(name, u"-GIANT"))
      return 3;
    if (Contains(name, u"-LARGE")) return 2;
    if (Contains(name, u"-NORMAL")) return 1;
    if (Contains(name, u"-MINI") || Contains(name, u"-SMALL") || Contains(name, u"-TINY")) return 0;
  }
  // Asked for at each call and not kept, so a name without a size word follows the selection.
  return SelectedIconSize();
}

namespace {

// Steps of 6 degrees as a whole number; a turn is 60 of them, so a value of a skin or of the
// weather far past one turn is the same angle, never one cut into an int.
int WholeSteps(double steps) {
  // The remainder of an infinite value is not a number, and turning that into an int is undefined.
  // For finite values fmod keeps the sign: 125 steps become 5, and -61 become -1.
  if (!std::isfinite(steps)) return 0;
  return static_cast<int>(std::fmod(steps, 60.0));
}

}  // namespace

// How many words are filled decides the reading. A value alone is already in steps, so 15 is 90
// degrees. With two bounds, its fraction between them is a share of a full turn, so 0.25 gives 15
// steps. With two angles as well, the fraction runs from the second angle to the first.
int CSkinImageObject::Rotation(const SkinPaintContext& context) {
  auto value = [&](const std::u16string& word) {
    return EvaluateSkinValue(this, word.c_str(), context.location, context.record,
                             context.daylight ? 1 : 0, nullptr, nullptr);
  };
  const auto& [valueWord, boundA, boundB, angleA, angleB] = m_Rotation;
  if (valueWord.empty()) return 0;
  float v = value(valueWord);
  if (boundA.empty() || boundB.empty()) return WholeSteps(v);
  float a = value(boundA);
  float b = value(boundB);
  if (angleA.empty() || angleB.empty())
    return WholeSteps(static_cast<double>(ValueToFraction(v, a, b, true)) * 60.0);
  double first = value(angleA);
  double second = value(angleB);
  // Equal angles leave no span to turn through, and the picture is drawn unturned.
  if (first == second) return 0;
  double span = first - second;
  // Only a span of exactly 360 asks ValueToFraction to wrap. With angles 360 and 0, a fraction of
  // 0.5 gives 180 degrees, which is 30 steps.
  double degrees = ValueToFraction(v, a, b, span == 360.0) * span + second;
  return WholeSteps(degrees * (1.0 / 6.0));
}

bool CSkinImageObject::IsPictureFile() const {
  // Reads m_Name unchecked, so the caller must have made sure it is set, as Paint does. A name
  // with another tail is treated as a built-in keyword.
  for (const char16_t* tail : {u".BMP", u".TGA", u".PNG", u".GIF", u".JPG"}) {
    if (EndsWith(*m_Name, tail)) return true;
  }
  return false;
}

void CSkinImageObject::Paint(const SkinPaintContext& context) {
  // The record is not required here, since a file or library picture can be drawn without one. The
  // built-in branches that read it test it themselves.
  if (!context.location || !m_Name || !context.dc) {
    LogMessage(u"Object: Image: Failed to display - bad weather object");
    return;
  }
  RECT box{context.origin.left + m_X, context.origin.top + m_Y, 0, 0};
  box.right = box.left + (m_Width == Unset ? 0 : m_Width);
  box.bottom = box.top + m_Height;
  bool day = context.daylight;
  // Matters only to the built-in pictures, as the file and library branches do not use it. "-DAY"
  // wins when both words are present.
  if (Contains(*m_Name, u"-DAY"))
    day = true;
  else if (Contains(*m_Name, u"-NIGHT"))
    day = false;
  int steps = Rotation(context);
  bool file = IsPictureFile();
  bool fileExists = file && GetFileAttributes(m_Name->c_str()) != INVALID_FILE_ATTRIBUTES;
  // The library number is used only when no such file is on disk. The second call, made when the
  // first fails, is not given the steps, so its picture is not turned.
  if (m_Resource >= 0 && !fileExists) {
    if (!DrawResourceImageAt(context.dc, box.left, box.top, m_Resource, true, steps))
      (void)DrawResourceBitmap(context.dc, box.left, box.top, m_Resource, true, RGB(255, 0, 0));
    return;
  }
  if (file) {
    // A missing file without a library number also comes here, so its failure is logged. Success
    // is logged only with debug3.
    CSkinLayout* owner = Owner();
    if (!owner || !owner->DrawPicture(*m_Name, context.dc, &box, static_cast<int>(m_Alignment),
                                      steps, LineNumber()))
      LogMessage(u"Object: Image: Failed to display %s at %d %d %d %d ", m_Name->c_str(),
                 static_cast<int>(box.left), static_cast<int>(box.top), static_cast<int>(box.right),
                 static_cast<int>(box.bottom));
    else if (context.debug3)
      DebugLog(u"Object: Image: displayed %s at %d %d %d %d ", m_Name->c_str(),
               static_cast<int>(box.left), static_cast<int>(box.top), static_cast<int>(box.right),
               static_cast<int>(box.bottom));
    return;
  }
  PaintBuiltIn(context, box, day);
}

void CSkinImageObject::PaintBuiltIn(const SkinPaintContext& context, const RECT& box, bool day) {
  const std::u16string& name = *m_Name;
  CIconSet* set = CNimbovaOptionsIcons::GetIconSet(IconSize());
  CWeatherRecord* record = context.record;
  bool wind = WindArrowOverlay(name);
  int flags = static_cast<int>(m_Alignment);
  // Draws the record's weather icon and skips an invalid record. A missing icon set counts as not
  // drawn. The text in `what` carries its own trailing blank, so the log reads "current icon" or
  // just "icon".
  auto drawIcon = [&](const char16_t* what) {
    if (!IsWeatherRecordValid(context.location, record)) {
      if (context.debug3)
        DebugLog(u"Object: Image: weather not valid - did not display %sicon at %d %d %d %d ", what,
                 static_cast<int>(box.left), static_cast<int>(box.top), static_cast<int>(box.right),
                 static_cast<int>(box.bottom));
      return;
    }
    bool drawn = set && set->DrawWeatherIcon(context.dc, box.left, box.top, box.right, box.bottom,
                                             flags, record->Icon, day, true, &record->Time, wind,
                                             record->WindDirection, &record->WindSpeed);
    if (context.debug3)
      DebugLog(drawn ? u"Object: Image: displayed %sicon at %d %d %d %d "
                     : u"Object: Image: failed to display %sicon at %d %d %d %d ",
               what, static_cast<int>(box.left), static_cast<int>(box.top),
               static_cast<int>(box.right), static_cast<int>(box.bottom));
  };
  if (Contains(name, u"#RADAR")) {
    PaintThumbnails(context, box);
    return;
  }
  // "#CURRENTICON" does not contain "#ICON", so it passes this test and reaches its own branch
  // below.
  if (Contains(name, u"#ICON") || Contains(name, u"#DAY-ICON")) {
    drawIcon(u"");
  } else if (Contains(name, u"NIGHT-ICON")) {
    if (context.debug3) DebugLog(u"Object: Image: NIGHT-ICON not displayed - not supported");
  } else if (Contains(name, u"#CURRENTICON")) {
    drawIcon(u"current ");
  } else if (Contains(name, u"#MOON")) {
    // The moon needs only the record's time, so the record has to exist but is not checked for
    // validity. No weather icon (-1) and no wind are passed.
    if (record && set)
      (void)set->DrawWeatherIcon(context.dc, box.left, box.top, box.right, box.bottom, flags, -1,
                                 day, false, &record->Time, false, 0, nullptr);
  } else if (Contains(name, u"#WIND")) {
    PaintWind(context, box);
  }
}

void CSkinImageObject::PaintThumbnails(const SkinPaintContext& context, const RECT& box) {
  CWeatherForecast* location = context.location;
  int state = location->GetImagesUpdateState(context.utcNow);
  // Nothing is drawn, and no touch target added, while the state lies outside this range.
  if (state < AGE_LEVEL_FRESH || state > AGE_LEVEL_DUE) return;
  int size = BaseOptions().m_ThumbnailSize;
  // A box without width keeps the square at its left edge.
  RECT square{box.left, box.top, box.left + size, box.top + size};
  AlignRectInBox(box.left, box.top, box.right - box.left, box.bottom - box.top, size, m_Alignment,
                 &square);
  // Lays the enabled maps out from left to right, starting at the aligned square. The mapCounts
  // hook is not asked here, unlike for "#RADAR-n".
  if (Contains(*m_Name, u"#RADAR-ALL")) {
    for (int map = 0; map < location->GetMapCount(); ++map) {
      // The square only moves right, so once it passes the box's edge no later map is drawn
      // either.
      if (!location->IsMapEnabled(map) || square.right > box.right) continue;
      if (!DrawThumbnail(context, map, square,
                         u"Object: Image: displayed image %d at %d %d %d %d "))
        continue;
      // Moves on only after a map was drawn, so a failed one leaves no gap. With size 60, left 10
      // and a scaled gap of 2, the next square runs from 72 to 132.
      square.left = square.right + ScaleX(2);
      square.right = square.left + size;
    }
    return;
  }
  int n = 0;
  (void)ScanWholeNumbers(m_Name->c_str() + m_Name->find(u"#RADAR"), u"#RADAR-%", INT_MIN, INT_MAX, {&n});
  // n counts from 0 among the maps that take part: if maps 0, 2 and 3 do, "#RADAR-1" starts at map
  // 2. A number below 0 or past the last one leaves first at -1, and nothing is drawn.
  int first = -1;
  for (int map = 0, counted = 0; map < location->GetMapCount() && first < 0; ++map) {
    if (MapCounts(location, map) && counted++ == n) first = map;
  }
  // When the chosen map cannot be drawn, the next one that can takes its place, so two objects
  // with different numbers may show the same map.
  for (int map = first; first >= 0 && map < location->GetMapCount(); ++map) {
    if (MapCounts(location, map) &&
        DrawThumbnail(context, map, square, u"Object: Image: displayed #RADAR %d at %d %d %d %d "))
      return;
  }
}

bool CSkinImageObject::DrawThumbnail(const SkinPaintContext& context, int map, const RECT& square,
                                     const char16_t* debugText) {
  const CSkinHomeScreenHooks* homeScreen = SkinHomeScreenHooks();
  if (homeScreen && homeScreen->drawMap) {
    // The home-screen item draws each map from its small cached icon.
    if (!homeScreen->drawMap(context.dc, context.location, map, square)) return false;
  } else {
    // A map may have no image, or one that cannot be drawn. Returning false lets the callers try
    // another map in the same square.
    CMapImage* image = context.location->GetMap(map);
    if (!image || !image->DrawThumbnail(context.dc, square.left, square.top, nullptr)) return false;
  }
  // The view a tap is sent to: the host's own index when it gives one of 0 or more, otherwise the
  // skin's maps view.
  const int view = homeScreen && homeScreen->mapsViewIndex >= 0 ? homeScreen->mapsViewIndex
                                                                : SkinMapsViewIndex();
  if (context.debug3)
    DebugLog(debugText, map, static_cast<int>(square.left), static_cast<int>(square.top),
             static_cast<int>(square.right), static_cast<int>(square.bottom));
  // Reached only after the map was drawn, so a tap area is not left over an empty square.
  if (context.targets)
    (void)context.targets->AddTarget(square, 2, context.location->m_Index, view, map, -1, false,
                                     false, 0, false, SharedString());
  if (context.debug2) DrawRectOutline(context.dc, square, RGB(255, 0, 0));
  return true;
}

void CSkinImageObject::PaintWind(const SkinPaintContext& context, const RECT& box) {
  CWeatherRecord* record = context.record;
  // The arrow needs the record's speed and direction, so an invalid record draws nothing.
  if (!IsWeatherRecordValid(context.location, record)) return;
  RECT square{};
  AlignRectInBox(box.left, box.top, box.right - box.left, box.bottom - box.top, ScaleX(30),
                 m_Alignment, &square);
  // Half of the 30-unit square, scaled the same way: at double scale a square whose left is 100 is
  // 60 wide and has its centre at 130.
  POINT centre{square.left + ScaleX(15), square.top + ScaleY(15)};
  (void)DrawWindArrow(context.dc, CNimbovaOptionsIcons::GetIconSet(IconSize()), centre,
                      !Contains(*m_Name, u"ARROW"), record->WindSpeed, record->WindDirection, 12.7f,
                      32.7f);
}

void CSkinImageObject::DebugPrint(int number) {
  // The name is absent until the first line has been read, and reading an absent optional is
  // undefined, so the position and size are then logged alone.
  if (m_Name)
    DebugLog(u"Object #%d: Image %s: position %d,%d  size %d %d", number, m_Name->c_str(), m_X, m_Y,
             m_Width, m_Height);
  else
    DebugLog(u"Object #%d: Image: position %d,%d  size %d %d", number, m_X, m_Y, m_Width, m_Height);
}
