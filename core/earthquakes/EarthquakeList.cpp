// The earthquake list: merging reports, loading, ordering and expiry (see EarthquakeList.h).
#include "core/earthquakes/EarthquakeList.h"

#include <string>

#include "core/earthquakes/EarthquakeStore.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/signalling/Verify.h"
#include "core/time/Calendar.h"
#include "core/weather/WeatherRecord.h"
#include "platform/text/wtext.h"

CEarthquakeList& EarthquakeList() {
  static CEarthquakeList instance;
  return instance;
}

namespace {

const int kGrowStep = 20;
const int kSpareSlotsKept = 20;

}  // namespace

CEarthquakeList::CEarthquakeList() = default;

CEarthquakeList::~CEarthquakeList() { Clear(); }

std::unique_ptr<CListItem> CEarthquakeList::CreateItem() const {
  return std::make_unique<CEarthquake>();
}

CEarthquake* CEarthquakeList::GetQuake(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return static_cast<CEarthquake*>(GetItem(index));
}

void CEarthquakeList::Clear() {
  for (int i = 0; i < GetCount(); ++i) GetItem(i)->Clear();
  SetCount(0);
}

bool CEarthquakeList::Add(const CEarthquake& quake) {
  for (int i = 0; i < GetCount(); ++i) {
    CEarthquake* listed = GetQuake(i);
    if (listed->IsSame(&quake)) {
      listed->CopyFrom(&quake);
      return false;
    }
  }
  if (GetCount() + 1 >= GetCapacity() && !Grow(kGrowStep)) return false;
  CListItem* slot = GetItem(GetCount());
  slot->Clear();
  slot->CopyFrom(&quake);
  SetCount(GetCount() + 1);
  return true;
}

const CEarthquake* CEarthquakeList::Find(const CEarthquake& quake) const {
  for (int i = 0; i < GetCount(); ++i)
    if (GetQuake(i)->IsSame(&quake)) return GetQuake(i);
  return nullptr;
}

bool CEarthquakeList::LoadFromRegistry() {
  Clear();
  for (int i = 0; i < NV_MAX_EARTHQUAKES; ++i) {
    WCHAR name[16];
    swprintf(name, 16, u"%04d", i);
    std::u16string text;
    if (!RegReadUserString(nullptr, NV_EARTHQUAKES_KEY, name, &text)) break;
    CEarthquake quake;
    // A text that does not read still takes its place, as an invalid quake that is not shown.
    (void)ParseEarthquakeText(text.c_str(), &quake);
    (void)Add(quake);
  }
  return true;
}

void CEarthquakeList::SortNewestFirst() {
  for (int i = 0; i < GetCount(); ++i) {
    if (GetQuake(i)->IsInvalid()) continue;
    for (int j = i + 1; j < GetCount(); ++j) {
      CEarthquake* earlier = GetQuake(i);
      CEarthquake* later = GetQuake(j);
      if (later->IsInvalid()) continue;
      if (DiffHours(&earlier->m_Time, &later->m_Time) < 0.0f) SwapItems(i, j);
    }
  }
}

void CEarthquakeList::RemoveExpired(const SYSTEMTIME& cutoff, const SYSTEMTIME& now) {
  for (int i = 0; i < GetCount();) {
    CEarthquake* quake = GetQuake(i);
    const bool expired = DiffHours(&cutoff, &quake->m_Time) > 0.0f;
    const bool farAhead = DiffDays(&now, &quake->m_Time) < -10;
    if (!quake->IsInvalid() && (expired || farAhead)) {
      const CEarthquake copy = *quake;
      if (Remove(copy)) continue;
    }
    ++i;
  }
  (void)Compact();
}

bool CEarthquakeList::KeepFirst(int max) {
  NV_VERIFY(max >= 0);
  if (GetCount() <= max) return false;
  for (int i = max; i < GetCount(); ++i) GetItem(i)->Clear();
  SetCount(max);
  (void)Compact();
  return true;
}

bool CEarthquakeList::Remove(const CEarthquake& quake) {
  for (int i = 0; i < GetCount(); ++i) {
    if (!GetQuake(i)->IsSame(&quake)) continue;
    for (int j = i; j + 1 < GetCount(); ++j) SwapItems(j, j + 1);
    GetItem(GetCount() - 1)->Clear();
    SetCount(GetCount() - 1);
    return true;
  }
  return false;
}

bool CEarthquakeList::Compact() {
  if (GetCapacity() - GetCount() <= kSpareSlotsKept) return true;
  return ShrinkToCount();
}

void CEarthquakeList::ClearAndDeleteStored(bool deleteStored) {
  if (deleteStored) {
    (void)SaveEarthquakes(*this, true);
    (void)SaveEarthquakeDownloadTime(true);
  }
  Clear();
}

int CEarthquakeList::GetDataAgeLevel(const SYSTEMTIME& now) const {
  const CNVUpdateOptions& options = NVUpdateOptions();
  if (!options.IsEarthquakesEnabled(true)) return 0;
  SYSTEMTIME stamp = {};
  GetEarthquakeDownloadTime(&stamp);
  return ::GetDataAgeLevel(now, stamp, static_cast<unsigned>(options.GetEarthquakesUpdateRate()),
                           static_cast<unsigned>(options.GetExpireEarthquakes() * 1440LL),
                           static_cast<unsigned>(options.GetNearlyTimeToUpdateWindow()));
}
