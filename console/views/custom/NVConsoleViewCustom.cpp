// The custom view's life, identity, rendering and menus. Its keys and stylus are in
// NVConsoleViewCustomInput.cpp.
#include "console/views/custom/NVConsoleViewCustom.h"

#include <algorithm>
#include <string>

#include "core/records/ConsoleSettings.h"
#include "core/astronomy/SunTimes.h"
#include "core/base/FileHelpers.h"
#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/MenuHelpers.h"
#include "core/drawing/ScreenDpi.h"
#include "core/locations/LocationListLock.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/signalling/AutoLock.h"
#include "core/time/Calendar.h"
#include "platform/locale/locale.h"
#include "platform/window/window.h"
#include "skin/geometry/SkinScale.h"
#include "skin/layout/SkinLayout.h"
#include "skin/paint/DisplayCustomView.h"

// Keeps a skin painted in an off-screen bitmap and answers the shell's questions about title,
// icon, tab image and heading from the skin's layout. EnsureSkinLoaded creates and loads the
// layout on demand, GenerateCache sizes the bitmap and has RenderSkin fill it and collect the
// touch targets, and Paint copies the part that the scroll offsets select. Dropping the bitmap
// forces only a new painting, while ResetCache also unloads the skin and forgets the texts taken
// from it. The layout's file can differ from m_SkinPath while a skin from elsewhere is shown,
// which m_bExternalSkin marks.
int g_nSelectedSkinObject = -1;

namespace {

constexpr int kDefaultIcon = 122;
constexpr char16_t kDefaultTabImage[] = u"Summary_tab";
constexpr char16_t kSkinsFolder[] = u"Skins";
constexpr char16_t kDefaultSkinFolder[] = u"47002";

// Gives the install folder followed by \Skins\47002\47139.nvc. The file need not exist, so
// EnsureSkinLoaded tests for it.
SharedString DefaultSkinPath() {
  SharedString path;
  path.Format(u"%s\\%s\\%s\\%s.%s", DataPaths().m_InstallPath.GetText(), kSkinsFolder,
              kDefaultSkinFolder, u"47139", u"nvc");
  return path;
}

// A ";TITLE" of "#" and a number names a language string.
bool TitleStringNumber(const std::u16string& title, int* number) {
  // At least two characters must follow the mark, as in "#12".
  if (title.size() <= 2 || title[0] != u'#') return false;
  int value = 0;
  for (size_t i = 1; i < title.size(); ++i) {
    // Reading stops at the first other character: "#12ab" still gives 12, but "#ab" has no digit
    // before it and is refused.
    if (title[i] < u'0' || title[i] > u'9') return i > 1 && (*number = value, true);
    value = value * 10 + (title[i] - u'0');
    // Testing after each digit keeps value far below the limit of int, however long the text is.
    if (value > 1000000) return false;
  }
  *number = value;
  return true;
}

}  // namespace

CNVConsoleViewCustom::CNVConsoleViewCustom(LPCWSTR skinPath)
    : m_nContentWidth(0),
      m_nContentHeight(0),
      m_nScrollX(0),
      m_nScrollY(0),
      m_nIconIndex(-1) {
  m_SkinPath.Set(skinPath ? skinPath : u"");
}

// Reason -1 always marks the view dirty, so ResetCache does its full work here instead of
// returning early.
CNVConsoleViewCustom::~CNVConsoleViewCustom() {
  ResetCache(-1);
  if (m_pLayout) m_pLayout->Unload();
  m_pLayout.reset();
}

// ---- Caches ----

void CNVConsoleViewCustom::DestroyCache() { m_pCache.reset(); }

void CNVConsoleViewCustom::GiveLayoutFile(const std::u16string& path) {
  if (!m_pLayout) return;
  // Clearing the name first makes the layout forget its folder, so that the next load reads
  // the skin (and adds its fonts) afresh even when the name is the same.
  (void)m_pLayout->SetSkinFile(nullptr, false, false);
  (void)m_pLayout->SetSkinFile(&path, false, false);
}

// A plain substring search, case-sensitive: the layout may hold a shorter name than the configured
// path, and an empty name counts as contained.
bool CNVConsoleViewCustom::SkinPathContains(const std::u16string& name) const {
  return std::u16string(m_SkinPath.GetText()).find(name) != std::u16string::npos;
}

// Clearing ignores the index. Setting depends on it: -7, -5, -2 and -1 always mark the view, other
// negative values leave the flag alone, and an index from 0 up marks it only if it is the shown
// location or that one has no index now. With location 2 shown, a change of 5 does nothing.
void CNVConsoleViewCustom::SetDirty(bool dirty, int locationIndex) {
  if (!dirty) {
    m_bDirty = false;
    return;
  }
  const bool reason = locationIndex == -7 || locationIndex == -5 || locationIndex == -2 ||
                      locationIndex == -1;
  const int shownIndex = locationIndex >= 0 ? m_pLocation.IndexNow() : -1;
  const bool shown = locationIndex >= 0 && (shownIndex < 0 || locationIndex == shownIndex);
  if (reason || shown) m_bDirty = true;
}

void CNVConsoleViewCustom::ResetCache(int reason) {
  SetDirty(true, reason);
  // The flag may still be set from an earlier call, so even an unrelated location can lead to a
  // full reset here.
  if (!m_bDirty) return;
  {
    CCacheLock lock(this);
    OnLocationChanged(reason, -1);
    if (m_pLayout) {
      m_pLayout->Unload();
      // This judges the name the layout still holds, so it must come before GiveLayoutFile puts
      // the configured file back and thereby ends the display of a foreign skin.
      if (!SkinPathContains(m_pLayout->GetName())) m_bExternalSkin = false;
      GiveLayoutFile(m_SkinPath.GetText());
    }
  }
  m_nContentWidth = m_nContentHeight = 0;
  m_nScrollX = m_nScrollY = 0;
  // An empty title or image name and an icon of -1 make the getters ask the skin again after it is
  // reloaded.
  m_Title.Release();
  m_TabImageName.Release();
  m_nIconIndex = -1;
}

// Drops just the bitmap, whatever the index; the layout stays loaded. ResetCache calls this with
// the cache lock already held, so that lock has to be re-entrant.
void CNVConsoleViewCustom::OnLocationChanged(int, int) {
  CCacheLock lock(this);
  DestroyCache();
}

void CNVConsoleViewCustom::ReleaseCache() {
  CCacheLock lock(this);
  ResetCache(-1);
}

void CNVConsoleViewCustom::OnMinuteChanged() {
  CCacheLock lock(this);
  if (m_pLayout && m_pLayout->UsesTime()) DestroyCache();
}

// Returns at once for a loaded skin. A failed load is not recorded, so the next call tries again.
void CNVConsoleViewCustom::EnsureSkinLoaded() {
  CCacheLock lock(this);
  if (!m_pLayout) m_pLayout = std::make_unique<CSkinLayout>(nullptr, nullptr);
  if (m_pLayout->IsLoaded()) return;
  if (m_nViewIndex < 0) m_nViewIndex = 0;
  if (m_SkinPath.IsEmpty()) {
    SharedString fallback = DefaultSkinPath();
    // The fallback is kept only if its file exists; otherwise the path stays empty and IsAvailable
    // refuses the view when there is no location.
    if (FileExists(fallback.GetText())) m_SkinPath = fallback;
  }
  // A layout that already has a name keeps it. That is how a foreign skin survives an unload
  // instead of being replaced by m_SkinPath.
  if (m_pLayout->GetName().empty() && !m_SkinPath.IsEmpty()) {
    const std::u16string path = m_SkinPath.GetText();
    (void)m_pLayout->SetSkinFile(&path, false, false);
  }
  if (!m_pLayout->IsLoaded()) (void)m_pLayout->LoadSkin(m_rcView, ScreenDpi().highRes, false, false, false);
}

bool CNVConsoleViewCustom::ClampScroll(bool apply) {
  // Offsets run from 0 down to the view's size minus the content's: 300 rows of view and 500 of
  // skin give -200, so -250 becomes -200 and 15 becomes 0.
  const int lowestY = m_nCacheHeight - m_nContentHeight;
  const int lowestX = m_nCacheWidth - m_nContentWidth;
  auto clamp = [apply](int& offset, int lowest) {
    if (offset > 0) {
      if (apply) offset = 0;
      return false;
    }
    if (offset < lowest) {
      if (apply) offset = lowest;
      return false;
    }
    return true;
  };
  const bool yIn = clamp(m_nScrollY, lowestY);
  const bool xIn = clamp(m_nScrollX, lowestX);
  return apply ? (xIn && yIn) : (xIn || yIn);
}

// ---- Identity ----

bool CNVConsoleViewCustom::ShowsHeading(int) {
  CCacheLock lock(this);
  if (m_bFullScreen) return false;
  EnsureSkinLoaded();
  return !m_pLayout || m_pLayout->DrawsHeadingBar();
}

bool CNVConsoleViewCustom::GetIconIndex(int& icon) {
  CCacheLock lock(this);
  if (m_nIconIndex < 0) {
    EnsureSkinLoaded();
    const int id = m_pLayout ? m_pLayout->IconId() : 0;
    // Replacing ids of 0 and below also keeps the stored value from looking unset, so the skin is
    // asked once until the next reset.
    m_nIconIndex = id > 0 ? id : kDefaultIcon;
  }
  icon = m_nIconIndex;
  return true;
}

bool CNVConsoleViewCustom::GetTitle(SharedString& title) {
  CCacheLock lock(this);
  if (m_Title.IsEmpty()) {
    EnsureSkinLoaded();
    if (m_pLayout && m_pLayout->Title() && !m_pLayout->Title()->empty()) {
      const std::u16string& text = *m_pLayout->Title();
      int number = 0;
      // A numbered title names a text of the language library (as skin folders are named).
      if (TitleStringNumber(text, &number)) {
        // The characters after the "#" are handed on; the parsed number serves only as the test.
        m_Title.Set(LocalizeNumberedName(text.c_str() + 1));
      } else {
        m_Title.Set(text.c_str());
      }
    }
    // This also catches a numbered title for which no text came back.
    if (m_Title.IsEmpty()) m_Title = LoadLanguageString(NV_CUSTOM_STR_TITLE, u"Summary");
  }
  title = m_Title;
  return true;
}

bool CNVConsoleViewCustom::GetTabImageName(SharedString& name) {
  CCacheLock lock(this);
  if (m_TabImageName.IsEmpty()) {
    EnsureSkinLoaded();
    if (!m_pLayout) {
      m_TabImageName.Set(kDefaultTabImage);
    } else {
      const std::u16string folder = m_pLayout->GetSkinFolder();
      const auto& file = ScreenDpi().highRes ? m_pLayout->IconVgaFile() : m_pLayout->IconFile();
      if (file && !file->empty()) {
        m_TabImageName.Set((folder + *file).c_str());
      } else {
        m_TabImageName.Set(kDefaultTabImage);
      }
    }
  }
  name = m_TabImageName;
  return true;
}

bool CNVConsoleViewCustom::GetHeading(int, CNVConsoleHeading& heading) {
  // The list lock is held to the end because the location found through m_pLocation is read
  // throughout.
  CLocationListLock listLock;
  CCacheLock lock(this);
  EnsureSkinLoaded();
  heading.title.Set(u"");
  heading.subtitle.Set(u"");
  if (m_pLayout && !m_pLayout->DrawsHeadingBar()) return false;
  heading.redrawEachMinute = true;
  (void)GetIconIndex(heading.leftIconIndex);
  (void)GetTabImageName(heading.leftIconFile);
  heading.rightIconIndex = -1;
  if (!m_pLocation) return true;
  if (m_pLayout) (void)m_pLayout->GetHeadingTexts(m_pLocation.Find(), &heading.title, &heading.subtitle);
  // The skin's own texts win. Only what it left empty is filled, with the city name here and the
  // location's weekday and time below.
  if (heading.title.IsEmpty()) heading.title = m_pLocation->m_CityName;
  if (heading.subtitle.IsEmpty()) {
    SYSTEMTIME now{};
    m_pLocation->GetLocalTime(&now);
    WCHAR day[21] = {0};
    (void)GetDayName(GetDayOfWeek(now.wYear, now.wMonth, now.wDay), day, 21, false);
    WCHAR time[16] = {0};
    // The call returns 0 on failure, and then the weekday stands alone.
    if (GetTimeFormatW(GetLanguageId(), TIME_NOSECONDS, &now, nullptr, time, 15) > 0) {
      heading.subtitle.Format(u"%s %s", day, time);
    } else {
      heading.subtitle.Set(day);
    }
  }
  return true;
}

bool CNVConsoleViewCustom::HasTextSizes(int) {
  EnsureSkinLoaded();
  return !m_pLayout || m_pLayout->OffersSizeChoice();
}

// Neither the state nor m_nViewIndex takes part, so the custom views share one size setting.
int CNVConsoleViewCustom::GetTextSize(int) { return ConsoleSettings().m_nSelectedIcons; }

void CNVConsoleViewCustom::SetTextSize(int, int size) { ConsoleSettings().SetSelectedIcons(size); }

bool CNVConsoleViewCustom::IsAvailable(CWeatherForecast* location) {
  if (location) return true;
  EnsureSkinLoaded();
  return !m_SkinPath.IsEmpty() && FileExists(m_SkinPath.GetText());
}

// ---- Rendering ----

void CNVConsoleViewCustom::Paint(HINSTANCE, HWND, HDC dc, const RECT& view, int) {
  CCacheLock lock(this);
  if (!m_pCache) return;
  (void)ClampScroll(true);
  // Offsets are 0 or negative: an m_nScrollY of -40 copies from row 40 of the bitmap. Clamping
  // first keeps the copied area inside the content.
  BitBlt(dc, view.left, view.top, view.right - view.left, view.bottom - view.top, m_pCache->GetDC(),
         -m_nScrollX, -m_nScrollY, SRCCOPY);
  PaintScrollBars(dc, view);
}

void CNVConsoleViewCustom::AppendTargets(CTouchTargetList* targets, const RECT& view) {
  if (!targets) return;
  const POINT offset{view.left, view.top};
  (void)targets->AppendList(&m_Targets, &offset);
}

void CNVConsoleViewCustom::GenerateCache(HINSTANCE, HWND, HDC dc, const RECT& view, int*, bool,
                                         CWeatherForecast** locations, int count,
                                         CTouchTargetList* targets) {
  CCacheLock lock(this);
  const bool sizeChanged = HasCacheSizeChanged(this, view);
  // An unchanged bitmap is reused, but the caller's list still needs the targets, which m_Targets
  // keeps from the last rendering.
  if (!sizeChanged && m_pCache && !m_bDirty && (!m_pLayout || m_pLayout->IsLoaded())) {
    AppendTargets(targets, view);
    return;
  }
  LogMessage(u"CNVConsoleViewCustom::GenerateCache");
  WaitCursorGuard cursor(true);
  m_pLocation = count > 0 && locations ? locations[0] : nullptr;
  // The layout was loaded for the old rectangle, so it is unloaded too and EnsureSkinLoaded lays
  // it out for the new one.
  if (m_pCache && sizeChanged) {
    DestroyCache();
    if (m_pLayout) m_pLayout->Unload();
  }
  StoreCacheSize(this, view);
  // Must be stored before EnsureSkinLoaded, which passes m_rcView to the load.
  m_rcView = view;
  // Content starts at the view's size and is only raised below, which keeps the scroll limits in
  // ClampScroll at 0 or less.
  m_nContentWidth = view.right - view.left;
  m_nContentHeight = view.bottom - view.top;
  EnsureSkinLoaded();
  if (m_pLayout && m_pLayout->IsLoaded()) {
    int width = 0, height = 0;
    m_pLayout->GetSize(width, height);
    // Each value of a skin is within the skin's range, but pages nested in pages add theirs up:
    // the view shows that much of a skin and no more, so that its bitmap can always be made.
    const int content = std::min(m_pLayout->GetContentHeight(), kLargestSkinValue);
    if (content > m_nContentHeight) m_nContentHeight = content;
    if (width > m_nContentWidth) m_nContentWidth = std::min(width, kLargestSkinValue);
  }
  const int laidOut = m_nContentHeight;
  const int probe = ProbeHeight(laidOut);
  // A bitmap of the right size is painted over rather than made again; RenderSkin clears it first.
  if (m_pCache && (m_pCache->GetWidth() != m_nContentWidth || m_pCache->GetHeight() != probe)) {
    DestroyCache();
  }
  if (!m_pCache) {
    m_pCache = std::make_unique<TMyHdc>();
    // On failure the view keeps no bitmap and stays dirty: Paint draws nothing and the next call
    // tries again.
    if (!m_pCache->Init(dc, m_nContentWidth, probe, false, 0)) {
      m_pCache.reset();
      return;
    }
    SetBkMode(m_pCache->GetDC(), TRANSPARENT);
  }
  RenderSkin(m_pCache->GetDC(), laidOut);
  // Known only after painting, since the skin may have drawn below its laid-out height. Scrolling
  // then reaches those rows too.
  m_nContentHeight = PaintedHeight(laidOut);
  AppendTargets(targets, view);
  SetDirty(false, -2);
}

void CNVConsoleViewCustom::RenderSkin(HDC dc, int laidOut) {
  CLocationListLock listLock;
  // The whole bitmap is whitened, including the spare rows below laidOut, while the skin is laid
  // out in the smaller content rectangle.
  RECT whole{0, 0, m_pCache->GetWidth(), m_pCache->GetHeight()};
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(dc, &whole, white);
  DeleteObject(white);
  RECT content{0, 0, m_nContentWidth, laidOut};
  SYSTEMTIME local{};
  bool daytime = true;
  if (m_pLocation) {
    m_pLocation->GetLocalTime(&local);
    // The sun times are worked out before IsDaytime is asked. Without a location the device's own
    // time is used and daylight is assumed.
    m_pLocation->CalculateSunTimesAt(nullptr);
    daytime = m_pLocation->IsDaytime(nullptr);
  } else {
    GetLocalTime(&local);
  }
  m_Targets.Clear();
  if (!m_pLayout) return;
  RECT exclusion = content;
  SkinPaintRequest request;
  request.dc = dc;
  request.rect = content;
  request.exclusion = &exclusion;
  request.hiRes = ScreenDpi().highRes;
  request.daylight = daytime;
  request.localTime = &local;
  request.location = m_pLocation.Find();
  request.targets = &m_Targets;
  request.selectedObject = g_nSelectedSkinObject;
  DisplayCustomView(m_pLayout.get(), request);
}

// Does not go through ResetCache, which would hand the configured file back to the layout. The
// skin is loaded at once with the caller's rectangle and resolution, and the stored title, image
// and icon are dropped so that they come from the new skin.
bool CNVConsoleViewCustom::ShowHandedSkin(const std::u16string& path, const RECT& view, bool hiRes) {
  CCacheLock lock(this);
  EnsureSkinLoaded();
  if (!m_pLayout) return false;
  if (!SkinPathContains(path)) m_bExternalSkin = true;
  m_pLayout->Unload();
  GiveLayoutFile(path);
  (void)m_pLayout->LoadSkin(view, hiRes, false, false, false);
  m_Title.Release();
  m_TabImageName.Release();
  m_nIconIndex = -1;
  DestroyCache();
  return true;
}

// ---- The skins menu ----

void CNVConsoleViewCustom::FillSkinMenus(HMENU popup, int* idCounter, int targetId, SharedString* file) {
  SharedString current;
  if (LPCWSTR configured = ConsoleSettings().GetCustomView(m_nViewIndex)) current.Set(configured);
  std::u16string selected = current.GetText();
  selected.resize(selected.size() + 1);
  SharedString own;
  own.Format(u"%s\\%s", kSkinsFolder, kDefaultSkinFolder);
  int added = 0;
  (void)FillMenuFromFolder(popup, own.GetText(), u"nvc", u"vnl", selected.data(), nullptr, nullptr,
                           idCounter, &added, targetId, file);
  if (popup && added > 0) AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
  // Counted anew, so that the second separator depends on the second folder alone.
  added = 0;
  (void)FillMenuFromFolder(popup, kSkinsFolder, u"nvc", u"vnl", selected.data(), nullptr,
                           kDefaultSkinFolder, idCounter, &added, targetId, file);
  if (popup && added > 0) AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
}

bool CNVConsoleViewCustom::AddMenuItems(int, HMENU menu) {
  // While a foreign skin is shown, the skins menu is not offered.
  if (!menu || m_bExternalSkin) return false;
  HMENU popup = CreatePopupMenu();
  if (!popup) return true;
  (void)AppendLocalizedMenuItem(NV_CUSTOM_STR_SKINS_MENU, menu, false, false, popup, 0);
  int counter = 0;
  FillSkinMenus(popup, &counter, -1, nullptr);
  (void)AppendLocalizedMenuItem(NV_CUSTOM_CMD_ADD_VIEW, popup, false, false, nullptr, 0);
  (void)AppendLocalizedMenuItem(NV_CUSTOM_CMD_DELETE_VIEW, popup, false, m_nViewIndex < 1, nullptr, 0);
  return true;
}

int CNVConsoleViewCustom::FindSkinMenuFile(int item, SharedString* file) {
  // The paths are not kept with the menu, so the folders are listed again, counting from 0 as
  // AddMenuItems does. Command 34503 asks for item 3.
  int counter = 0;
  FillSkinMenus(nullptr, &counter, item, file);
  return file->IsEmpty() ? -1 : item;
}

bool CNVConsoleViewCustom::OnCommand(int, HWND window, WPARAM wParam, LPARAM) {
  const int id = (int)LOWORD(wParam);
  if (id < NV_CUSTOM_SKIN_MENU_FIRST || id > NV_CUSTOM_SKIN_MENU_LAST) return false;
  SharedString file;
  if (FindSkinMenuFile(id - NV_CUSTOM_SKIN_MENU_FIRST, &file) < 0 || !FileExists(file.GetText())) {
    return false;
  }
  if (ConsoleSettings().AddCustomView(file.GetText(), m_nViewIndex))
    (void)ConsoleSettings().StoreCustomViews();
  // Must precede ResetCache, which gives m_SkinPath to the layout.
  m_SkinPath = file;
  ResetCache(-1);
  {
    CCacheLock lock(this);
    GiveLayoutFile(file.GetText());
    m_TabImageName.Release();
  }
  // Posted rather than sent, so the rebuilding does not run while this method is still using the
  // view.
  PostMessageW(window, WM_COMMAND, NV_CUSTOM_CMD_REBUILD_VIEWS, 0);
  return true;
}
