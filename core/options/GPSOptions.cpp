#include "core/options/GPSOptions.h"

#include "core/registry/Registry.h"
#include "core/text/TextHelpers.h"
#include "core/time/Calendar.h"
#include "core/time/RegistryTimeStamp.h"
#include "platform/base/device_reset.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

CGPSOptions g_GPSOptions;

namespace {

// The receiver and the fix belong to a device; a new device has neither.
const bool kForgetsGpsOptions = nvbase::AddDeviceReset([] { g_GPSOptions = CGPSOptions(); });

// A missing value gives the default; a present one that does not read as a number keeps the
// earlier value.
void ReadCoordinate(CSettingsFile* source, LPCWSTR name, double defaultValue, double* field) {
  std::u16string text;
  if (!RegReadUserString(source, NV_REGISTRY_KEY, name, &text)) {
    *field = defaultValue;
    return;
  }
  double value = 0.0;
  if (ParseDouble(text.c_str(), &value)) *field = value;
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
  ReadCoordinate(source, u"GPSLongitude", 0.0, &m_GPSLongitude);
  ReadCoordinate(source, u"GPSLatitude", 0.0, &m_GPSLatitude);
  ReadCoordinate(source, u"GPSElevation", -1000.0, &m_GPSElevation);

  // A missing time stamp leaves the one held, which is the default until a fix is stored.
  if (!source)
    (void)RegReadUserTimeStamp(nullptr, NV_REGISTRY_KEY, u"GPSTimeStamp", &m_GPSTimeStamp);

  std::u16string text;
  if (RegReadUserString(nullptr, NV_REGISTRY_KEY, u"GPSCommsPort", &text))
    SetCommsPort(text.c_str());
}

bool CGPSOptions::Save() const {
  WCHAR text[64];
  bool ok = true;
  const auto writeNumber = [&](LPCWSTR name, double value) {
    swprintf(text, 64, u"%lf", value);
    ok = RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, name, text) && ok;
  };
  writeNumber(u"GPSLongitude", m_GPSLongitude);
  writeNumber(u"GPSLatitude", m_GPSLatitude);
  writeNumber(u"GPSElevation", m_GPSElevation);
  ok = RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"GPSCommsPort",
                               m_GPSCommsPort.IsEmpty() ? u"" : m_GPSCommsPort.GetText()) &&
       ok;
  ok = RegWriteUserTimeStamp(nullptr, NV_REGISTRY_KEY, u"GPSTimeStamp", m_GPSTimeStamp) && ok;
  return ok;
}

void CGPSOptions::Save(CSettingsFile* file) const {
  (void)WriteSettingDword(file, NV_REGISTRY_KEY, u"GPSOptions", m_GPSOptions);
  WCHAR text[64];
  const auto writeNumber = [&](LPCWSTR name, double value) {
    swprintf(text, 64, u"%lf", value);
    (void)WriteSettingString(file, NV_REGISTRY_KEY, name, text);
  };
  writeNumber(u"GPSLongitude", m_GPSLongitude);
  writeNumber(u"GPSLatitude", m_GPSLatitude);
  writeNumber(u"GPSElevation", m_GPSElevation);
  (void)WriteSettingString(file, NV_REGISTRY_KEY, u"GPSCommsPort",
                           m_GPSCommsPort.IsEmpty() ? u"" : m_GPSCommsPort.GetText());
  if (!file) (void)RegWriteUserTimeStamp(nullptr, NV_REGISTRY_KEY, u"GPSTimeStamp", m_GPSTimeStamp);
}

void CGPSOptions::SetCommsPort(LPCWSTR text) {
  if (text)
    m_GPSCommsPort.Set(text);
  else
    m_GPSCommsPort.Release();
}
