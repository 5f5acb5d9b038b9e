// The list of recent earthquakes: one per program, filled from the registry whenever the
// location list is loaded and, in the updater, merged with each new feed. Keeps one item per
// quake (a re-report updates the item), newest first after a feed, and drops old ones.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/earthquakes/Earthquake.h"
#include "core/earthquakes/PointerList.h"
#include "platform/base/types.h"

// The ids (in their stored form) of the reports of one feed.
using EarthquakeFeedIds = std::unordered_set<std::u16string>;

class CEarthquakeList : public CPointerList {
 public:
  CEarthquakeList();
  ~CEarthquakeList() override;

  [[nodiscard]] std::unique_ptr<CListItem> CreateItem() const override;

  // Empties the list; the slots stay.
  void Clear();
  // A copy of the quake goes into the next slot (true), unless an item in use is the same quake:
  // that item takes the report and the result is false. A list that cannot grow drops it (false).
  // While a feed is merged its ids are given: a listed quake whose id the feed no longer holds
  // is then also the same as a report of another id that meets it by time and place (the
  // network renamed its event), and takes the new id.
  bool Add(const CEarthquake& quake, const EarthquakeFeedIds* feedIds = nullptr);
  // The listed quake that is the same as this one (as Add finds it), or null. A listed quake of
  // the report's id is taken before one that only meets it by time and place.
  [[nodiscard]] const CEarthquake* Find(const CEarthquake& quake,
                                        const EarthquakeFeedIds* feedIds = nullptr) const;
  // The stored values "0000", "0001", ... up to the first that is missing, at most
  // NV_MAX_EARTHQUAKES of them; always true.
  bool LoadFromRegistry();
  CEarthquake* GetQuake(int index) const;

  // Valid quakes newest first; invalid ones keep their places.
  void SortNewestFirst();
  // Drops the valid quakes not later than the cutoff and those dated more than 10 days after
  // today (now, UTC), then compacts.
  void RemoveExpired(const SYSTEMTIME& cutoff, const SYSTEMTIME& now);
  // Drops the items beyond the first max (the oldest, once sorted newest first); true when any
  // was dropped.
  bool KeepFirst(int max);
  // Drops the first item that is the same quake, keeping the order of the others; false when
  // none is.
  bool Remove(const CEarthquake& quake);
  // Frees the spare slots when there are more than 20.
  bool Compact();
  // Empties the list, deleting the stored quakes and download time first when asked.
  void ClearAndDeleteStored(bool deleteStored);
  // 0 when earthquakes are off for automatic updates, else the age class (1 fresh ... 4 beyond
  // the expiry) of the last download under the earthquake update rate.
  int GetDataAgeLevel(const SYSTEMTIME& now) const;

 private:
  // Where a quake is looked for without a walk over the list: its feed id, and the minute of its
  // time (a report of the same quake lies within a minute of it, so in that minute or the next
  // or the last). Kept by every change of the list; each item knows the order it was indexed in,
  // so that of two candidates the one listed longer is taken.
  struct IndexEntry {
    CEarthquake* quake;
    unsigned long long order;
  };
  CEarthquake* FindListed(const CEarthquake& quake, const EarthquakeFeedIds* feedIds) const;
  void IndexQuake(CEarthquake* quake);
  void UnindexQuake(const CEarthquake* quake);
  void RebuildIndex();
  // Keeps the items in use at the positions given, in that order, and clears the rest.
  void KeepOnly(const std::vector<int>& kept);

  std::unordered_map<std::u16string, IndexEntry> m_ById;
  std::unordered_multimap<long long, IndexEntry> m_ByMinute;
  unsigned long long m_NextOrder = 0;
};

// The program's list.
CEarthquakeList& EarthquakeList();
