// CNMEAPosition: the position a sentence carries, as degrees with their hemispheres. It is
// valid only when both hemispheres are known and both degrees lie in their ranges; read out,
// latitude is North-positive and longitude West-positive, as the suite stores positions.
#pragma once

class CNMEALine;

class CNMEAPosition {
 public:
  // Each part from a degrees field and a hemisphere field.
  void Parse(const CNMEALine& line, int latitudeField, int northSouthField, int longitudeField,
             int eastWestField);
  void Reset();

  [[nodiscard]] bool IsValid() const {
    return m_LatitudeHemisphere != 0 && m_LongitudeHemisphere != 0;
  }
  [[nodiscard]] double Latitude() const;
  [[nodiscard]] double Longitude() const;

 private:
  double m_Latitude = 0.0;
  int m_LatitudeHemisphere = 0;  // 1 North, 2 South
  double m_Longitude = 0.0;
  int m_LongitudeHemisphere = 0;  // 1 East, 2 West
};
