// The earthquake record: identity of two reports, merging and validity (see Earthquake.h).
#include "core/earthquakes/Earthquake.h"

#include <cmath>

#include "core/time/Calendar.h"
#include "platform/text/wtext.h"

// SYSTEMTIME and the numbers have no initial values of their own, so Clear sets them here.
CEarthquake::CEarthquake() { Clear(); }

CEarthquake::~CEarthquake() = default;

bool CEarthquake::IsSame(const CListItem* item) const {
  // The cast gives null for a null item as well as for one of another type, and neither is the
  // same quake.
  const auto* other = dynamic_cast<const CEarthquake*>(item);
  if (!other) return false;
  if (!m_Id.IsEmpty() && !other->m_Id.IsEmpty())
    return wcscmp(m_Id.GetText(), other->m_Id.GetText()) == 0;
  return MeetsByTimeAndPlace(*other);
}

bool CEarthquake::MeetsByTimeAndPlace(const CEarthquake& other) const {
  // Both limits are exclusive: reports a full minute or a full degree apart are different quakes.
  // CEarthquakeList's minute index relies on this time limit when it looks only at neighbouring
  // minutes.
  if (std::fabs(DiffMinutes(&m_Time, &other.m_Time)) >= 1.0f) return false;
  return std::fabs(m_Latitude - other.m_Latitude) < 1.0f &&
         std::fabs(m_Longitude - other.m_Longitude) < 1.0f;
}

// This merges rather than replaces: an empty text in the other quake leaves the old one standing.
// For an exact copy the target must be cleared first, as CEarthquakeList::Add does with a reused
// slot.
void CEarthquake::CopyFrom(const CListItem* item) {
  const auto* other = dynamic_cast<const CEarthquake*>(item);
  if (!other || other == this) return;
  m_Time = other->m_Time;
  m_Latitude = other->m_Latitude;
  m_Longitude = other->m_Longitude;
  m_Depth = other->m_Depth;
  m_Magnitude = other->m_Magnitude;
  if (!other->m_Place.IsEmpty()) m_Place.Set(other->m_Place.GetText());
  if (!other->m_NearestCode.IsEmpty()) m_NearestCode.Set(other->m_NearestCode.GetText());
  if (!other->m_NearestName.IsEmpty()) m_NearestName.Set(other->m_NearestName.GetText());
  if (!other->m_NearestCountry.IsEmpty()) m_NearestCountry.Set(other->m_NearestCountry.GetText());
  if (other->m_NearestDistance > 0) m_NearestDistance = other->m_NearestDistance;
  if (!other->m_Id.IsEmpty()) m_Id.Set(other->m_Id.GetText());
}

void CEarthquake::Clear() {
  m_Time = SYSTEMTIME{};
  m_Latitude = 0.0f;
  m_Longitude = 0.0f;
  m_Depth = 0.0f;
  m_Magnitude = 0.0f;
  m_Place.Release();
  m_NearestName.Release();
  m_NearestCountry.Release();
  m_NearestCode.Release();
  m_NearestDistance = 0;
  m_Id.Release();
}

// A cleared quake is invalid by this test, while a missing id or position does not matter.
bool CEarthquake::IsInvalid() const {
  return m_Time.wYear == 0 || m_Place.IsEmpty() || m_Magnitude < 0.1f;
}
