#include "today/menus/TodayCommands.h"

#include <string>

#include "core/menus/ProcessCommand.h"
#include "core/base/LogSink.h"
#include "core/base/ProgramEnvironment.h"
#include "core/locations/LocationList.h"
#include "core/locations/LocationListLock.h"
#include "core/locations/WeatherForecast.h"
#include "core/options/GPSOptions.h"
#include "core/registry/Registry.h"
#include "core/settings/OptionsPatch.h"
#include "core/signalling/UpdaterProtocol.h"
#include "core/text/SharedString.h"
#include "platform/registry/registry.h"
#include "skin/layout/SkinLayout.h"
#include "today/builder/PanelBuilder.h"
#include "today/list/TodayLocationList.h"
#include "today/locations/TodayLocationExtras.h"
#include "today/menus/TodayMenus.h"
#include "today/options/TodayItemOptions.h"
#include "today/state/TodayItemState.h"

namespace today {

namespace {

constexpr DWORD kGpsOption = 0x100;

bool StartUpdaterWith(UpdaterSwitch which) {
  std::u16string line = FormatUpdaterCommandLine(which, UpdaterArguments::kNone, 0);
  return StartUpdater(line.c_str());
}

bool OpenConsole(const char16_t* format, LPCWSTR extra) {
  SharedString line;
  line.Format(format, GetCurrentSelectedCity(), extra);
  return LaunchProgram(u"Skyloom.exe", line.GetText());
}

// The chosen skin becomes the selected location's own when it has one, else the item's. A
// location's own is swapped at once, with the options locked, as the builder draws it. The
// item's is an option like the others: stored over what is stored now and told to every program
// once kept, this item too, whose reload on that notice shows it (so it is loaded once). A choice
// of the file stored already tells no one and is shown here.
bool ChooseSkin(UINT command) {
  SharedString path;
  ScanSkins(nullptr, (int)(command - kCmdSkinFirst), &path);
  if (path.IsEmpty()) return false;
  std::u16string file = path.GetText();
  {
    auto options = TodayItem().options.Lock();
    CLocationListLock lock;
    int selected = GetCurrentSelectedCity();
    const bool own = IsLocationEnabled(selected, false) && !TodayLocationSkin(selected).empty();
    std::u16string stored;
    const bool storedAlready = !own && RegReadString(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"SkinFilename", &stored) &&
                               stored == file;
    if (own) (void)SetTodayLocationSkin(selected, file);
    if (own || storedAlready) {
      options->ShowSkinFor(own ? file : std::u16string(), false);
      RequestRedraw(true);
      return true;
    }
  }
  COptionsPatch patch;
  patch.Text(NV_REGISTRY_KEY, u"SkinFilename", file.c_str());
  if (!StoreOptionsPatch(patch)) LogMessage(u"The chosen skin \"%s\" was not stored", file.c_str());
  return true;
}

// The selected location keeps its own skin, or gives it up for the item's (the global skin, or
// the default when none is set).
void ToggleOwnSkin() {
  auto options = TodayItem().options.Lock();
  CLocationListLock lock;
  int selected = GetCurrentSelectedCity();
  CSkinLayout* layout = options->SkinLayout();
  if (!IsLocationEnabled(selected, false) || !layout) return;
  if (!TodayLocationSkin(selected).empty()) {
    (void)SetTodayLocationSkin(selected, u"");
    options->ShowSkinFor(std::u16string(), true);
    RequestRedraw(true);
  } else {
    (void)SetTodayLocationSkin(selected, layout->GetName());
  }
}

void ToggleGpsOption() {
  (void)TodayItem().options.Lock()->Gps().ToggleOptionBit(kGpsOption);
}

void ToggleRotation() {
  bool rotating = false;
  {
    auto options = TodayItem().options.Lock();
    options->SetAutoRotateCities(!options->AutoRotateCities);
    rotating = options->AutoRotateCities;
  }
  if (rotating) {
    StartRotationTimer();
  } else {
    StopRotationTimer();
  }
}

void SelectFromMenu(UINT command) {
  StopRotationTimer();
  {
    auto options = TodayItem().options.Lock();
    if (options->AutoRotateCities) options->SetAutoRotateCities(false);
  }
  (void)SelectLocation((int)(command - kCmdLocationFirst));
  RequestRedraw(false);
}

// The item's switches: each setter writes its value at once.
bool ToggleExtra(UINT command) {
  {
    auto o = TodayItem().options.Lock();
    switch (command) {
      case kCmdSettingsButton: o->SetDisplaySettingsButton(!o->DisplaySettingsButton); break;
      case kCmdLastUpdateTime: o->SetDisplayLastUpdateTime(!o->DisplayLastUpdateTime); break;
      case kCmdIconsBelow: o->SetDisplayIconIconsBelow(!o->DisplayIconIconsBelow); break;
      case kCmdWindArrowOverlay: o->SetDisplayWindArrowWeatherIconOverlay(!o->DisplayWindArrowWeatherIconOverlay); break;
      default: return false;
    }
  }
  RequestRedraw(false);
  return true;
}

}  // namespace

bool OnCommand(UINT command, LPARAM lParam, bool updatePending) {
  (void)lParam;
  if (command >= kCmdLocationFirst && command <= kCmdLocationLast) {
    SelectFromMenu(command);
    return true;
  }
  if (command >= kCmdSkinFirst && command <= kCmdSkinLast && ChooseSkin(command)) return true;
  if (ToggleExtra(command)) return true;
  switch (command) {
    case kCmdAutoRotate:
      ToggleRotation();
      return true;
    case kCmdOpenConsole:
      OpenConsole(u"%d", nullptr);
      return true;
    case kCmdAbout:
    case kCmdAboutToo:
      LaunchProgram(u"about.exe", u"");
      return true;
    case kCmdSettingsProgram:
      LaunchProgram(u"Skytune.exe", u"1");
      return true;
    case kCmdIconSize3:
    case kCmdIconSize3 + 1:
    case kCmdIconSize3 + 2:
    case kCmdIconSize0:
      TodayItem().options.Lock()->SetSelectedIcons((int)(kCmdIconSize0 - command));
      RequestRedraw(false);
      return true;
    case kCmdOwnSkin:
      ToggleOwnSkin();
      return true;
    case kCmdAddFromGps:
      StartUpdaterWith(UpdaterSwitch::kAddLocationFromGpsPosition);
      return true;
    case kCmdGpsOption:
      ToggleGpsOption();
      return true;
    case kCmdAddFromIp:
      StartUpdaterWith(UpdaterSwitch::kAddLocationFromIpAddress);
      return true;
    case kCmdAlerts:
      OpenConsole(u"%d %s", u"Alerts.nvx");
      return true;
    default:
      return ProcessCommand(command, GetCurrentSelectedCity(), updatePending);
  }
}

}  // namespace today
