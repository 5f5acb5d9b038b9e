// Reading a command button's lines and registering its touch target at every paint. An
// existing picture file wins over a "#n" library number found in its name.
#include "skin/objects/SkinCommandObject.h"
#include "core/text/TextHelpers.h"
#include "skin/objects/SkinPictureName.h"

#include "core/drawing/AlphaImage.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/ScreenDpi.h"
#include "core/drawing/TouchTarget.h"
#include "core/locations/LocationList.h"
#include "core/signalling/Signalling.h"
#include "core/text/TextBasics.h"
#include "platform/files/files.h"
#include "platform/text/wtext.h"
#include "platform/window/window.h"
#include "skin/geometry/SkinBoxes.h"
#include "skin/host/SkinHomeScreen.h"
#include "skin/layout/SkinLayout.h"

namespace {

// A button takes shape in two phases. While its lines are parsed, the command word fixes the code
// and perhaps a built-in picture, and later geometry and picture lines overwrite position, size
// and picture number. At every paint the stored values become a box at the layout's origin, which
// is first drawn and then registered as a touch target whose numbers follow from the code.
// Settings leaves this path: it hands its rectangle and pictures to the layout chain during
// parsing and gets no target.
struct CommandWord {
  const char16_t* word;
  int code;
  const char16_t* name;
  int resource;
  bool itemOnly = false;
};

// Order matters, since ReadCommandLine takes the first entry whose word occurs anywhere in the
// line: ";REFRESH-IMAGES" also contains ";REFRESH", and ";ROTATE-STOP" contains ";ROTATE", so the
// longer word must stand before the shorter one. A resource of -1 means the command brings no
// picture of its own.
constexpr CommandWord g_Words[] = {
    {u";RELOAD", CSkinCommandObject::ReloadConfigurationCommand, u"ReloadConfigurationCommand",
     110},
    {u";REFRESH-WEATHER", CSkinCommandObject::RefreshWeather, u"RefreshWeather", 153},
    {u";REFRESH-IMAGES", CSkinCommandObject::RefreshImages, u"RefreshImages", 153},
    {u";REFRESH", CSkinCommandObject::RefreshAll, u"RefreshAll", 153},
    {u";SETTING", CSkinCommandObject::Settings, u"Settings", -1},
    {u";UP", CSkinCommandObject::PreviousLocation, u"PreviousLocation", 141},
    {u";DOWN", CSkinCommandObject::NextLocation, u"NextLocation", 141},
    {u";RESTART", CSkinCommandObject::Restart, u"Restart", 110, true},
    {u";ROTATE-START", CSkinCommandObject::RotateStart, u"None", -1, true},
    {u";ROTATESTART", CSkinCommandObject::RotateStart, u"None", -1, true},
    {u";ROTATE-STOP", CSkinCommandObject::RotateStop, u"None", -1, true},
    {u";ROTATESTOP", CSkinCommandObject::RotateStop, u"None", -1, true},
    {u";ROTATE", CSkinCommandObject::Rotate, u"None", -1, true},
};

// Touch actions of the home-screen item's buttons.
constexpr int kActionRestart = 9;
// These numbers are not the Code values: RotateStart is code 9 but action 10, while action 9 is a
// restart. AddTarget translates between the two.
constexpr int kActionRotateStart = 10;
constexpr int kActionRotateStop = 11;
constexpr int kActionRotateToggle = 12;

// A forced rotation command switches the rotation of every running item at once.
void PostRotationCommand(bool stop) {
  // The message number has to be registered before it is read; while it is 0 nothing is posted.
  // Posting does not wait for the receivers, so parsing goes on at once.
  RegisterWindowMessages();
  if (UINT msg = m_NV_Msg_LocationRotationCommand) PostMessageW(HWND_BROADCAST, msg, stop ? 1 : 0, 0);
}

const char16_t* CodeName(int code) {
  for (const CommandWord& word : g_Words) {
    if (word.code == code) return word.name;
  }
  return u"None";
}

}  // namespace

CSkinCommandObject::CSkinCommandObject(CSkinLayout* owner, int lineNumber)
    : CSkinObject(owner, lineNumber, SkinObjectType::Command, false) {}

bool CSkinCommandObject::ParseLine(int index, const std::u16string& line,
                                   const SkinParseContext& context) {
  CSkinLayout* chain = context.referenceLayout ? context.referenceLayout : context.layout;
  if (index == 0) return ReadCommandLine(line, chain);
  if (index < 0 || index > 10) return false;
  int slot = (index < PictureSlots ? index : PictureSlots) - 1;
  std::u16string copy = line;
  if (ReadGeometryLine(slot, copy, context, chain)) return !m_Pictures[slot].has_value();
  return ReadPictureLine(slot, line, context, chain);
}

bool CSkinCommandObject::ReadCommandLine(const std::u16string& line, CSkinLayout* chain) {
  for (const CommandWord& word : g_Words) {
    if (line.find(word.word) == std::u16string::npos) continue;
    // The code stays None here, so the object is kept but Paint skips it.
    if (word.itemOnly && !SkinKnowsItemCommands()) return true;
    m_Code = word.code;
    if ((m_Code == RotateStart || m_Code == RotateStop) && line.find(u"FORCE") != std::u16string::npos) {
      PostRotationCommand(m_Code == RotateStop);
      m_Width = 0;
      m_Height = 0;
      return false;
    }
    if (word.resource > 0) {
      m_Resource = word.resource;
      int width = 0, height = 0;
      if (GetResourceImageSize(word.resource, &width, &height)) {
        m_Width = width;
        m_Height = height;
      }
    }
    if (!chain) return true;
    if (m_Code == Settings) chain->SetHasSettingsButton();
    if (m_Code == PreviousLocation || m_Code == NextLocation) chain->SetHasLocationButtons();
    return true;
  }
  return true;
}

bool CSkinCommandObject::ReadGeometryLine(int slot, const std::u16string& line,
                                          const SkinParseContext& context, CSkinLayout* chain) {
  int x = 0, y = 0, width = 0, height = 0;
  UINT alignment = 0;
  if (!ParseObjectGeometry(&line, context.reference, &x, &y, &width, &height, &alignment))
    return false;
  (void)slot;
  // Sizes below 1 are replaced one by one: 0 wide and 20 high becomes 32 by 20 on a
  // high-resolution screen and 16 by 20 otherwise.
  int fallback = ScreenDpi().highRes ? 32 : 16;
  m_X = x;
  m_Y = y;
  m_Width = width < 1 ? fallback : width;
  m_Height = height < 1 ? fallback : height;
  m_Alignment = alignment;
  if (m_Code == Settings && chain) SetSettingsRect(chain);
  return true;
}

bool CSkinCommandObject::ReadPictureLine(int slot, std::u16string line,
                                         const SkinParseContext& context, CSkinLayout* chain) {
  if (m_Pictures[slot]) return false;
  bool singleName = false;
  std::u16string name = SkinPictureName(std::move(line), context, &singleName);
  int resource = -1;
  size_t hash = name.find(u'#');
  size_t used = 0;
  if (hash != std::u16string::npos &&
      ScanLeadingWholeNumber(name.c_str() + hash + 1, INT_MIN, INT_MAX, &resource, &used) !=
          WholeNumber::kInRange)
    resource = -1;
  if (GetFileAttributes(name.c_str()) != INVALID_FILE_ATTRIBUTES) resource = -1;
  // This replaces the command's own picture too: ;RELOAD starts with 110, and a plain file name
  // turns that into -1, which makes DrawPicture look at the name in slot 0 instead.
  m_Resource = resource;
  // DrawPicture compares with upper-case endings such as ".PNG", so the name has to be stored in
  // upper case.
  name = UpperCase(name);
  m_Pictures[slot] = name;
  if (m_Code == Settings && chain) {
    if (resource > 0)
      chain->SetParameterValue(slot, resource);
    else
      chain->SetParameterText(slot, name);
  }
  bool sized = false;
  int width = 0, height = 0;
  if (resource > 0) {
    sized = GetResourceImageSize(resource, &width, &height);
  } else {
    CAlphaImage image;
    if (SUCCEEDED(image.LoadFile(name.c_str()))) {
      width = image.m_Width;
      height = image.m_Height;
      sized = true;
    }
  }
  // A measured picture overrides the size from an earlier geometry line: 40 by 40 followed by a 24
  // by 24 picture ends as 24 by 24. If the picture cannot be measured, the old size stays.
  if (sized) {
    m_Width = width;
    m_Height = height;
    if (m_Code == Settings && chain) SetSettingsRect(chain);
  }
  return true;
}

// The rectangle is relative to the layout, without the paint origin. It is built from the members
// as they stand, so callers update position and size first and call this again after a change.
void CSkinCommandObject::SetSettingsRect(CSkinLayout* chain) const {
  chain->SetSettingsButtonRect(RECT{m_X, m_Y, m_X + m_Width, m_Y + m_Height});
}

void CSkinCommandObject::Paint(const SkinPaintContext& context) {
  if (m_Code == None || !context.dc) return;
  RECT box{context.origin.left + m_X, context.origin.top + m_Y, 0, 0};
  // A width that is unset or not positive gives an empty box instead of a reversed one; AddTarget
  // still widens it for some commands.
  box.right = m_Width > 0 && m_Width != Unset ? box.left + m_Width : box.left;
  box.bottom = m_Height > 0 ? box.top + m_Height : box.top;
  if (m_Code == Settings) {
    (void)GetStatusIconSize(false);
    if (context.debug2) DrawRectOutline(context.dc, StatusIconPlace().Lock()->iconRect, RGB(255, 0, 0));
    return;
  }
  DrawPicture(context.dc, box);
  AddTarget(context, box);
}

void CSkinCommandObject::DrawPicture(HDC dc, RECT& box) const {
  if (m_Resource > 0) {
    if (!DrawResourceImageAt(dc, box.left, box.top, m_Resource, true, 0))
      (void)DrawResourceBitmap(dc, box.left, box.top, m_Resource, true, RGB(255, 0, 0));
    return;
  }
  const auto& name = m_Pictures[0];
  if (name && (EndsWith(*name, u".BMP") || EndsWith(*name, u".TGA") || EndsWith(*name, u".PNG"))) {
    // The owner gets a copy to work on, so that Paint passes the box it computed on to AddTarget
    // unchanged.
    RECT area = box;
    if (CSkinLayout* owner = Owner())
      (void)owner->DrawPicture(*name, dc, &area, static_cast<int>(m_Alignment), 0, LineNumber());
  }
}

void CSkinCommandObject::AddTarget(const SkinPaintContext& context, const RECT& drawn) const {
  if (!context.targets || !context.location) return;
  RECT box = drawn;
  int kind = 0, locationIndex = -1, viewIndex = -1;
  int index = context.location->m_Index;
  switch (m_Code) {
    case NextLocation:
      if (index >= GetLocationCount()) return;
      locationIndex = FindNextEnabledCity(index, false);
      break;
    case PreviousLocation:
      if (index < 0) return;
      locationIndex = FindNextEnabledCity(index, true);
      break;
    // The three refresh commands share kind 5 and differ only in location and view index: all
    // sends -1 and -1, weather 99 and -1, images 99 and 99.
    case RefreshAll:
      kind = 5;
      break;
    case RefreshWeather:
      kind = 5;
      locationIndex = 99;
      break;
    case RefreshImages:
      kind = 5;
      locationIndex = 99;
      viewIndex = 99;
      break;
    case ReloadConfigurationCommand:
      kind = 8;
      break;
    case Restart:
      kind = kActionRestart;
      break;
    case RotateStart:
      kind = kActionRotateStart;
      break;
    case RotateStop:
      kind = kActionRotateStop;
      break;
    case Rotate:
      kind = kActionRotateToggle;
      break;
    default:
      return;
  }
  // This relies on the order of the enum: codes 7 to 11 get a minimum size, while the location and
  // refresh buttons, codes 1 to 5, keep an empty box when they have no size. Width and height are
  // tested separately, so a box with only a width keeps it and gains a height.
  if (m_Code >= ReloadConfigurationCommand) {
    // A button without a picture still has a target the stylus can hit.
    if (box.right == box.left) box.right = box.left + ScaleX(18);
    if (box.bottom == box.top) box.bottom = box.top + ScaleY(18);
  }
  // Buttons are looked at before plain touch areas, so that a ;TOUCH area written over them
  // later does not take their taps.
  (void)context.targets->AddTarget(box, kind, locationIndex, viewIndex, -1, -1, true, false, 0,
                                   false, SharedString());
  if (context.debug2) DrawRectOutline(context.dc, box, RGB(255, 0, 0));
}

void CSkinCommandObject::DebugPrint(int number) {
  DebugLog(u"Object #%d: Command %s: position %d,%d  size %d %d", number, CodeName(m_Code), m_X,
           m_Y, m_Width, m_Height);
}
