// The earthquake list: merging reports, loading, ordering and expiry (see EarthquakeList.h).
#include "core/earthquakes/EarthquakeList.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/earthquakes/EarthquakeStore.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/signalling/Verify.h"
#include "core/time/Calendar.h"
#include "core/weather/WeatherRecord.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

// Built on the first call, so it does not depend on the order in which other globals are
// initialised.
CEarthquakeList& EarthquakeList() {
  static CEarthquakeList instance;
  return instance;
}

namespace {

const int kGrowStep = 20;
const int kSpareSlotsKept = 20;

long long MinuteOf(const CEarthquake& quake) {
  const long long seconds = SecondsOfTime(quake.m_Time);
  // Rounds down for negative seconds too: -1 gives minute -1 and -61 gives -2. Plain division
  // would put -59 to 59 all into minute 0, making that bucket two minutes wide.
  return seconds >= 0 ? seconds / 60 : -((59 - seconds) / 60);
}

// Whether the report is the listed quake under the new id its network gave it: the feed no
// longer holds the listed id, and the report meets the quake by time and place.
bool IsRenamed(const CEarthquake& listed, const CEarthquake& report,
               const EarthquakeFeedIds* feedIds) {
  // Without feed ids there is no telling whether the listed id is gone, so two different ids then
  // remain two quakes.
  if (!feedIds || listed.m_Id.IsEmpty() || report.m_Id.IsEmpty()) return false;
  return feedIds->count(listed.m_Id.GetText()) == 0 && listed.MeetsByTimeAndPlace(report);
}

}  // namespace

CEarthquakeList::CEarthquakeList() = default;

CEarthquakeList::~CEarthquakeList() { Clear(); }

std::unique_ptr<CListItem> CEarthquakeList::CreateItem() const {
  return std::make_unique<CEarthquake>();
}

// Reaches only items in use; Add takes the spare slot behind them through GetItem.
CEarthquake* CEarthquakeList::GetQuake(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return static_cast<CEarthquake*>(GetItem(index));
}

// The items are cleared while the count still covers them. Both indexes must be emptied as well,
// since they hold pointers to these items.
void CEarthquakeList::Clear() {
  for (int i = 0; i < GetCount(); ++i) GetItem(i)->Clear();
  SetCount(0);
  m_ById.clear();
  m_ByMinute.clear();
}

CEarthquake* CEarthquakeList::FindListed(const CEarthquake& quake,
                                         const EarthquakeFeedIds* feedIds) const {
  if (!quake.m_Id.IsEmpty()) {
    const auto byId = m_ById.find(quake.m_Id.GetText());
    if (byId != m_ById.end()) return byId->second.quake;
  }
  const IndexEntry* best = nullptr;
  const long long minute = MinuteOf(quake);
  // Reports less than a minute apart can fall into neighbouring minutes: 10:00:59 and 10:01:01 are
  // two seconds apart but have different keys.
  for (long long m = minute - 1; m <= minute + 1; ++m) {
    const auto range = m_ByMinute.equal_range(m);
    for (auto it = range.first; it != range.second; ++it) {
      const CEarthquake* listed = it->second.quake;
      // The buckets are not in list order, so the lowest order number decides. Testing it first
      // also spares the comparison for candidates that could not win.
      if ((!best || it->second.order < best->order) &&
          (listed->IsSame(&quake) || IsRenamed(*listed, quake, feedIds)))
        best = &it->second;
    }
  }
  return best ? best->quake : nullptr;
}

void CEarthquakeList::IndexQuake(CEarthquake* quake) {
  const IndexEntry entry{quake, m_NextOrder++};
  m_ByMinute.emplace(MinuteOf(*quake), entry);
  // If the id is already indexed, the earlier quake keeps the entry.
  if (!quake->m_Id.IsEmpty()) m_ById.try_emplace(quake->m_Id.GetText(), entry);
}

// Finds the entries by the quake's present time and id, so it must run before either changes;
// otherwise the old entries would stay behind under keys no longer looked up for this quake.
void CEarthquakeList::UnindexQuake(const CEarthquake* quake) {
  const auto range = m_ByMinute.equal_range(MinuteOf(*quake));
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second.quake != quake) continue;
    m_ByMinute.erase(it);
    break;
  }
  if (quake->m_Id.IsEmpty()) return;
  const auto byId = m_ById.find(quake->m_Id.GetText());
  // The entry may belong to another quake with the same id, which must keep it.
  if (byId != m_ById.end() && byId->second.quake == quake) m_ById.erase(byId);
}

void CEarthquakeList::RebuildIndex() {
  m_ById.clear();
  m_ByMinute.clear();
  for (int i = 0; i < GetCount(); ++i) IndexQuake(GetQuake(i));
}

// The positions must be in range and free of duplicates. The dropped items go behind the kept ones
// so that the order names every item once: keeping 0, 2, 4 of five gives 0, 2, 4, 1, 3, after
// which the last two are cleared and become spare slots.
void CEarthquakeList::KeepOnly(const std::vector<int>& kept) {
  std::vector<bool> keeps(static_cast<size_t>(GetCount()), false);
  for (int i : kept) keeps[static_cast<size_t>(i)] = true;
  std::vector<int> order = kept;
  for (int i = 0; i < GetCount(); ++i)
    if (!keeps[static_cast<size_t>(i)]) order.push_back(i);
  ArrangeItems(order);
  for (int i = static_cast<int>(kept.size()); i < GetCount(); ++i) GetItem(i)->Clear();
  SetCount(static_cast<int>(kept.size()));
  // The old index still points to the dropped items, whose cleared time and id no longer lead to
  // their entries.
  RebuildIndex();
}

bool CEarthquakeList::Add(const CEarthquake& quake, const EarthquakeFeedIds* feedIds) {
  if (CEarthquake* listed = FindListed(quake, feedIds)) {
    // The report may move the quake to another minute or give it an id.
    UnindexQuake(listed);
    listed->CopyFrom(&quake);
    IndexQuake(listed);
    return false;
  }
  // Grows while one slot is still free: at a capacity of 20 this happens with 19 items in use.
  if (GetCount() + 1 >= GetCapacity() && !Grow(kGrowStep)) return false;
  CListItem* slot = GetItem(GetCount());
  // CopyFrom skips empty texts, so without this the slot's former quake could show through.
  slot->Clear();
  slot->CopyFrom(&quake);
  SetCount(GetCount() + 1);
  IndexQuake(static_cast<CEarthquake*>(slot));
  return true;
}

const CEarthquake* CEarthquakeList::Find(const CEarthquake& quake,
                                         const EarthquakeFeedIds* feedIds) const {
  return FindListed(quake, feedIds);
}

bool CEarthquakeList::LoadFromRegistry() {
  Clear();
  // The key is opened once for the thousand values a day may bring, not once a value.
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, NV_EARTHQUAKES_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return true;
  for (int i = 0; i < NV_MAX_EARTHQUAKES; ++i) {
    WCHAR name[16];
    swprintf(name, 16, u"%04d", i);
    std::u16string text;
    // SaveEarthquakes numbers its values without gaps, so the first missing name ends the list.
    if (!RegReadStringFromKey(key, name, &text)) break;
    CEarthquake quake;
    // A text that does not read still takes its place, as an invalid quake that is not shown.
    (void)ParseEarthquakeText(text.c_str(), &quake);
    (void)Add(quake);
  }
  RegCloseKey(key);
  return true;
}

// Only the positions held by valid quakes are dealt out again. With times 10, invalid, 30, 20 the
// valid positions are 0, 2, 3 and the sorted sources 2, 3, 0, which gives the order 2, 1, 3, 0.
void CEarthquakeList::SortNewestFirst() {
  // Each quake's time is turned into seconds once; equal times keep their listed order.
  std::vector<int> validAt;
  std::vector<std::pair<long long, int>> byTime;
  for (int i = 0; i < GetCount(); ++i) {
    if (GetQuake(i)->IsInvalid()) continue;
    validAt.push_back(i);
    byTime.emplace_back(SecondsOfTime(GetQuake(i)->m_Time), i);
  }
  std::stable_sort(byTime.begin(), byTime.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<int> order(static_cast<size_t>(GetCount()));
  for (int i = 0; i < GetCount(); ++i) order[static_cast<size_t>(i)] = i;
  for (size_t k = 0; k < validAt.size(); ++k)
    order[static_cast<size_t>(validAt[k])] = byTime[k].second;
  ArrangeItems(order);
}

void CEarthquakeList::RemoveExpired(const SYSTEMTIME& cutoff, const SYSTEMTIME& now) {
  const long long cutoffSeconds = SecondsOfTime(cutoff);
  std::vector<int> kept;
  for (int i = 0; i < GetCount(); ++i) {
    const CEarthquake* quake = GetQuake(i);
    // A quake exactly at the cutoff stays.
    const bool expired = SecondsOfTime(quake->m_Time) < cutoffSeconds;
    const bool farAhead = DiffDays(&now, &quake->m_Time) < -10;
    // Invalid items stay whatever their date; a cleared time would otherwise count as expired.
    if (quake->IsInvalid() || !(expired || farAhead)) kept.push_back(i);
  }
  if (static_cast<int>(kept.size()) != GetCount()) KeepOnly(kept);
  (void)Compact();
}

bool CEarthquakeList::KeepFirst(int max) {
  NV_VERIFY(max >= 0);
  // Invalid items count towards max as well, and the list must already be sorted for the newest to
  // be the ones kept.
  if (GetCount() <= max) return false;
  std::vector<int> kept(static_cast<size_t>(max));
  for (int i = 0; i < max; ++i) kept[static_cast<size_t>(i)] = i;
  KeepOnly(kept);
  (void)Compact();
  return true;
}

bool CEarthquakeList::Remove(const CEarthquake& quake) {
  // No feed ids are given, so a quake listed under another id is not taken for a renamed one.
  const CEarthquake* listed = FindListed(quake, nullptr);
  if (!listed) return false;
  std::vector<int> kept;
  for (int i = 0; i < GetCount(); ++i)
    if (GetQuake(i) != listed) kept.push_back(i);
  KeepOnly(kept);
  return true;
}

bool CEarthquakeList::Compact() {
  // With 25 quakes a capacity of 45 is left alone and one of 46 is shrunk.
  if (GetCapacity() - GetCount() <= kSpareSlotsKept) return true;
  return ShrinkToCount();
}

// The stored values must go before the list is emptied, because SaveEarthquakes clears names up to
// the list's count plus 50. With 300 quakes that reaches 0349; after Clear it would stop at 0049.
void CEarthquakeList::ClearAndDeleteStored(bool deleteStored) {
  if (deleteStored) {
    // Best effort: what stays is still read as earthquakes, and the next feed stores again.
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
  // The leading :: is needed because the member hides the free function of the same name. The
  // expiry is turned from days into minutes, 3 days giving 4320, in long long so that a large
  // setting does not overflow an int.
  return ::GetDataAgeLevel(now, stamp, static_cast<unsigned>(options.GetEarthquakesUpdateRate()),
                           static_cast<unsigned>(options.GetExpireEarthquakes() * 1440LL),
                           static_cast<unsigned>(options.GetNearlyTimeToUpdateWindow()));
}
