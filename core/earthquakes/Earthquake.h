// One earthquake as the updater reads it from the feed and the console shows it: when and where
// it happened, how strong and deep it was, the feed's region text and the nearest known place.
// Two reports of one quake are told apart from two quakes by the feed's id, and by time and
// position where a report has none.
#pragma once

#include "core/earthquakes/ListItem.h"
#include "core/text/SharedString.h"
#include "platform/base/types.h"

class CEarthquake : public CListItem {
 public:
  CEarthquake();
  ~CEarthquake() override;

  // The same feed id (a revision of the quake) is the same quake and two different ids are two
  // quakes (a strong quake and its first aftershock lie within a minute and a degree); when
  // either has no id, MeetsByTimeAndPlace decides.
  [[nodiscard]] bool IsSame(const CListItem* other) const override;
  // Within a minute of each other and less than a degree apart in latitude and longitude.
  [[nodiscard]] bool MeetsByTimeAndPlace(const CEarthquake& other) const;
  // Time, position, depth and magnitude always; the texts and the id only when other has them, the nearest
  // distance only when other's is above 0, so a re-report keeps what was found earlier.
  void CopyFrom(const CListItem* other) override;
  void Clear() override;
  // No year, no place, or a magnitude below 0.1.
  [[nodiscard]] bool IsInvalid() const override;

  SYSTEMTIME m_Time;   // UTC
  float m_Latitude;    // degrees North
  float m_Longitude;   // degrees West (the feed's East-positive value negated)
  float m_Depth;       // kilometres
  float m_Magnitude;
  SharedString m_Place;
  SharedString m_NearestName;
  SharedString m_NearestCountry;
  SharedString m_NearestCode;
  int m_NearestDistance;  // kilometres
  SharedString m_Id;      // the feed's id of the quake in its stored form; empty when unknown
};
