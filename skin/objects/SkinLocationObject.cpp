// The location object's line and its stepping through the location list. Stepping passes over
// disabled locations, and over the home location when the skin shows that one elsewhere.
#include "skin/objects/SkinLocationObject.h"

#include <cwctype>

#include "core/locations/LocationList.h"
#include "core/locations/WeatherForecast.h"
#include "core/text/TextHelpers.h"
#include "platform/text/wtext.h"
#include "skin/layout/SkinLayout.h"

namespace {

// Compares without regard to case, one character at a time; a null b counts as empty text. Sizes
// must match first, which keeps other[i] within range.
bool SameText(const std::u16string& a, LPCWSTR b) {
  std::u16string other = b ? b : u"";
  if (a.size() != other.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (towupper(a[i]) != towupper(other[i]))
      return false;
  }
  return true;
}

// The next enabled location from the index, forward or backward with wrap-around; the home
// location is passed over when asked. -1 when none is found within the list's limit.
int StepLocation(int from, int step, bool skipHome) {
  int count = GetLocationCount();
  if (count <= 0)
    return -1;
  int home = GetHomeCityIndex();
  int index = from;
  for (int tries = 0; tries < MAX_LOCATIONS; ++tries) {
    // Adding count before the second modulo keeps a backward step from going negative: index 0,
    // step -1, count 5 gives -1, then 4. After count tries the walk is back at the start, so a
    // lone enabled location can be its own neighbour.
    index = ((index + step) % count + count) % count;
    if (skipHome && index == home)
      continue;
    CWeatherForecast* location = GetLocation(index);
    if (location && location->IsEnabled())
      return index;
  }
  return -1;
}

// Matches by pointer, not by name. From -1, a forward step in StepLocation begins at index 0.
int IndexOf(CWeatherForecast* location) {
  for (int i = 0; i < GetLocationCount(); ++i) {
    if (GetLocation(i) == location)
      return i;
  }
  return -1;
}

}  // namespace

CSkinLocationObject::CSkinLocationObject(CSkinLayout* owner, int lineNumber)
    : CSkinObject(owner, lineNumber, SkinObjectType::Location, false) {}

bool CSkinLocationObject::ParseLine(int index, const std::u16string& line,
                                    const SkinParseContext&) {
  if (index != 0)
    return false;
  // The three words are searched anywhere in the line and ahead of numbers and names, so a
  // location name containing "-NEXT" is read as the step.
  if (line.find(u"-NEXT") != std::u16string::npos) {
    m_Code = Next;
  } else if (line.find(u"-PREV") != std::u16string::npos) {
    m_Code = Previous;
  } else if (line.find(u"-HOME") != std::u16string::npos) {
    m_Code = Home;
    // SelectLocation asks the layout for this on each call; from then on steps and the plain
    // object pass over the home location.
    Owner()->SetHasHomeLocationObject();
  } else {
    int number = -1;
    if (ScanWholeNumbers(line.c_str(), u";LOCATION-%", INT_MIN, INT_MAX, {&number}) == 1) {
      m_Number = number;
      // ";LOCATION-" is 10 characters, so the name starts at index 10 and must have at least two
      // characters here. Among equal names the first enabled location wins, because the loop ends
      // once m_Code is Given.
      m_Code = Given;
    } else if (line.size() > 11) {
      std::u16string name = line.substr(10);
      for (int i = 0; i < GetLocationCount() && m_Code != Given; ++i) {
        CWeatherForecast* location = GetLocation(i);
        if (!location || !location->IsEnabled())
          continue;
        if (SameText(name, location->m_CityName) || SameText(name, location->m_CityCode)) {
          m_Number = i;
          m_Code = Given;
        }
      }
    }
    // With an empty list a number cannot be checked yet and stays Given; SelectLocation tests its
    // range later. With a loaded list, a disabled location turns the object into a plain one that
    // selects the starting location.
    bool listLoaded = GetLocationCount() > 0;
    if (m_Code == Given && listLoaded) {
      CWeatherForecast* named = GetLocation(m_Number);
      if (!named || !named->IsEnabled())
        m_Code = None;
    }
  }
  return false;
}

bool CSkinLocationObject::SelectLocation(SkinFlowRecord* flow, CWeatherForecast*& location,
                                         bool log) {
  bool skipHome = Owner()->HasHomeLocationObject();
  // location is input as well as result, so two "-NEXT" objects in a row move on two places.
  int current = IndexOf(location);
  int chosen = -1;
  const char16_t* message = nullptr;
  switch (m_Code) {
    case Next:
    case Previous:
      chosen = StepLocation(current, m_Code == Next ? 1 : -1, skipHome);
      message = m_Code == Next ? u"Location: Select next location - now %s"
                               : u"Location: Select previous location - now %s";
      break;
    case Home:
      chosen = GetHomeCityIndex();
      message = u"Location: Select home location - now %s";
      break;
    case Given:
      if (m_Number >= 0 && m_Number < GetLocationCount())
        chosen = m_Number;
      break;
    default: {
      // Goes back to where the paint's flow started, undoing earlier steps. If that is the home
      // location and it has its own object, the next enabled one is taken instead.
      if (flow && flow->startLocation)
        current = IndexOf(flow->startLocation);
      chosen = current;
      if (skipHome && current == GetHomeCityIndex())
        chosen = StepLocation(current, 1, true);
      message = u"Location: Original starting location - now %s";
      break;
    }
  }
  // A failed step or a number out of range leaves chosen at -1, and the caller's location stays as
  // it was.
  CWeatherForecast* result = chosen >= 0 ? GetLocation(chosen) : nullptr;
  if (!result)
    return false;
  location = result;
  if (log) {
    // Given sets no message, so it needs its own format here; the other codes have set theirs by
    // now.
    if (m_Code == Given)
      DebugLog(u"Location: Select location %d - now %s", m_Number, result->m_CityCode.GetText());
    else
      DebugLog(message, result->m_CityCode.GetText());
  }
  return true;
}

void CSkinLocationObject::DebugPrint(int number) {
  DebugLog(u"Object #%d: Location %d: position %d,%d  size %d %d", number, m_Code, m_X, m_Y,
           m_Width, m_Height);
}
