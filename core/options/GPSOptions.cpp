#include "core/options/GPSOptions.h"

#include "core/base/StoredValues.h"
#include "core/registry/Registry.h"
#include "core/settings/OptionsPatch.h"
#include "core/text/TextHelpers.h"
#include "core/time/Calendar.h"
#include "core/time/RegistryTimeStamp.h"
#include "platform/base/device_reset.h"
#include "platform/registry/change_group.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

CGPSOptions& GPSOptions() {
  static CGPSOptions instance;
  return instance;
}

namespace {

// The receiver and the fix belong to a device; a new device has neither.
const bool kForgetsGpsOptions = nvbase::AddDeviceReset([] { GPSOptions() = CGPSOptions(); });

// The position's values, stored as "%lf" text, each with its range and default.
struct CoordinateValue {
  LPCWSTR name;
  double CGPSOptions::*member;
  double limit;
  double defaultValue;
};
const CoordinateValue kCoordinates[] = {
    {u"GPSLongitude", &CGPSOptions::m_GPSLongitude, kMaxLongitude, 0.0},
    {u"GPSLatitude", &CGPSOptions::m_GPSLatitude, kMaxLatitude, 0.0},
    {u"GPSElevation", &CGPSOptions::m_GPSElevation, kMaxElevation, -1000.0},
};

// A missing value gives the default; a present one that does not read as a number keeps the
// earlier value, and one outside the coordinate's range takes the default.
void ReadCoordinate(CSettingsFile* source, const CoordinateValue& coordinate, double* field) {
  std::u16string text;
  if (!RegReadUserString(source, NV_REGISTRY_KEY, coordinate.name, &text)) {
    *field = coordinate.defaultValue;
    return;
  }
  double value = 0.0;
  if (!ParseDouble(text.c_str(), &value)) return;
  (void)CheckStoredReal(coordinate.name, -coordinate.limit, coordinate.limit,
                        coordinate.defaultValue, &value);
  *field = value;
}

// The position, port and fix time (the fix time only into the registry). False when a value
// could not be written.
bool WritePosition(const CGPSOptions& options, CSettingsFile* file) {
  bool ok = true;
  WCHAR text[64];
  for (const CoordinateValue& coordinate : kCoordinates) {
    swprintf(text, 64, u"%lf", options.*coordinate.member);
    ok = WriteSettingString(file, NV_REGISTRY_KEY, coordinate.name, text) && ok;
  }
  const SharedString& port = options.m_GPSCommsPort;
  ok = WriteSettingString(file, NV_REGISTRY_KEY, u"GPSCommsPort",
                          port.IsEmpty() ? u"" : port.GetText()) &&
       ok;
  if (!file) {
    ok = RegWriteUserTimeStamp(nullptr, NV_REGISTRY_KEY, u"GPSTimeStamp", options.m_GPSTimeStamp) &&
         ok;
  }
  return ok;
}

}  // namespace

CGPSOptions::CGPSOptions()
    : m_GPSOptions(0),
      m_GPSCommsPort(u"COM3"),
      m_GPSLongitude(0.0),
      m_GPSLatitude(0.0),
      m_GPSElevation(-1000.0),
      m_GPSTimeStamp() {}

void CGPSOptions::Load(CSettingsFile* source) {
  DWORD options = 0;
  m_GPSOptions = RegReadUserDword(source, NV_REGISTRY_KEY, u"GPSOptions", &options) ? options : 0;
  for (const CoordinateValue& coordinate : kCoordinates)
    ReadCoordinate(source, coordinate, &(this->*coordinate.member));

  // A missing time stamp leaves the one held, which is the default until a fix is stored.
  if (!source)
    (void)RegReadUserTimeStamp(nullptr, NV_REGISTRY_KEY, u"GPSTimeStamp", &m_GPSTimeStamp);

  std::u16string text;
  if (RegReadUserString(nullptr, NV_REGISTRY_KEY, u"GPSCommsPort", &text))
    SetCommsPort(text.c_str());
}

bool CGPSOptions::Save() const {
  COptionsPatch patch;
  WCHAR text[64];
  for (const CoordinateValue& coordinate : kCoordinates) {
    swprintf(text, 64, u"%lf", this->*coordinate.member);
    patch.Text(NV_REGISTRY_KEY, coordinate.name, text);
  }
  patch.Text(NV_REGISTRY_KEY, u"GPSCommsPort", m_GPSCommsPort.IsEmpty() ? u"" : m_GPSCommsPort.GetText());
  // The fix time has a writer of its own: one change with the position, so that no reader sees
  // a position with another fix's time.
  nvreg::ChangeGroup change;
  if (!change.IsOpen() || !StoreOptionsPatch(patch) ||
      !RegWriteUserTimeStamp(nullptr, NV_REGISTRY_KEY, u"GPSTimeStamp", m_GPSTimeStamp))
    return false;
  return change.Commit() == ERROR_SUCCESS;
}

bool CGPSOptions::StoreOptionBits(DWORD bits, bool on) {
  m_GPSOptions = on ? (m_GPSOptions | bits) : (m_GPSOptions & ~bits);
  COptionsPatch patch;
  patch.Bits(NV_REGISTRY_KEY, u"GPSOptions", bits, on);
  return StoreOptionsPatch(patch);
}

bool CGPSOptions::StorePort() const {
  COptionsPatch patch;
  patch.Text(NV_REGISTRY_KEY, u"GPSCommsPort", m_GPSCommsPort.IsEmpty() ? u"" : m_GPSCommsPort.GetText());
  return StoreOptionsPatch(patch);
}

void CGPSOptions::Save(CSettingsFile* file) const {
  (void)WriteSettingDword(file, NV_REGISTRY_KEY, u"GPSOptions", m_GPSOptions);
  (void)WritePosition(*this, file);
}

void CGPSOptions::SetCommsPort(LPCWSTR text) {
  if (text)
    m_GPSCommsPort.Set(text);
  else
    m_GPSCommsPort.Release();
}
