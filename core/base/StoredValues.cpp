/*
 * Brings stored numbers into their range on the way in and gathers changes on the way out. Read
 * turns the raw DWORD into a number by its kind and passes it through Within, directly or by way
 * of Checked, which also logs. COptionsPatch only records changes in call order and writes nothing
 * itself.
 */
#include "core/base/StoredValues.h"

#include <cmath>

#include "core/base/LogSink.h"
#include "core/registry/Registry.h"

namespace {

// The same stored 0xFFFFFFFF becomes 1 as a flag, -1 as an int and 4294967295 as a DWORD.
long long AsStored(StoredKind kind, DWORD stored) {
  switch (kind) {
    case StoredKind::kFlag:
      return stored != 0 ? 1 : 0;
    case StoredKind::kInt:
      return (int)stored;
    case StoredKind::kDword:
      break;
  }
  return stored;
}

}  // namespace

long long CStoredNumber::Within(long long value) const {
  if (value >= minimum && value <= maximum) return value;
  // With a range of 5 to 60, kRaise turns 2 into 5 but 90 into the default, while kClamp turns 90
  // into 60.
  if (outside == StoredOutside::kClamp || (outside == StoredOutside::kRaise && value < minimum))
    return value < minimum ? minimum : maximum;
  return Default();
}

long long CStoredNumber::Checked(long long value) const {
  if (value >= minimum && value <= maximum) return value;
  const long long taken = Within(value);
  LogMessageKept(u"Stored value %s %lld is outside %lld to %lld - %lld used", name, value, minimum,
             maximum, taken);
  return taken;
}

long long CStoredNumber::Read(CSettingsFile* source, bool* stored, bool quiet) const {
  DWORD raw = 0;
  const bool found = RegReadUserDword(source, key, name, &raw);
  if (stored) *stored = found;
  if (!found) return Default();
  return quiet ? Within(AsStored(kind, raw)) : Checked(AsStored(kind, raw));
}

bool CStoredNumber::Write(CSettingsFile* file, long long value) const {
  // No range check here; the cast keeps the low 32 bits, so -1 is stored as 0xFFFFFFFF and kInt
  // reads it back as -1.
  return WriteSettingDword(file, key, name, (DWORD)value);
}

bool CheckStoredReal(LPCWSTR name, double minimum, double maximum, double defaultValue,
                     double* value) {
  // Written so that a NaN fails the test too.
  if (*value >= minimum && *value <= maximum) return true;
  // Logged before the assignment, which overwrites the rejected value the line quotes.
  LogMessageKept(u"Stored value %s %g is outside %g to %g - %g used", name, *value, minimum, maximum,
             defaultValue);
  *value = defaultValue;
  return false;
}

void COptionsPatch::Number(LPCWSTR key, LPCWSTR name, DWORD value) {
  m_Changes.push_back({key, name, Kind::kNumber, value, 0, 0, 0, false, {}});
}

void COptionsPatch::Text(LPCWSTR key, LPCWSTR name, LPCWSTR text) {
  if (!text) {
    Remove(key, name);
    return;
  }
  m_Changes.push_back({key, name, Kind::kText, 0, 0, 0, 0, false, text});
}

void COptionsPatch::Remove(LPCWSTR key, LPCWSTR name) {
  m_Changes.push_back({key, name, Kind::kRemove, 0, 0, 0, 0, false, {}});
}

void COptionsPatch::Bits(LPCWSTR key, LPCWSTR name, DWORD bits, bool on, DWORD base,
                         bool zeroIsBase) {
  // Bits in neither mask are left to the stored word: 0x4 switched off gives set 0 and clear 0x4.
  m_Changes.push_back(
      {key, name, Kind::kBits, 0, on ? bits : 0u, on ? 0u : bits, base, zeroIsBase, {}});
}

void COptionsPatch::Append(const COptionsPatch& other) {
  m_Changes.insert(m_Changes.end(), other.m_Changes.begin(), other.m_Changes.end());
}
