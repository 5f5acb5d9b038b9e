// The files are 8-bit text (UTF-8), as the templates beside them are: a user edits both with
// the same editor.
#include "settings/pages/templates/TemplateLocationFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/locations/PositionTemplates.h"
#include "core/text/TextBasics.h"
#include "platform/files/files.h"
#include "platform/text/wtext.h"

namespace {

// This counts the terminator, so fgets takes at most 1023 bytes at once; a longer line arrives in
// pieces, each tested as a line of its own.
constexpr int kLineMax = 1024;

bool Has(const std::u16string& text, const char16_t* keyword) { return Contains(text, keyword); }

}  // namespace

// Nothing resets the members first, so what one read leaves behind would mix with the next: use a
// fresh object for each file. True means only that the file was opened; m_Decision tells whether a
// line decided the code.
bool CTemplateLocationFile::Read(LPCWSTR path, const std::u16string& name,
                                 const std::u16string& country) {
  if (!path) return false;
  std::FILE* file = _wfopen(path, u"rt");
  if (!file) return false;
  const std::u16string upperName = UpperCase(name);
  const std::u16string upperCountry = UpperCase(country);
  char bytes[kLineMax];
  while (std::fgets(bytes, kLineMax, file)) {
    size_t length = std::strlen(bytes);
    while (length > 0 && (bytes[length - 1] == '\n' || bytes[length - 1] == '\r')) --length;
    const std::u16string line = nvtext::FromUtf8(std::string(bytes, length));
    // Keywords and names are matched in the capitals copy, while values are cut from the original
    // line, which keeps the case of codes and addresses.
    if (TakeLine(UpperCase(line), line, upperName, upperCountry)) break;
  }
  std::fclose(file);
  return true;
}

bool CTemplateLocationFile::TakeLine(const std::u16string& upper, const std::u16string& original,
                                     const std::u16string& name, const std::u16string& country) {
  if (Has(upper, u"USE_POSITION")) {
    m_Decision = Decision::kPosition;
    // The offset is found in the capitals copy but applied to the original, hence the limit to its
    // size, beyond which substr would throw. "USE_POSITION {LATITUDE}" gives 0 + 12, and the
    // trimmed rest is "{LATITUDE}".
    const size_t at = upper.find(u"USE_POSITION") + std::u16string_view(u"USE_POSITION").size();
    m_PositionForm = TrimmedWhiteSpace(original.substr(std::min(at, original.size())));
    return true;
  }
  if (Has(upper, u"USE_DEFAULT_CODE")) {
    m_Decision = Decision::kDefaultCode;
    return true;
  }
  if (Has(upper, u"USE_SYNOP")) {
    m_Decision = Decision::kSynop;
    return true;
  }
  if (Has(upper, u"USE_DEFAULT_NAME")) {
    m_Decision = Decision::kDefaultName;
    return true;
  }
  // This must be tested before "_COUNTRY" below, which this keyword contains: in the other order
  // the line would open or close a country section instead of deciding.
  if (Has(upper, u"USE_COUNTRY_AND_DEFAULT_NAME")) {
    m_Decision = Decision::kCountryAndName;
    return true;
  }
  if (Has(upper, u"DISPLAY_INSTRUCTIONS")) {
    m_DisplayInstructions = true;
    return false;
  }
  if (Has(upper, u"WEBSITE_URL")) {
    const size_t blank = original.find(u' ');
    m_WebsiteUrl =
        TrimmedWhiteSpace(blank == std::u16string::npos ? original : original.substr(blank + 1));
    return false;
  }
  if (Has(upper, u"WEBSITE_APPEND_LOCATION_NAME")) {
    m_AppendLocationName = true;
    return false;
  }
  if (Has(upper, u"_COUNTRY")) {
    // A section of the location's country starts at a line that names it and ends at the next.
    if (m_InCountry)
      m_InCountry = false;
    else
      m_InCountry = !country.empty() && Has(upper, country.c_str());
    return false;
  }
  // An empty name or country lets no listed line decide, which leaves keyword lines alone to do
  // so.
  if (!m_InCountry || name.empty() || !Has(upper, name.c_str())) return false;
  // Blanks at the line's end are not the blank before its code.
  const std::u16string line = TrimmedWhiteSpace(original);
  // The last blank separates the code, as a place name may hold blanks itself: "New York AB12"
  // gives "AB12".
  const size_t blank = line.rfind(u' ');
  m_ListedCode = TrimmedWhiteSpace(blank == std::u16string::npos ? line : line.substr(blank + 1));
  m_Decision = Decision::kListed;
  return true;
}

// The suite's own form is built even when the template brings one, because its being empty is the
// test for an unusable position.
std::u16string FormatPositionForTemplate(const std::u16string& form, double latitude,
                                         double longitudeWest) {
  const SharedString suite = FormatPositionCode(latitude, longitudeWest);
  if (suite.IsEmpty()) return u"";
  if (form.empty()) return suite.GetText();
  // The numbers as the suite's own form writes them, "-0.0000" never among them.
  auto degrees = [](double value) {
    WCHAR number[32];
    swprintf(number, 32, u"%.4f", std::fabs(value) < 0.00005 ? 0.0 : value);
    return std::u16string(number);
  };
  // The stored longitude counts West as positive, so its sign is turned: 74.006 becomes
  // "-74.0060".
  const std::pair<std::u16string, std::u16string> marks[] = {
      {u"{LATITUDE}", degrees(latitude)}, {u"{LONGITUDE}", degrees(-longitudeWest)}};
  std::u16string text = form;
  for (const auto& [mark, value] : marks) {
    // Every occurrence of a mark is replaced, and the search resumes behind the inserted number.
    for (size_t at = text.find(mark); at != std::u16string::npos;
         at = text.find(mark, at + value.size()))
      text.replace(at, mark.size(), value);
  }
  return text;
}
