// Shared by the location tests: registry fixtures imported with nvdevice, the device clock,
// and short registry helpers.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/time/Calendar.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/tests/support/time_testutil.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"

namespace loctest {

// Imports core/tests/fixtures/<name> into this test's device.
inline void ImportFixture(const std::string& name) {
  std::string output;
  const std::string command = nvtest::BuildDir() + "/bin/nvdevice reg import '" +
                              std::string(NV_SOURCE_DIR) + "/core/tests/fixtures/" + name + "' 2>&1";
  ASSERT_EQ(nvtest::RunCommand(command, &output), 0) << output;
}

using timetest::Plus;
using timetest::Stamp;
using timetest::Time;

// Moves the device clock (only this device's clock offset changes).
inline void SetClock(const SYSTEMTIME& utc) { ASSERT_TRUE(SetSystemTime(&utc)); }

inline std::u16string Key(const std::u16string& code) {
  return std::u16string(NV_REGISTRY_KEY u"\\") + code;
}

inline void PutString(const std::u16string& key, LPCWSTR name, const std::u16string& value) {
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), name, value.c_str()));
}

inline void PutDword(const std::u16string& key, LPCWSTR name, DWORD value) {
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, key.c_str(), name, value));
}

inline bool Exists(const std::u16string& key, LPCWSTR name) {
  std::u16string text;
  DWORD value = 0;
  return RegReadString(HKEY_CURRENT_USER, key.c_str(), name, &text) ||
         RegReadDword(HKEY_CURRENT_USER, key.c_str(), name, &value);
}

inline std::u16string GetString(const std::u16string& key, LPCWSTR name) {
  std::u16string text;
  if (!RegReadString(HKEY_CURRENT_USER, key.c_str(), name, &text)) return u"<missing>";
  return text;
}

// Update rates of a connection that is not cellular, in minutes.
inline void SetUpdateOptions(DWORD updateType, int updateRate, int expireCurrent,
                             int forecastRate) {
  PutDword(NV_REGISTRY_KEY u"\\Update", u"UpdateType", updateType);
  PutDword(NV_REGISTRY_KEY u"\\Update", u"ExpireCurrentConditions", (DWORD)expireCurrent);
  PutDword(NV_REGISTRY_KEY u"\\Update\\Other", u"UpdateRate", (DWORD)updateRate);
  PutDword(NV_REGISTRY_KEY u"\\Update\\Other", u"ForecastUpdateRate", (DWORD)forecastRate);
  NVUpdateOptions().Load(nullptr);
}

// A location of the list: "CityCode<n>" and the location's own key with the given values.
inline void AddLocation(int number, const std::u16string& code) {
  WCHAR name[32];
  swprintf(name, 32, u"CityCode%d", number);
  PutString(NV_REGISTRY_KEY, name, code);
}

}  // namespace loctest

