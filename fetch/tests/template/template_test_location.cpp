/*
 * Keeps in memory what a template run reads from and delivers to its location, and counts the
 * saves instead of storing anything. Map edits go through CTestMapsEdit, which works directly on
 * the location's own vectors. Records arrive through AddDay, which files each one under the
 * add-day mode set at that moment. HistoricalHasValidRecord later relies on those modes.
 */
#include "template_test_location.h"

#include <cstdio>

#include "core/time/Calendar.h"
#include "platform/kernel/kernel.h"

namespace tmpltest {

CTestLocation::CTestLocation() {}

void CTestLocation::UTCToLocationTime(SYSTEMTIME* time, bool backwards) {
  if (hasZone) {
    // As the updater's location keeps its offset current: the offset in force now.
    SYSTEMTIME now;
    GetSystemTime(&now);
    SYSTEMTIME local = now;
    ZoneUtcToLocal(zone, true, &local);
    const int minutes = static_cast<int>(DiffMinutes(&local, &now));
    // The date in time plays no part in the offset: a January time converted in July is moved by
    // July's offset.
    AddToSystemTime(time, 0, 0, 0, 0, backwards ? -minutes : minutes, 0);
    return;
  }
  int hours = static_cast<int>(timezone);
  // The cast truncates toward zero, so both parts carry the same sign: 5.5 gives 5 hours and 30
  // minutes, -3.5 gives -3 and -30.
  int minutes = static_cast<int>((timezone - static_cast<float>(hours)) * 60.0f);
  if (backwards) {
    hours = -hours;
    minutes = -minutes;
  }
  AddToSystemTime(time, 0, 0, 0, hours, minutes, 0);
}

void CTestLocation::LocationTimeToUTC(SYSTEMTIME* time, bool later) {
  if (hasZone) {
    ZoneLocalToUtc(zone, true, time, later);
  } else {
    UTCToLocationTime(time, true);
  }
}

bool CTestLocation::GetMapInfo(int i, CTemplateMapInfo* info) {
  // A map that is not present still counts in GetMapCount, so callers must expect false for an
  // index within the count.
  if (i < 0 || i >= static_cast<int>(maps.size()) || !maps[i].present) return false;
  *info = maps[i].info;
  return true;
}

namespace {

class CTestMapsEdit : public ITemplateMapsEdit {
 public:
  explicit CTestMapsEdit(CTestLocation& location) : m_Location(location) {}
  int GetMapCount() override { return m_Location.GetMapCount(); }
  bool GetMapInfo(int i, CTemplateMapInfo* info) override { return m_Location.GetMapInfo(i, info); }
  bool SetMapURL(int i, LPCWSTR url) override {
    if (i < 0 || i >= static_cast<int>(m_Location.maps.size())) return false;
    m_Location.maps[i].info.url.Set(url);
    changed = true;
    return true;
  }
  bool AddMap(const CTemplateNewMap& map) override {
    m_Location.addedMaps.push_back(map);
    CTestLocation::Map m;
    m.info.autoAdded = map.autoAdded != 0;
    m.info.enabled = map.enable != 0;
    m.info.url = map.url;
    // The map joins the list at once, so later calls within the same edit already see it and can
    // change its URL.
    m_Location.maps.push_back(m);
    changed = true;
    return true;
  }
  bool changed = false;

 private:
  CTestLocation& m_Location;
};

}  // namespace

bool CTestLocation::EditMaps(const std::function<bool(ITemplateMapsEdit&)>& edit) {
  CTestMapsEdit edited(*this);
  const bool ok = edit(edited);
  // Several changes in one edit make one save, and they count even when the edit returns false.
  if (edited.changed) ++mapSaves;
  return ok;
}

bool CTestLocation::SetAlertMsg(int n, LPCWSTR text) {
  if (!text || !*text) {
    alerts.erase(n);
    return false;
  }
  auto it = alerts.find(n);
  // The comparison must come before the assignment below, which would make every text look
  // unchanged.
  bool changed = it == alerts.end() || it->second != text;
  alerts[n] = text;
  return changed;
}

bool CTestLocation::SetUserMsg(int n, LPCWSTR text) {
  if (!text || !*text) {
    userMessages.erase(n);
    return false;
  }
  auto it = userMessages.find(n);
  bool changed = it == userMessages.end() || it->second != text;
  userMessages[n] = text;
  return changed;
}

bool CTestLocation::AddDay(CWeatherRecord& record) {
  record.Valid = true;
  auto copy = std::make_unique<CWeatherRecord>();
  // The list owns a copy, so it does not depend on how long the caller's record lives.
  copy->CopyFrom(record, false);
  copy->Time = record.Time;
  records.push_back(std::move(copy));
  // Pushed together with the record, because HistoricalHasValidRecord pairs the two vectors by
  // index.
  recordModes.push_back(addDayMode);
  // As a time limit that runs out in the middle of a run.
  if (static_cast<int>(records.size()) == stopAfterRecords) stop[addDayMode & 3].Set();
  return true;
}

bool CTestLocation::HistoricalHasValidRecord() {
  for (size_t i = 0; i < records.size(); ++i) {
    if (recordModes[i] == TEMPLATE_KIND_HISTORICAL && records[i]->IsValid()) return true;
  }
  return false;
}

int CTestLocation::FindNearbyStations(CTemplateNearbyStation* out, int max, const Deadline&) {
  int n = 0;
  for (const CTemplateNearbyStation& s : stations) {
    if (n >= max) break;
    out[n++] = s;
  }
  return n;
}

std::string TimeText(const CWeatherRecord& record) {
  // Even five digits in all five WORD fields need 25 + 4 separators + 1 terminator = 30
  // characters, which fits.
  char text[32];
  std::snprintf(text, sizeof(text), "%04d/%02d/%02d %02d:%02d", record.Time.wYear,
                record.Time.wMonth, record.Time.wDay, record.Time.wHour, record.Time.wMinute);
  return text;
}

}  // namespace tmpltest
