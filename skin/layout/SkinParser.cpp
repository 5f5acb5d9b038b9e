// The reader of skin layout files: line handling, comments, skip blocks, directives, object
// commands and the nested-window blocks that open child layouts. Words are tested as
// substrings in a fixed order, so a longer word always comes before a shorter one it contains.
#include <cstddef>

#include "core/log/DebugLog.h"
#include "core/signalling/AutoLock.h"
#include "core/text/TextBasics.h"
#include "core/text/TextHelpers.h"
#include "core/units/DistanceValue.h"
#include "core/units/PressureValue.h"
#include "core/units/SpeedValue.h"
#include "core/units/TemperatureValue.h"
#include "platform/text/wtext.h"
#include "skin/geometry/SkinGeometry.h"
#include "skin/geometry/SkinScale.h"
#include "skin/host/SkinHomeScreen.h"
#include "skin/layout/SkinLayout.h"
#include "skin/layout/SkinParseState.h"

namespace {

// Turns the lines of a skin file into objects and layout settings. ParseSkin loops over the
// reader, HandleLine filters out comments and blank lines, and Dispatch sends the rest to a
// directive, a new object or the object still open. The last entry of m_Objects is the slot in
// progress: null until a command opens it, then filled until a blank line or a refusal from
// TakeLine, noted in ParseState::ready, makes HandleLine append the next. Objects that read child
// bodies share the reader and line counter, so a nested read moves the parent's position too.
void TrimLineEnd(std::u16string& line) {
  while (!line.empty() && (line.back() == u'\n' || line.back() == u'\r')) line.pop_back();
}

void TrimLeadingBlanks(std::u16string& line) {
  size_t first = line.find_first_not_of(u" \t");
  line.erase(0, first == std::u16string::npos ? line.size() : first);
}

// A directive's own line: cut at its first line break, leading blanks removed.
std::u16string CleanDirectiveLine(std::u16string line) {
  size_t lineBreak = line.find_first_of(u"\r\n");
  if (lineBreak != std::u16string::npos) line.erase(lineBreak);
  TrimLeadingBlanks(line);
  return line;
}

bool IsOneLineComment(const std::u16string& line) {
  if (StartsWith(line, u"//")) return true;
  // The three-character minimum leaves a bare "--" to StartsSkipBlock, which accepts it for its
  // final dash.
  return line.size() >= 3 && line[0] == u'-' &&
         (line[1] == u' ' || line[1] == u'|' || line[1] == u'-');
}

bool StartsSkipBlock(const std::u16string& line) {
  if (line.size() >= 3 && StartsWith(line, u"-;")) return true;
  // Checked after IsOneLineComment, so a ruled line such as "-- Colours --" is one comment and
  // opens no block.
  return !line.empty() && line.back() == u'-';
}

// ";" and the command word may stand apart; the word reads as if they touched.
void JoinCommandWord(std::u16string& line) {
  if (line.size() < 3 || line[0] != u';') return;
  size_t blanks = 0;
  while (1 + blanks < line.size() && (line[1 + blanks] == u' ' || line[1 + blanks] == u'\t'))
    ++blanks;
  // At least three characters stay: ";  UP" has five, so both blanks may go and ";UP" is left.
  size_t removable = line.size() - 3;
  line.erase(1, blanks < removable ? blanks : removable);
}

struct CommandWord {
  const char16_t* word;
  SkinObjectType type;
  bool touchOnly;
};

// Object commands after the directives, in test order.
constexpr CommandWord g_CommandWords[] = {
    {u";UP", SkinObjectType::Command, false},       {u";DOWN", SkinObjectType::Command, false},
    {u";SETTINGS", SkinObjectType::Command, false}, {u";REFRESH", SkinObjectType::Command, false},
    {u";RELOAD", SkinObjectType::Command, false},   {u";ROTATE", SkinObjectType::Command, false},
    {u";RESTART", SkinObjectType::Command, false},
};

// ";CURRENT-FORE" must stay ahead of ";CURRENT", which it contains; otherwise a forecast selection
// would open as SelectCurrent.
constexpr CommandWord g_LaterCommandWords[] = {
    {u";SKIP-FIRST-FORE", SkinObjectType::SkipFirstForecast, false},
    {u";CURRENT-FORE", SkinObjectType::SelectForecast, false},
    {u";FORECAST", SkinObjectType::SelectForecast, false},
    {u";CURRENT", SkinObjectType::SelectCurrent, false},
    {u";HISTORICAL", SkinObjectType::Historical, false},
    {u";CUSTOM", SkinObjectType::Custom, false},
    {u";LOCATION", SkinObjectType::Location, false},
    {u";SUBVIEW", SkinObjectType::SubViewWithTouch, false},
    {u";TOUCH", SkinObjectType::SubViewWithTouch, true},
    {u";TEXT", SkinObjectType::Text, false},
    {u";TIME", SkinObjectType::Time, false},
    {u";IMAGE", SkinObjectType::Image, false},
    {u";GRAPH", SkinObjectType::Graph, false},
    {u";IF-", SkinObjectType::Conditional, false},
    {u";DRAW", SkinObjectType::Draw, false},
};

}  // namespace

// Returns the line that ended the parse, or nullopt when the nesting is too deep or no object was
// read. The counter is the caller's, so line numbers run on through nested reads.
std::optional<std::u16string> CSkinLayout::ParseSkin(CSkinLineReader& reader, const RECT& rect,
                                                     bool hiRes, int& lineCounter,
                                                     int objectLimit) {
  CAutoLock lock(&m_Lock);
  Reset();
  const CSkinHomeScreenHooks* homeScreen = SkinHomeScreenHooks();
  if (homeScreen && homeScreen->rootReset && IsRoot()) homeScreen->rootReset(this);
  // Dispatch and HandleLine use m_Objects.back(), so one empty slot must exist before the first
  // line.
  m_Objects.emplace_back();
  int depth = GetDepth();
  if (depth > m_MaxDepth) SetMaxDepth(depth);
  if (depth > MaxNestingDepth) {
    LogMessage(u"Processing skin aborting - nesting too deep - stopped after %s - depth %d",
               m_Name.c_str(), depth);
    m_Objects.clear();
    return std::nullopt;
  }
  ParseState state{reader, lineCounter, objectLimit, hiRes, rect};
  std::u16string line;
  while (!state.finished && reader.ReadLine(line)) {
    ++lineCounter;
    if (!CountFileBytes(reader, lineCounter)) break;
    if (!HandleLine(state, line)) break;
  }
  // Lines an object or a skip block read for itself count too.
  (void)CountFileBytes(reader, lineCounter);
  if (m_Objects.empty() || !m_Objects.front()) {
    // A layout that read no object holds none, not a row of empty slots.
    m_Objects.clear();
    return std::nullopt;
  }
  m_PaintRect = rect;
  m_ParsedHiRes = hiRes;
  // Tells a caller what stopped the parse, such as ";ELSE" rather than ";END"; it is empty at the
  // end of the file, as ReadLine clears it before reading.
  return line;
}

// One physical line; false when the parse finishes at it.
bool CSkinLayout::HandleLine(ParseState& state, std::u16string& line) {
  // Has to come before StartsSkipBlock, which would otherwise see the line break instead of a
  // final dash.
  TrimLineEnd(line);
  TrimLeadingBlanks(line);
  if (IsOneLineComment(line)) return true;
  if (StartsSkipBlock(line)) {
    SkipBlock(state);
    return true;
  }
  JoinCommandWord(line);
  if (line.empty() || !state.ready) {
    // An object ends by refusing more lines or at a blank line. Further blank lines find an empty
    // slot and add none.
    if (!state.ready || (line.empty() && m_Objects.back())) {
      // The limit is tested when an object ends, not when one opens. With a limit of 1 the parse
      // stops at the line that shows the first object is over; that line is already taken from the
      // reader, so ParseSkin hands it back.
      if (static_cast<int>(m_Objects.size()) >= state.objectLimit) return false;
      m_Objects.emplace_back();
    }
    state.ready = true;
    if (line.empty()) return true;
  }
  return Dispatch(state, line);
}

void CSkinLayout::SkipBlock(ParseState& state) {
  std::u16string line;
  while (state.reader.ReadLine(line)) {
    ++state.lineCounter;
    // Tested on the raw line, so one holding just blanks does not end the block. The empty line is
    // consumed and does not close an open object.
    if (!line.empty() && (line[0] == u'\r' || line[0] == u'\n')) return;
  }
}

bool CSkinLayout::ReadDirectiveLine(ParseState& state, std::u16string& line) {
  if (!state.reader.ReadLine(line)) return false;
  ++state.lineCounter;
  return true;
}

// The directive table; false when the parse finishes at this line.
bool CSkinLayout::Dispatch(ParseState& state, const std::u16string& line) {
  std::u16string next;
  if (Contains(line, u";END") || Contains(line, u";ELSE")) {
    // Drops a slot that never got an object, so the list does not end in null; it may become
    // empty, which ParseSkin checks.
    if (!m_Objects.back()) m_Objects.pop_back();
    return false;
  }
  // Directives are matched even while an object is open and then do not reach it, apart from the
  // unit ones. The three longer words precede ";DEBUG", which they contain.
  if (Contains(line, u";DEBUGOBJ")) {
    m_Debug[0] = true;
  } else if (Contains(line, u";DEBUGTO")) {
    m_Debug[1] = true;
  } else if (Contains(line, u";DEBUGEX")) {
    m_Debug[2] = true;
  } else if (Contains(line, u";DEBUG")) {
    m_Debug[0] = m_Debug[1] = true;
  } else if (Contains(line, u";NODRAWTOPHEADINGBAR")) {
    m_DrawHeadingBar = false;
  } else if (Contains(line, u";NODRAWTAB")) {
    // The tab bar belongs to the home-screen build.
    const CSkinHomeScreenHooks* homeScreen = SkinHomeScreenHooks();
    if (homeScreen && homeScreen->noTabBar) homeScreen->noTabBar();
  } else if (Contains(line, u";DRAWTAB")) {
    const CSkinHomeScreenHooks* homeScreen = SkinHomeScreenHooks();
    if (homeScreen && homeScreen->tabBarBlock) {
      // Reading through ReadDirectiveLine keeps the line counter right. The callback holds
      // references to locals, so it must not outlive the call.
      homeScreen->tabBarBlock(this, state.hiRes, [&](std::u16string* blockLine) {
        return ReadDirectiveLine(state, *blockLine);
      });
    } else {
      ReadTabBarBlock(state);
    }
  } else if (Contains(line, u";HEIGHT")) {
    if (ReadDirectiveLine(state, next)) {
      m_Height = 0;  // also for a line without a number, or with one beyond the range
      (void)ReadSkinPixelsY(next, m_Height, ReadingReference(state));
    }
  } else if (Contains(line, u";WIDTH")) {
    if (ReadDirectiveLine(state, next)) {
      m_Width = 0;
      (void)ReadSkinPixelsX(next, m_Width, ReadingReference(state));
    }
  } else if (Contains(line, u";HIDPI")) {
    m_HiDpi = true;
    // A height read before this line was read with the flag unset, so it is scaled now; a later
    // ";HEIGHT" gets the flag through ReadingReference.
    if (m_Height > 0) m_Height = ScaleSkinY(m_Height, state.hiRes, m_HiDpi);
  } else if (Contains(line, u";HEAD")) {
    std::u16string second;
    if (ReadDirectiveLine(state, next)) {
      next = CleanDirectiveLine(next);
      SetHeading1(&next);
      if (ReadDirectiveLine(state, second)) {
        second = CleanDirectiveLine(second);
        SetHeading2(&second);
      }
    }
  } else if (Contains(line, u";TITLE")) {
    if (ReadDirectiveLine(state, next)) {
      next = CleanDirectiveLine(next);
      SetTitle(&next);
    }
  } else if (Contains(line, u";ICONID")) {
    if (ReadDirectiveLine(state, next)) {
      int id = 0;
      size_t used = 0;
      (void)ScanLeadingWholeNumber(next.c_str(), INT_MIN, INT_MAX, &id, &used);
      m_IconId = id;
    }
  } else if (Contains(line, u";ICONVGA")) {
    if (ReadDirectiveLine(state, next)) {
      next = CleanDirectiveLine(next);
      SetIconVgaFile(&next);
    }
  } else if (Contains(line, u";TEMP-UNITS")) {
    // The number is where the unit starts: ";TEMP-UNITS" has 11 characters and a separator
    // follows, so the unit is read from offset 12.
    ReadUnitDirective(state, line, Units::Temperature, 12);
  } else if (Contains(line, u";PRESSURE-UNITS")) {
    ReadUnitDirective(state, line, Units::Pressure, 16);
  } else if (Contains(line, u";SPEED-UNITS")) {
    ReadUnitDirective(state, line, Units::Speed, 13);
  } else if (Contains(line, u";DISTANCE-UNITS")) {
    ReadUnitDirective(state, line, Units::Distance, 16);
  } else if (Contains(line, u";ELEVATION-UNITS")) {
    ReadUnitDirective(state, line, Units::Elevation, 17);
  } else if (Contains(line, u";ICON")) {
    if (ReadDirectiveLine(state, next)) {
      next = CleanDirectiveLine(next);
      SetIconFile(&next);
    }
  } else {
    for (const CommandWord& command : g_CommandWords) {
      if (Contains(line, command.word)) {
        OpenObject(state, line, command.type, command.touchOnly);
        return true;
      }
    }
    if (Contains(line, u";WINDOW")) {
      ReadWindowBlock(state, line);
      return true;
    }
    for (const CommandWord& command : g_LaterCommandWords) {
      if (Contains(line, command.word)) {
        OpenObject(state, line, command.type, command.touchOnly);
        return true;
      }
    }
    PassToOpenObject(state, line);
  }
  return true;
}

void CSkinLayout::PassToOpenObject(ParseState& state, const std::u16string& line) {
  CSkinObject* open = m_Objects.back().get();
  if (!open) return;
  // False makes HandleLine start a new slot at the next line it handles. The context is built
  // afresh because the line number and scaling flag in it can change.
  state.ready = open->TakeLine(state.nextIndex++, line, MakeParseContext(state));
}

SkinReference CSkinLayout::ReadingReference(const ParseState& state) {
  SkinReference reference;
  reference.rect = state.rect;
  reference.hiRes = state.hiRes;
  reference.hiDpi = m_HiDpi;
  // Points into the root, so nested layouts report to one record for the whole skin.
  reference.rectHeightUsed = &Root()->m_HeightRelative;
  reference.fault = &Root()->m_SizeFault;
  // A conditional object's bodies are read from its own file, and have no name of their own.
  reference.file = &FileName();
  reference.line = state.lineCounter;
  return reference;
}

SkinParseContext CSkinLayout::MakeParseContext(const ParseState& state) {
  SkinParseContext context;
  context.skinFolder = GetSkinFolder();
  context.layout = this;
  context.referenceLayout = m_Parent;
  context.reader = &state.reader;
  context.lineCounter = &state.lineCounter;
  context.reference = ReadingReference(state);
  // Must follow the assignment above, which would overwrite the width and height. m_Parent has to
  // be set for the root as well.
  m_Parent->GetSize(context.reference.width, context.reference.height);
  return context;
}

void CSkinLayout::OpenObject(ParseState& state, const std::u16string& line, SkinObjectType type,
                             bool touchOnly) {
  if (m_Objects.back()) {
    // A command inside an open object's lines is one of its parameter lines.
    PassToOpenObject(state, line);
    return;
  }
  // Counted on the root across the layouts of the skin. The count includes the object about to be
  // built, so object number MaxObjectsPerSkin still opens and the next one ends the parse.
  if (++Root()->m_ObjectsBuilt > MaxObjectsPerSkin) {
    TellBeyondTotal(SkinLimit::Objects, state.lineCounter);
    state.finished = true;
    return;
  }
  m_Objects.back() = CreateSkinObject(this, state.lineCounter, type, touchOnly);
  state.nextIndex = 0;
  if (type == SkinObjectType::Location) {
    SetHasLocationObject();
    const CSkinHomeScreenHooks* homeScreen = SkinHomeScreenHooks();
    if (homeScreen && homeScreen->locationObject) homeScreen->locationObject();
  }
  if (type == SkinObjectType::Time) SetUsesTime();
  // This can already complete the object: the base ParseLine refuses further lines for
  // SkipFirstForecast, leaving ready false.
  if (CSkinObject::ReadsCommandLine(type))
    state.ready = m_Objects.back()->TakeLine(state.nextIndex++, line, MakeParseContext(state));
}

void CSkinLayout::ReadUnitDirective(ParseState& state, const std::u16string& line, Units which,
                                    size_t at) {
  if (line.size() > at) {
    // A copy, because the unit parsers change the text in place.
    std::u16string text = line.substr(at);
    switch (which) {
      case Units::Temperature:
        SetTemperatureUnits(ParseTemperatureUnit(text.data()));
        break;
      case Units::Pressure:
        SetPressureUnits(ParsePressureUnit(text.data()));
        break;
      case Units::Speed:
        SetSpeedUnits(ParseSpeedUnit(text.data()));
        break;
      case Units::Distance:
        SetDistanceUnits(ParseDistanceUnit(text.data()));
        break;
      case Units::Elevation:
        SetElevationUnits(ParseDistanceUnit(text.data()));
        break;
    }
    // The open object sees the unit text as the parser left it: lower-cased.
    std::u16string passed = line.substr(0, at) + text;
    PassToOpenObject(state, passed);
    return;
  }
  // Without a unit after the word the setting stays as it was, and an open object still gets the
  // line.
  PassToOpenObject(state, line);
}
