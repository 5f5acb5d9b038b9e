// Reading a sentence's position fields, and the signs the suite gives hemispheres.
#include "fetch/gps/NMEAPosition.h"

#include <cmath>

#include "fetch/gps/NMEALine.h"

void CNMEAPosition::Parse(const CNMEALine& line, int latitudeField, int northSouthField,
                          int longitudeField, int eastWestField) {
  m_Latitude = line.Latitude(latitudeField);
  m_LatitudeHemisphere = line.NorthOrSouth(northSouthField);
  m_Longitude = line.Longitude(longitudeField);
  m_LongitudeHemisphere = line.EastOrWest(eastWestField);
  // Degrees out of their range make the whole position unknown rather than a place elsewhere.
  if (std::isnan(m_Latitude) || std::isnan(m_Longitude)) Reset();
}

void CNMEAPosition::Reset() { *this = CNMEAPosition(); }

double CNMEAPosition::Latitude() const {
  return m_LatitudeHemisphere == 2 ? -m_Latitude : m_Latitude;
}
double CNMEAPosition::Longitude() const {
  return m_LongitudeHemisphere == 1 ? -m_Longitude : m_Longitude;
}
