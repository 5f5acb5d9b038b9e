// Load and save of the console's settings record, its view-settings bits and its list of custom
// skin views (at most eight; the first one cannot be removed).
#include "core/records/ConsoleSettings.h"

#include <cfloat>

#include "core/base/FileHelpers.h"
#include "core/base/StoredValues.h"
#include "core/settings/OptionsPatch.h"
#include "core/base/ProgramEnvironment.h"
#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/text/TextHelpers.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

// Created at the first call with the constructor's values; stored settings arrive only through
// Load.
CConsoleSettings& ConsoleSettings() {
  static CConsoleSettings instance;
  return instance;
}

namespace {

// The state of a fresh start without a stored "SLViewSettings".
constexpr DWORD kDefaultViewSettings = 0x10000000u | 0x1000000u | 0x800000u | 0x10000u | 0x100000u |
                                       0x8u | 0x400000u | 0x2u | 0x40000u;
// Load looks at no more than this many numbers, and gives up sooner after kMaxCustomViewFailures
// entries that gave no view.
constexpr int kMaxCustomViewValues = 100;
constexpr int kMaxCustomViewFailures = 6;

// "%s\%s\%s\%s" of the installation folder, "Skins", "47002" and the name.
SharedString SkinFolderPath(LPCWSTR name) {
  SharedString path;
  path.Format(u"%s\\%s\\%s\\%s", DataPaths().m_InstallPath.GetText(), u"Skins", u"47002", name);
  return path;
}

SharedString NumberedName(LPCWSTR prefix, int n) {
  SharedString name;
  name.Format(u"%s%d", prefix, n);
  return name;
}

// The value of one figure of an earthquake map's calibration ("SLEarthquakeMap1XOffset"); map
// counts from 0.
SharedString CalibrationValueName(int map, LPCWSTR what) {
  SharedString name;
  name.Format(u"SLEarthquakeMap%d%s", map + 1, what);
  return name;
}

using C = CConsoleSettings;
using Table = CStoredTable<C>;

// The record's number values; one not stored takes its default. The animation delay
// stays within what the Maps view offers.
const Table& Values() {
  // Load, Save, the setters and StoredSelectedIcons all go through this one table, so a value's
  // name, default and range are kept in a single row.
  static const Table table({
      // The text size 0 to 3, which also chooses the icon size; taken unsigned as the skin
      // engine always took it.
      Table::UnsignedInt(NV_CONSOLE_SETTINGS_KEY, u"SLSelectedIcons", &C::m_nSelectedIcons, 1, 0, 3,
                         StoredOutside::kDefault),
      Table::Int(NV_CONSOLE_SETTINGS_KEY, u"SLMETARMapSelectedIcons", &C::m_nMetarMapSelectedIcons,
                 0),
      Table::Int(NV_CONSOLE_SETTINGS_KEY, u"SLEarthquakeMapSelectedIcons",
                 &C::m_nEarthquakeMapSelectedIcons, 0),
      Table::Int(NV_CONSOLE_SETTINGS_KEY, u"SLEarthquakeMapSelectedMap",
                 &C::m_nEarthquakeMapSelectedMap, 0),
      Table::Int(NV_CONSOLE_SETTINGS_KEY, u"AnimatedDelay", &C::m_nAnimatedDelay, 500, 0,
                 C::kMaxAnimatedDelay),
  });
  return table;
}

// A setter's store: the value is kept and written at once.
void Store(C* settings, int C::*member, int value) {
  if (!StoreOptionValue(Values(), settings, member, value))
    LogMessage(u"CConsoleSettings - cannot write %s", Values().NameOf(member));
}

// The value held now is passed as the fallback, so the defaults must be in place before the call.
void ReadInt(CSettingsFile* source, LPCWSTR name, int* value) {
  *value = RegReadUserInt(source, NV_CONSOLE_SETTINGS_KEY, name, *value);
}

// Text that is missing or not a number leaves the value alone. The read flag is only ever set here
// and never cleared, so one flag can gather the outcome of several calls.
void ReadFloat(CSettingsFile* source, LPCWSTR name, float* value, bool* read) {
  std::u16string text;
  if (!RegReadUserString(source, NV_CONSOLE_SETTINGS_KEY, name, &text)) return;
  float parsed = 0;
  if (ScanRealNumber(text.c_str(), -FLT_MAX, FLT_MAX, &parsed) == NumberRead::kInRange) {
    *value = parsed;
    *read = true;
  }
}

void WriteFloat(CSettingsFile* source, LPCWSTR name, float value) {
  SharedString text;
  // Written as text with six decimals: -0.197 is stored as "-0.197000".
  text.Format(u"%lf", (double)value);
  (void)RegWriteUserString(source, NV_CONSOLE_SETTINGS_KEY, name, text.GetText());
}

}  // namespace

CConsoleSettings::CConsoleSettings()
    : m_nCustomViews(0),
      m_bCommandLineView(false),
      m_nSelectedIcons(1),
      m_nMetarMapSelectedIcons(0),
      m_nEarthquakeMapSelectedIcons(0),
      m_nAnimatedDelay(500),
      m_dwViewSettings(0),
      m_dwViewSettings2(0),
      m_nEarthquakeMapSelectedMap(0),
      m_Calibration{} {
  SetCalibrationDefaults();
}

CConsoleSettings::~CConsoleSettings() { ClearCustomViews(); }

// Three maps have built-in figures, but the loading and saving loops cover the first two, so the
// third keeps these through both.
void CConsoleSettings::SetCalibrationDefaults() {
  m_Calibration[0] = {11.0f, 1.0f, -2.55f, -0.197f, 0};
  m_Calibration[1] = {12.5f, 1.0f, -2.27f, -0.232f, 0};
  m_Calibration[2] = {10.0f, 1.0f, -2.0f, -0.25f, 0};
}

// Reads the view bits, the custom views and the table's numbers. The map calibration is not part
// of it and needs its own call to LoadEarthquakeMapCalibration.
bool CConsoleSettings::Load(CSettingsFile* source) {
  DWORD v = 0;
  if (RegReadUserDword(source, NV_CONSOLE_SETTINGS_KEY, u"SLViewSettings", &v)) {
    m_dwViewSettings = v;
  } else {
    // The defaults are added to the bits the record already holds, and only the tab bar bit is
    // cleared.
    m_dwViewSettings = (m_dwViewSettings | kDefaultViewSettings) & ~SLVIEW_TAB_BAR;
  }
  if (RegReadUserDword(source, NV_CONSOLE_SETTINGS_KEY, u"SLViewSettings2", &v)) {
    m_dwViewSettings2 = v;
  } else {
    m_dwViewSettings2 &= ~SLVIEW2_NO_FULL_SCREEN_QUESTION;
  }
  LoadCustomViews(source);
  // A value missing (a settings file of an older version) takes its default, as a fresh start
  // would: the import replaces the configuration, it does not merge into it.
  Values().Load(this, source);
  return true;
}

// Rebuilds the list from SLCustView0 upwards until a number is missing. Entries whose file is gone
// are passed over and the rest close up: with 0 to 4 stored and the file of 2 missing, the numbers
// 0, 1, 3 and 4 become views 0 to 3.
void CConsoleSettings::LoadCustomViews(CSettingsFile* source) {
  ClearCustomViews();
  int failures = 0;
  for (int n = 0; n < kMaxCustomViewValues && failures < kMaxCustomViewFailures; ++n) {
    std::u16string text;
    SharedString name = NumberedName(u"SLCustView", n);
    if (!RegReadUserString(source, NV_CONSOLE_SETTINGS_KEY, name.GetText(), &text)) break;
    bool added = false;
    // The text is tried as a path first and then as a name in the skin folder. An empty text
    // counts as a failure but does not end the walk, unlike a missing number.
    if (!text.empty() && FileExists(text.c_str())) {
      added = AddCustomView(text.c_str(), -1);
    } else if (!text.empty()) {
      SharedString inSkins = SkinFolderPath(text.c_str());
      if (FileExists(inSkins.GetText())) added = AddCustomView(inSkins.GetText(), -1);
    }
    // A full list makes AddCustomView fail as well, so this count also ends the walk once there is
    // no room left.
    if (!added) ++failures;
  }
  // With nothing usable stored, the installed skin becomes the first view. If that file is missing
  // too, the list stays empty.
  if (m_nCustomViews == 0) {
    SharedString fallback;
    fallback.Format(u"%s\\%s\\%s\\%s.%s", DataPaths().m_InstallPath.GetText(), u"Skins", u"47002",
                    u"47139", u"nvc");
    if (FileExists(fallback.GetText())) (void)AddCustomView(fallback.GetText(), -1);
  }
}

// A null source means the user's own registry settings, otherwise the values go to the given file.
// Failed writes do not stop the rest, and the result is true in any case.
bool CConsoleSettings::Save(CSettingsFile* source) {
  for (const Table::Entry& entry : Values().Entries())
    WriteDword(source, entry.value.name, (DWORD)Table::Get(*this, entry));
  // Only a settings file gets the calibration here. The user's own copy is written by
  // LoadEarthquakeMapCalibration after an import.
  if (source) SaveEarthquakeMapCalibration(source);
  WriteDword(source, u"SLViewSettings", m_dwViewSettings);
  WriteDword(source, u"SLViewSettings2", m_dwViewSettings2);
  for (int n = 0; n < m_nCustomViews; ++n) {
    SharedString name = NumberedName(u"SLCustView", n);
    (void)RegWriteUserString(source, NV_CONSOLE_SETTINGS_KEY, name.GetText(),
                             m_CustomViewPaths[n].GetText());
  }
  // Clearing one number is enough. With three views left of five, SLCustView3 goes and Load never
  // reaches SLCustView4; when a fourth view is added later, the next save clears number 4 in turn.
  if (!source && m_nCustomViews > 0) {
    // Load stops at the first missing number: the entry behind the list must not linger.
    SharedString name = NumberedName(u"SLCustView", m_nCustomViews);
    (void)RegClearValue(HKEY_CURRENT_USER, NV_CONSOLE_SETTINGS_KEY, name.GetText());
  }
  return true;
}

// True only when every bit of the mask is set: with bits 0xA, mask 0x2 passes and mask 0x6 does
// not. An empty mask is always true. Any value of which other than 2 means the first word.
bool CConsoleSettings::TestViewSettings(DWORD mask, int which) const {
  DWORD bits = which == 2 ? m_dwViewSettings2 : m_dwViewSettings;
  return (bits & mask) == mask;
}

// Changes the word in memory, stores the change and returns the word as it was before. If storing
// fails, that is logged and the new bits stay in effect in memory.
DWORD CConsoleSettings::SetViewSettings(DWORD mask, bool set, int which) {
  DWORD& bits = which == 2 ? m_dwViewSettings2 : m_dwViewSettings;
  DWORD previous = bits;
  bits = set ? (bits | mask) : (bits & ~mask);
  // A word not stored yet stands for what Load makes of it.
  COptionsPatch patch;
  // The patch names just the mask's bits, not the whole word from memory.
  patch.Bits(NV_CONSOLE_SETTINGS_KEY, which == 2 ? u"SLViewSettings2" : u"SLViewSettings", mask,
             set, which == 2 ? 0u : (kDefaultViewSettings & ~SLVIEW_TAB_BAR));
  if (!StoreOptionsPatch(patch)) LogMessage(u"CConsoleSettings - view settings not stored");
  return previous;
}

// Writes the whole list and the removal behind it as one patch. A view without text is stored as
// an empty string, so the numbering has no gap at which Load would stop early.
bool CConsoleSettings::StoreCustomViews() const {
  COptionsPatch patch;
  for (int n = 0; n < m_nCustomViews; ++n)
    patch.Text(NV_CONSOLE_SETTINGS_KEY, NumberedName(u"SLCustView", n).GetText(),
               m_CustomViewPaths[n].GetText() ? m_CustomViewPaths[n].GetText() : u"");
  // Load stops at the first missing number: the entry behind the list must not linger.
  patch.Remove(NV_CONSOLE_SETTINGS_KEY, NumberedName(u"SLCustView", m_nCustomViews).GetText());
  return StoreOptionsPatch(patch);
}

// A failure is logged and not returned, so callers carry on with their next value.
void CConsoleSettings::WriteDword(CSettingsFile* source, LPCWSTR name, DWORD value) {
  if (!RegWriteUserDword(source, NV_CONSOLE_SETTINGS_KEY, name, value)) {
    LogMessage(u"CConsoleSettings - cannot write %s", name);
  }
}

// Asks the settings through the table row and does not look at m_nSelectedIcons, so the answer
// does not depend on the record having been loaded.
int CConsoleSettings::StoredSelectedIcons() {
  // Asked at every drawing of an icon: the record's own load says once that a value was replaced.
  return (int)Values().Read(&C::m_nSelectedIcons, nullptr, true);
}

void CConsoleSettings::SetSelectedIcons(int size) {
  Store(this, &C::m_nSelectedIcons, size);
}

void CConsoleSettings::SetMetarMapSelectedIcons(int size) {
  Store(this, &C::m_nMetarMapSelectedIcons, size);
}

void CConsoleSettings::SetEarthquakeMapSelectedIcons(int size) {
  Store(this, &C::m_nEarthquakeMapSelectedIcons, size);
}

void CConsoleSettings::SetEarthquakeMapSelectedMap(int map) {
  Store(this, &C::m_nEarthquakeMapSelectedMap, map);
}

void CConsoleSettings::SetAnimatedDelay(int milliseconds) {
  Store(this, &C::m_nAnimatedDelay, milliseconds);
}

// A negative index or one equal to the count appends, a lower one replaces. With three views, -1
// and 3 both add a fourth, 1 replaces the second and 5 is refused. With a full list appending
// fails and nothing changes. The path is not checked here; LoadCustomViews does that before it
// calls.
bool CConsoleSettings::AddCustomView(LPCWSTR path, int viewIndex) {
  // While a command-line view is present, the stored views are numbered one higher: view 4 is then
  // index 3. The same shift is made in GetCustomView and RemoveCustomView, and the three must
  // agree.
  int index = m_bCommandLineView ? viewIndex - 1 : viewIndex;
  if (index < 0 && m_nCustomViews < NV_MAX_CUSTOM_VIEWS) {
    index = m_nCustomViews++;
  } else if (index == m_nCustomViews && m_nCustomViews < NV_MAX_CUSTOM_VIEWS) {
    ++m_nCustomViews;
  }
  if (index < 0 || index >= m_nCustomViews || index >= NV_MAX_CUSTOM_VIEWS) return false;
  m_CustomViewPaths[index].Set(path);
  return true;
}

// Null means that the number is not in the list, which includes view 0 while there is a
// command-line view. The text belongs to the record, so it should not be kept across a change of
// the list.
LPCWSTR CConsoleSettings::GetCustomView(int viewIndex) const {
  int index = m_bCommandLineView ? viewIndex - 1 : viewIndex;
  if (index < 0 || index >= m_nCustomViews || index >= NV_MAX_CUSTOM_VIEWS) return nullptr;
  return m_CustomViewPaths[index].GetText();
}

void CConsoleSettings::ClearCustomViews() {
  for (int i = 0; i < m_nCustomViews && i < NV_MAX_CUSTOM_VIEWS; ++i)
    m_CustomViewPaths[i].Release();
  // Reset last, because the loop above needs the old count to know which paths to release.
  m_nCustomViews = 0;
}

// Changes the list in memory only; StoreCustomViews or Save has to follow to make it last.
bool CConsoleSettings::RemoveCustomView(int viewIndex) {
  int index = m_bCommandLineView ? viewIndex - 1 : viewIndex;
  // Index 0 is refused along with those outside the list, which is what keeps the first view in
  // place.
  if (index <= 0 || index >= m_nCustomViews || index >= NV_MAX_CUSTOM_VIEWS) return false;
  // Closes the gap by moving later paths down: A, B, C, D without index 1 becomes A, C, D. The
  // last slot then still holds D a second time and is released below.
  for (int i = index; i + 1 < m_nCustomViews; ++i) m_CustomViewPaths[i] = m_CustomViewPaths[i + 1];
  --m_nCustomViews;
  m_CustomViewPaths[m_nCustomViews].Release();
  return true;
}

void CConsoleSettings::LoadEarthquakeMapCalibration(CSettingsFile* source) {
  // Must come before the reads, since a figure missing from the source keeps whatever value is
  // there. Otherwise figures of an earlier load would mix with the new ones.
  SetCalibrationDefaults();
  bool read = false;
  for (int map = 0; map < 2; ++map) {
    CEarthquakeMapCalibration& c = m_Calibration[map];
    ReadFloat(source, CalibrationValueName(map, u"XOffset").GetText(), &c.m_fXOffset, &read);
    ReadFloat(source, CalibrationValueName(map, u"XScaler").GetText(), &c.m_fXScaler, &read);
    ReadFloat(source, CalibrationValueName(map, u"YOffset").GetText(), &c.m_fYOffset, &read);
    ReadFloat(source, CalibrationValueName(map, u"YScaler").GetText(), &c.m_fYScaler, &read);
    ReadInt(source, CalibrationValueName(map, u"Projection").GetText(), &c.m_nProjection);
  }
  // An import is copied to the user's own settings only if at least one offset or scaler could be
  // read; a projection alone does not count. A file without such figures leaves the stored
  // calibration alone, and loading from the user's own settings writes nothing back.
  if (read && source) SaveEarthquakeMapCalibration(nullptr);
}

// The first two maps are written, under the same names that LoadEarthquakeMapCalibration reads. A
// figure added to one of the two has to be added to the other.
void CConsoleSettings::SaveEarthquakeMapCalibration(CSettingsFile* source) {
  for (int map = 0; map < 2; ++map) {
    const CEarthquakeMapCalibration& c = m_Calibration[map];
    WriteFloat(source, CalibrationValueName(map, u"XOffset").GetText(), c.m_fXOffset);
    WriteFloat(source, CalibrationValueName(map, u"XScaler").GetText(), c.m_fXScaler);
    WriteFloat(source, CalibrationValueName(map, u"YOffset").GetText(), c.m_fYOffset);
    WriteFloat(source, CalibrationValueName(map, u"YScaler").GetText(), c.m_fYScaler);
    WriteDword(source, CalibrationValueName(map, u"Projection").GetText(), (DWORD)c.m_nProjection);
  }
}
