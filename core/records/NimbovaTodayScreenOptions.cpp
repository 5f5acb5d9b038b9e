/*
 * Moves the home-screen item's settings between their members and named values under the product
 * key, or a settings file given in its place. Most numbers run through one table that ties a value
 * name to a member, a default and, for some, a range; the two font sizes take their own path
 * because their stored form differs, and the skin file is plain text. A load fills the members
 * from these sources, and a full save writes the numbers back by way of StoredNumbers. A setter
 * changes one member and stores just that value.
 */
#include "core/records/NimbovaTodayScreenOptions.h"

#include <algorithm>

#include "core/base/StoredValues.h"
#include "core/settings/OptionsPatch.h"
#include "core/registry/Registry.h"
#include "core/registry/SettingsFile.h"

namespace {

const char16_t kKey[] = NV_REGISTRY_KEY;

using O = CNimbovaTodayScreenOptions;
using Table = CStoredTable<O>;

// The item's number values. The delays are clamped to what the pages offer, as they always were.
const Table& Values() {
  // Built once, at the first call, and shared by the loads, the save and the setters that use the
  // table. The defaults repeat the member initialisers in the header, so change both together, or
  // a fresh object would differ from one loaded from an empty key. With the clamp, a stored
  // AutoRotateDelay of 500 loads as 1000 and a stored SelectedIcons of 7 loads as 3.
  static const Table table({
      Table::Flag(kKey, u"DisplayCurrentConditions", &O::DisplayCurrentConditions, true),
      Table::Dword(kKey, u"FontColour", &O::FontColour, 0),
      Table::Flag(kKey, u"EnableCustomFontColour", &O::EnableCustomFontColour, false),
      Table::Flag(kKey, u"DisplayDewPoint", &O::DisplayDewPoint, false),
      Table::Flag(kKey, u"DisplayIconIconsBelow", &O::DisplayIconIconsBelow, false),
      Table::Flag(kKey, u"DisplayWindArrowWeatherIconOverlay",
                  &O::DisplayWindArrowWeatherIconOverlay, false),
      Table::Flag(kKey, u"DisplayLastUpdateTime", &O::DisplayLastUpdateTime, false),
      // Kept as stored: a value other than 1 (centre) or 2 (right) aligns left.
      Table::Dword(kKey, u"LastUpdateTimeAlignment", &O::LastUpdateTimeAlignment, 1),
      Table::UnsignedInt(kKey, u"SelectedIcons", &O::SelectedIcons, 1, 0, 3,
                         StoredOutside::kClamp),
      Table::Flag(kKey, u"DisplaySettingsButton", &O::DisplaySettingsButton, true),
      Table::Flag(kKey, u"DisplayTabClock", &O::DisplayTabClock, false),
      Table::Flag(kKey, u"DisplayTabDigitalClock", &O::DisplayTabDigitalClock, false),
      Table::Flag(kKey, u"DisplayTabWeatherIcon", &O::DisplayTabWeatherIcon, false),
      Table::Flag(kKey, u"EnableTodayScreenTouchHandling", &O::EnableTodayScreenTouchHandling,
                  true),
      Table::Flag(kKey, u"AutoRotateCities", &O::AutoRotateCities, false),
      Table::Dword(kKey, u"AutoRotateDelay", &O::AutoRotateDelay, 10000, O::kMinRotateDelay,
                   O::kMaxRotateDelay, StoredOutside::kClamp),
      Table::Dword(kKey, u"TodayStartupDelay", &O::TodayStartupDelay, 15000, O::kMinStartupDelay,
                   O::kMaxStartupDelay, StoredOutside::kClamp),
  });
  return table;
}

// The font sizes, stored in tenths of a point.
struct FontSizeValue {
  const char16_t* name;
  float O::*member;
};
// LoadValues and StoredNumbers both walk this list, so a size added here is loaded and saved
// without further code there.
const FontSizeValue kFontSizes[] = {{u"ForecastFontSize", &O::ForecastFontSize},
                                    {u"DefaultTabFontSize", &O::DefaultTabFontSize}};

// A stored number below 11 reads as whole points (older values): 1.0 point, ten tenths, would
// read back as 10 points, so a size of whole points that small is written as its points.
DWORD FontSizeTenths(float points) {
  // The cast drops anything finer than a tenth: 7.57 points become 75.
  const auto tenths = (DWORD)(points * 10.0f);
  // 7.5 points give 75 and stay so, while 1.0 gives 10 and is stored as 1, which ReadFontSize
  // takes as one whole point.
  return tenths < 11 && tenths % 10 == 0 ? tenths / 10 : tenths;
}

// Tenths of a point; a small number is taken as whole points (older values).
float ReadFontSize(CSettingsFile* file, const char16_t* name) {
  DWORD stored = 0;
  if (!ReadSettingDword(file, kKey, name, &stored)) return 7.0f;
  // A stored 10 reads as 10 points, 11 as 1.1 and 75 as 7.5.
  double points = stored < 11 ? (double)stored : stored * 0.1;
  // A stored 0 comes out as 1 point, and 900, which is 90 points, as 72.
  return std::clamp((float)points, O::kMinFontSize, O::kMaxFontSize);
}

void WriteFontSize(O* options, float O::*member, float points) {
  options->*member = points;
  COptionsPatch patch;
  // The member pointer selects the value name, so the patch names this one size and leaves the
  // other as stored.
  for (const FontSizeValue& size : kFontSizes) {
    if (size.member == member) patch.Number(kKey, size.name, FontSizeTenths(points));
  }
  (void)StoreOptionsPatch(patch);
}

// Every stored number through the table, from the settings file or without one the registry.
void LoadValues(O* options, CSettingsFile* file) {
  for (const FontSizeValue& size : kFontSizes)
    options->*size.member = ReadFontSize(file, size.name);
  // The clock rule below needs both flags loaded, so it has to follow this call. It changes only
  // the member; the stored digital flag stays until something saves it.
  Values().Load(options, file);
  // The analog clock wins over the digital one.
  if (options->DisplayTabClock) options->DisplayTabDigitalClock = false;
}

}  // namespace

void CNimbovaTodayScreenOptions::LoadFromRegistry() { LoadValues(this, nullptr); }

bool CNimbovaTodayScreenOptions::Load(CSettingsFile* file) {
  LoadValues(this, file);
  std::u16string skin;
  // Without a stored skin the member keeps the text it had, whereas a missing font size goes back
  // to 7.0.
  if (ReadSettingString(file, kKey, u"SkinFilename", &skin)) SkinFilename = skin;
  return true;
}

std::vector<std::pair<const char16_t*, DWORD>> CNimbovaTodayScreenOptions::StoredNumbers() const {
  std::vector<std::pair<const char16_t*, DWORD>> numbers;
  for (const FontSizeValue& size : kFontSizes)
    numbers.emplace_back(size.name, FontSizeTenths(this->*size.member));
  // Flags, signed and unsigned numbers all leave the table as DWORD, so Save can write them with
  // one call.
  for (const Table::Entry& entry : Values().Entries())
    numbers.emplace_back(entry.value.name, (DWORD)Table::Get(*this, entry));
  return numbers;
}

// Values at their default are written too, so a file made here does not depend on the defaults of
// the program that reads it. A failed write does not stop the ones after it, and the result is
// true either way.
bool CNimbovaTodayScreenOptions::Save(CSettingsFile* file) const {
  for (const auto& [name, value] : StoredNumbers()) (void)WriteSettingDword(file, kKey, name, value);
  (void)WriteSettingString(file, kKey, u"SkinFilename", SkinFilename.c_str());
  return true;
}

void CNimbovaTodayScreenOptions::SetForecastFontSize(float points) {
  WriteFontSize(this, &O::ForecastFontSize, points);
}

void CNimbovaTodayScreenOptions::SetDefaultTabFontSize(float points) {
  WriteFontSize(this, &O::DefaultTabFontSize, points);
}

// This and the setters below pass no value name: it comes from the table entry for the given
// member. A new setting therefore needs its row in Values() before a setter like this can store
// it.
void CNimbovaTodayScreenOptions::SetDisplayIconIconsBelow(bool on) {
  (void)StoreOptionValue(Values(), this, &O::DisplayIconIconsBelow, on);
}

void CNimbovaTodayScreenOptions::SetDisplayWindArrowWeatherIconOverlay(bool on) {
  (void)StoreOptionValue(Values(), this, &O::DisplayWindArrowWeatherIconOverlay, on);
}

void CNimbovaTodayScreenOptions::SetSelectedIcons(int size) {
  (void)StoreOptionValue(Values(), this, &O::SelectedIcons, size);
}

void CNimbovaTodayScreenOptions::SetAutoRotateCities(bool on) {
  (void)StoreOptionValue(Values(), this, &O::AutoRotateCities, on);
}

void CNimbovaTodayScreenOptions::SetDisplayLastUpdateTime(bool on) {
  (void)StoreOptionValue(Values(), this, &O::DisplayLastUpdateTime, on);
}

void CNimbovaTodayScreenOptions::SetDisplaySettingsButton(bool on) {
  (void)StoreOptionValue(Values(), this, &O::DisplaySettingsButton, on);
}

void CNimbovaTodayScreenOptions::SetEnableCustomFontColour(bool on) {
  (void)StoreOptionValue(Values(), this, &O::EnableCustomFontColour, on);
}

void CNimbovaTodayScreenOptions::SetFontColour(DWORD colour) {
  (void)StoreOptionValue(Values(), this, &O::FontColour, colour);
}

void CNimbovaTodayScreenOptions::SetDisplayCurrentConditions(bool on) {
  (void)StoreOptionValue(Values(), this, &O::DisplayCurrentConditions, on);
}

void CNimbovaTodayScreenOptions::SetLastUpdateTimeAlignment(DWORD alignment) {
  (void)StoreOptionValue(Values(), this, &O::LastUpdateTimeAlignment, alignment);
}

void CNimbovaTodayScreenOptions::SetDisplayDewPoint(bool on) {
  (void)StoreOptionValue(Values(), this, &O::DisplayDewPoint, on);
}

// The table's range is one second to one hour.
void CNimbovaTodayScreenOptions::SetAutoRotateDelay(DWORD milliseconds) {
  (void)StoreOptionValue(Values(), this, &O::AutoRotateDelay, milliseconds);
}

// The table's range is five seconds to two minutes.
void CNimbovaTodayScreenOptions::SetTodayStartupDelay(DWORD milliseconds) {
  (void)StoreOptionValue(Values(), this, &O::TodayStartupDelay, milliseconds);
}

// The digital flag is not touched here; which clock wins is settled in LoadValues.
void CNimbovaTodayScreenOptions::SetDisplayTabClock(bool on) {
  (void)StoreOptionValue(Values(), this, &O::DisplayTabClock, on);
}

void CNimbovaTodayScreenOptions::SetDisplayTabDigitalClock(bool on) {
  (void)StoreOptionValue(Values(), this, &O::DisplayTabDigitalClock, on);
}

void CNimbovaTodayScreenOptions::SetDisplayTabWeatherIcon(bool on) {
  (void)StoreOptionValue(Values(), this, &O::DisplayTabWeatherIcon, on);
}

void CNimbovaTodayScreenOptions::SetEnableTodayScreenTouchHandling(bool on) {
  (void)StoreOptionValue(Values(), this, &O::EnableTodayScreenTouchHandling, on);
}
