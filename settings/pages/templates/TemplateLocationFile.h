// CTemplateLocationFile: what a template's location file (beside the template, ending in "cwl")
// says about the code a location gives the template. The file is read line by line and tested
// in capitals: a keyword may say which of the location's own codes to use, or a country section
// may list place names with their codes; other keywords say where the user can find the code by
// hand. Reading stops at the first line that decides the code.
#pragma once

#include <string>

#include "platform/base/types.h"

class CTemplateLocationFile {
 public:
  // How the code was decided.
  enum class Decision {
    kNone,            // the file ended without deciding
    kDefaultCode,     // "USE_DEFAULT_CODE": the location's CityCode
    kSynop,           // "USE_SYNOP": the second code of the location's first station with one
    kDefaultName,     // "USE_DEFAULT_NAME": the location's name
    kCountryAndName,  // "USE_COUNTRY_AND_DEFAULT_NAME": CityCountry "/" name
    kListed,          // a line of the location's country section: m_ListedCode
    kPosition,        // "USE_POSITION": the location's position, in m_PositionForm
  };

  // Reads the file ("rt", lines of at most 1023 characters). name and country are matched in
  // capitals. False when the file cannot be opened (nothing read).
  [[nodiscard]] bool Read(LPCWSTR path, const std::u16string& name, const std::u16string& country);

  Decision m_Decision = Decision::kNone;
  std::u16string m_ListedCode;
  // The text after "USE_POSITION" on its line: the code with "{LATITUDE}" and "{LONGITUDE}" where
  // the position goes (decimal degrees, North and East positive); empty for the suite's own form
  // (FormatPositionCode).
  std::u16string m_PositionForm;
  // Keywords seen before the line that decided.
  bool m_DisplayInstructions = false;
  bool m_AppendLocationName = false;
  std::u16string m_WebsiteUrl;

 private:
  // Tests one line (already in capitals; original keeps its case); true when reading stops.
  bool TakeLine(const std::u16string& upper, const std::u16string& original,
                const std::u16string& name, const std::u16string& country);

  bool m_InCountry = false;
};

// The position (longitude West-positive, as stored) in the form a location file asks for (see
// m_PositionForm); empty when the position is not one.
[[nodiscard]] std::u16string FormatPositionForTemplate(const std::u16string& form, double latitude,
                                                       double longitudeWest);
