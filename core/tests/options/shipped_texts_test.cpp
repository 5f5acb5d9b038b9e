// The shipped English library must hold every text number the suite's code asks for: many texts
// have no built-in words (the condition texts none at all), so a number missing from the library
// shows as an empty text on the device. The numbers are read from the source tree itself (calls
// with literal or named numbers, the id tables they index, the condition numbers the code
// produces), so a new call, table entry or condition cannot slip past the library unnoticed. A
// text's name (kText<NAME>, which the language file gives beside the number) is followed as the
// number it stands for.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/tests/support/environment_testutil.h"
#include "core/text/TextHelpers.h"
#include "core/weather/WeatherRecord.h"

namespace fs = std::filesystem;

namespace {

// ---- Reading the source tree --------------------------------------------------------------------

struct Token {
  enum Kind { kName, kNumber, kString, kPunct } kind;
  std::string text;
  size_t offset;
};

struct SourceFile {
  std::string path;  // relative to the source root, with '/'
  std::string original;
  std::vector<Token> tokens;

  int LineOf(size_t offset) const {
    int line = 1;
    for (size_t i = 0; i < offset && i < original.size(); ++i) line += original[i] == '\n';
    return line;
  }
  std::string Where(size_t offset) const { return path + ":" + std::to_string(LineOf(offset)); }
};

// Splits C++ code into names, decimal numbers, string literals (their contents) and single
// punctuation characters; comments and character literals are dropped.
std::vector<Token> Tokenize(const std::string& s) {
  std::vector<Token> out;
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (s.compare(i, 2, "//") == 0) {
      while (i < n && s[i] != '\n') ++i;
    } else if (s.compare(i, 2, "/*") == 0) {
      const size_t end = s.find("*/", i + 2);
      i = end == std::string::npos ? n : end + 2;
    } else if (c == '"' || c == '\'') {
      const size_t start = i++;
      std::string text;
      while (i < n && s[i] != c) {
        if (s[i] == '\\' && i + 1 < n) text += s[i++];
        text += s[i++];
      }
      ++i;
      if (c == '"') out.push_back({Token::kString, text, start});
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      const size_t start = i;
      while (i < n && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) ++i;
      std::string name = s.substr(start, i - start);
      // String prefixes (u"", L"", u8"") and raw strings belong to the literal.
      if (i < n && s[i] == '"' && (name == "u" || name == "U" || name == "L" || name == "u8"))
        continue;
      if (i < n && s[i] == '"' && (name == "R" || name == "uR" || name == "LR" || name == "u8R")) {
        const size_t open = s.find('(', i);
        const std::string delimiter = ")" + s.substr(i + 1, open - i - 1) + "\"";
        const size_t end = s.find(delimiter, open);
        out.push_back({Token::kString, s.substr(open + 1, end - open - 1), start});
        i = end == std::string::npos ? n : end + delimiter.size();
        continue;
      }
      out.push_back({Token::kName, name, start});
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      const size_t start = i;
      while (i < n &&
             (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.' || s[i] == '\''))
        ++i;
      std::string number = s.substr(start, i - start);
      // Only plain decimal integers (with an integer suffix) can be text numbers.
      size_t digits = 0;
      while (digits < number.size() && std::isdigit(static_cast<unsigned char>(number[digits])))
        ++digits;
      const std::string suffix = number.substr(digits);
      const bool integer = number[0] != '0' || number.size() == 1;
      if (integer && suffix.find_first_not_of("uUlL") == std::string::npos) {
        out.push_back({Token::kNumber, number.substr(0, digits), start});
      } else {
        out.push_back({Token::kPunct, number, start});  // neither a name nor a text number
      }
    } else {
      out.push_back({Token::kPunct, std::string(1, c), i});
      ++i;
    }
  }
  return out;
}

bool IsBuildFolder(const fs::path& dir) { return fs::exists(dir / "CMakeCache.txt"); }

// The texts' names as the code writes them, kText<NAME>, with their numbers: the language file's
// "NUMBER NAME<TAB>text" lines.
using TextNames = std::map<std::string, std::string>;
TextNames ReadTextNames() {
  TextNames names;
  std::ifstream in(fs::path(NV_SOURCE_DIR) / "data/lang/NV_ENU.txt", std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::string head = line.substr(0, line.find('\t'));
    const size_t blank = head.find(' ');
    if (blank != std::string::npos)
      names["kText" + head.substr(head.find_first_not_of(' ', blank))] = head.substr(0, blank);
  }
  return names;
}

// A text's name stands for its number, so everything that follows numbers follows names too.
void ResolveTextNames(const TextNames& names, std::vector<Token>* tokens) {
  for (Token& t : *tokens) {
    if (t.kind != Token::kName) continue;
    auto it = names.find(t.text);
    if (it != names.end()) t = {Token::kNumber, it->second, t.offset};
  }
}

SourceFile MakeSourceFile(const std::string& path, std::string code, const TextNames& names) {
  SourceFile file;
  file.path = path;
  file.original = std::move(code);
  file.tokens = Tokenize(file.original);
  ResolveTextNames(names, &file.tokens);
  return file;
}

// Every C++ source of the suite outside the tests.
std::vector<SourceFile> ReadSources() {
  std::vector<SourceFile> files;
  const TextNames names = ReadTextNames();
  const fs::path root(NV_SOURCE_DIR);
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path& p = it->path();
    if (it->is_directory()) {
      const std::string leaf = p.filename().string();
      if (leaf == ".git" || leaf == "tests" || leaf == "fuzz" || IsBuildFolder(p))
        it.disable_recursion_pending();
      continue;
    }
    const std::string ext = p.extension().string();
    if (ext != ".cpp" && ext != ".h" && ext != ".cc" && ext != ".hpp") continue;
    std::ifstream in(p, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    files.push_back(MakeSourceFile(fs::relative(p, root).generic_string(), content.str(), names));
  }
  return files;
}

bool IsNumber(const Token& t) { return t.kind == Token::kNumber; }
bool Is(const Token& t, const char* text) { return t.text == text && t.kind != Token::kString; }
long ValueOf(const Token& t) {
  long long value = 0;
  (void)ScanWholeNumber(t.text.c_str(), INT32_MIN, INT32_MAX, &value);
  return (long)value;
}

// Named numbers: "#define NAME 123", "const UINT NAME = 123;" and arrays of numbers
// "NAME[n] = {1, 2, 3};", per file.
struct Names {
  std::map<std::string, std::map<std::string, long>> constants;  // file → name → value
  std::map<std::string, std::map<std::string, std::vector<long>>> arrays;  // file → name → values
};

// Whether the statement that names tokens[at] declares a constant (not an assignment).
bool IsConstantDeclaration(const std::vector<Token>& t, size_t at) {
  for (size_t i = at; i-- > 0;) {
    if (Is(t[i], ";") || Is(t[i], "{") || Is(t[i], "}") || Is(t[i], ")")) return false;
    if (Is(t[i], "const") || Is(t[i], "constexpr")) return true;
  }
  return false;
}

Names CollectNames(const std::vector<SourceFile>& files) {
  Names names;
  for (const SourceFile& f : files) {
    const std::vector<Token>& t = f.tokens;
    for (size_t i = 0; i + 2 < t.size(); ++i) {
      if (Is(t[i], "#") && Is(t[i + 1], "define") && i + 3 < t.size() && IsNumber(t[i + 3]) &&
          f.LineOf(t[i + 1].offset) == f.LineOf(t[i + 3].offset) &&
          (i + 4 >= t.size() || f.LineOf(t[i + 4].offset) != f.LineOf(t[i + 3].offset))) {
        names.constants[f.path][t[i + 2].text] = ValueOf(t[i + 3]);
      }
      if (t[i].kind == Token::kName && Is(t[i + 1], "=") && IsNumber(t[i + 2]) &&
          i + 3 < t.size() && Is(t[i + 3], ";") && IsConstantDeclaration(t, i)) {
        names.constants[f.path][t[i].text] = ValueOf(t[i + 2]);
      }
      if (t[i].kind == Token::kName && Is(t[i + 1], "[")) {
        size_t j = i + 2;
        if (j < t.size() && IsNumber(t[j])) ++j;
        if (j + 2 >= t.size() || !Is(t[j], "]") || !Is(t[j + 1], "=") || !Is(t[j + 2], "{"))
          continue;
        std::vector<long> values;
        bool numeric = true;
        for (j += 3; j < t.size() && !Is(t[j], "}"); ++j) {
          if (IsNumber(t[j]))
            values.push_back(ValueOf(t[j]));
          else if (!Is(t[j], ","))
            numeric = false;
        }
        if (numeric && !values.empty()) names.arrays[f.path][t[i].text] = values;
      }
    }
  }
  return names;
}

// A named number as the file sees it: its own, else the one name of the whole tree.
bool LookUpConstant(const Names& names, const std::string& file, const std::string& name,
                    long* value) {
  auto own = names.constants.find(file);
  if (own != names.constants.end() && own->second.count(name)) {
    *value = own->second.at(name);
    return true;
  }
  std::set<long> found;
  for (const auto& [path, constants] : names.constants) {
    auto it = constants.find(name);
    if (it != constants.end()) found.insert(it->second);
  }
  if (found.size() != 1) return false;
  *value = *found.begin();
  return true;
}

// ---- What the code asks for ---------------------------------------------------------------------

// The functions that take a text number, with the position of that argument. Wrappers of the
// language library's loaders are listed with the file that defines them and the name of their
// number parameter: inside that file the parameter is handed on and its numbers come from the
// wrapper's callers.
struct TextFunction {
  const char* name;
  size_t argument;
  const char* definedIn;  // null for the platform's loader
  const char* parameter;
};
const TextFunction kTextFunctions[] = {
    {"LoadStringW", 1, nullptr, nullptr},
    {"LoadString", 1, nullptr, nullptr},
    {"LoadLocalizedString", 0, "core/base/LanguageLibrary.cpp", "id"},
    {"LoadLocalizedStringObject", 0, "core/base/LanguageLibrary.cpp", "id"},
    {"LoadLanguageString", 0, "core/base/LanguageLibrary.cpp", "id"},
    {"AppendLocalizedMenuItem", 0, "core/base/LanguageLibrary.cpp", "id"},
    {"WriteUnitText", 2, "core/units/UnitValueHelpers.cpp", "textId"},
    {"AskYesNo", 0, "fetch/locations/UpdaterLocationList.cpp", "textId"},
    {"LoadText", 0, "fetch/locations/AddLocationCommands.cpp", "id"},
    {"ShowText", 0, "fetch/locations/AddLocationCommands.cpp", "id"},
    {"FormatPeriodText", 0, "fetch/metar/TafDecoder.cpp", "id"},
    {"LocalizedFailureName", 0, "fetch/template/FeedRunner.cpp", "id"},
    {"ShowString", 0, "skin/keywords/SkinTextEvaluator.cpp", "id"},
    {"MeasureColumnWidth", 2, "console/views/ConsoleViewDrawing.cpp", "headerId"},
    {"AppendMenuText", 1, "core/menus/MenuItems.h", "id"},
    {"AddMenuPopup", 1, "core/menus/MenuItems.h", "stringId"},
    {"MenuTimeLine", 0, "core/menus/RefreshMenus.cpp", "label"},
    {"MenuCounterLine", 1, "core/menus/RefreshMenus.cpp", "label"},
    {"AddSubMenu", 1, "today/menus/TodayMenus.cpp", "stringId"},
    {"ShowTransferMessage", 1, "settings/shell/SettingsTransfer.cpp", "textId"},
    {"ShowTransferMessage", 2, "settings/shell/SettingsTransfer.cpp", "titleId"},
    {"SetMainTitle", 1, "settings/shell/PageStack.cpp", "textId"},
    {"PushPage", 1, "settings/shell/PageStack.cpp", "parentTitle"},
    {"PushPage", 2, "settings/shell/PageStack.cpp", "title"},
    {"PushSubPage", 0, nullptr, nullptr},
    {"PushSubPage", 1, nullptr, nullptr},
    {"AddMainMenuItem", 2, "settings/shell/SettingsShell.cpp", "textId"},
    {"PageText", 0, "settings/pages/OptionsPageControls.cpp", "id"},
    {"AddLabel", 2, "settings/pages/OptionsPageControls.cpp", "textId"},
    {"AddFieldLabel", 2, "settings/pages/OptionsPageControls.cpp", "textId"},
    {"AddRowLabel", 2, "settings/pages/OptionsPageControls.cpp", "textId"},
    {"AddUnitLabel", 2, "settings/pages/OptionsPageControls.cpp", "textId"},
    {"AddEditRow", 3, "settings/pages/OptionsPageControls.cpp", "labelId"},
    {"AddButton", 2, "settings/pages/OptionsPageControls.cpp", "textId"},
    {"AddCheckButton", 2, "settings/pages/OptionsPageControls.cpp", "textId"},
    {"AddRadioButton", 2, "settings/pages/OptionsPageControls.cpp", "textId"},
    {"AddCheckRow", 2, "settings/pages/OptionsPageControls.cpp", "textId"},
    {"AddCheckBox", 2, "settings/pages/OptionsPageControls.cpp", "textId"},
    {"AddComboRow", 3, "settings/pages/OptionsPageControls.cpp", "labelId"},
    {"LoadAboutText", 0, "about/AboutTexts.cpp", "id"},
    {"LocationPageText", 0, "settings/pages/locations/PageTexts.cpp", "id"},
    {"AskOkCancel", 1, "settings/pages/locations/PageTexts.cpp", "textId"},
    {"AskOkCancelTitled", 1, "settings/pages/locations/PageTexts.cpp", "textId"},
    {"AskOkCancelTitled", 2, "settings/pages/locations/PageTexts.cpp", "captionId"},
    {"TellUser", 1, "settings/pages/locations/PageTexts.cpp", "textId"},
    {"TellUserTitled", 1, "settings/pages/locations/PageTexts.cpp", "textId"},
    {"TellUserTitled", 2, "settings/pages/locations/PageTexts.cpp", "captionId"},
    {"AddHalfRow", 3, "settings/pages/locations/LocationEditPage.cpp", "labelId"},
    {"ReadTypedPosition", 2, "settings/pages/locations/LocationEditPage.cpp", "refusedText"},
};

struct Need {
  std::set<std::string> where;
};
using Needs = std::map<long, Need>;

// Folder names of at least 47000 stand for language texts (skin folders shown by number): the
// numbers of such folders the suite ships or names in its code.
std::set<long> NumberedFolderNames(const std::vector<SourceFile>& files) {
  std::set<long> numbers;
  auto take = [&](const std::string& text) {
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos)
      return;
    long long value = 0;
    (void)ScanWholeNumber(text.c_str(), 0, 999999, &value);
    if (value >= 47000) numbers.insert((long)value);
  };
  for (const SourceFile& f : files) {
    for (const Token& t : f.tokens) {
      if (t.kind == Token::kString) take(t.text);
    }
  }
  const fs::path data = fs::path(NV_SOURCE_DIR) / "data";
  if (fs::exists(data)) {
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
      if (entry.is_directory()) take(entry.path().filename().string());
    }
  }
  return numbers;
}

// Numbers a call computes rather than names: each such call site with the numbers it can take.
struct ComputedNumber {
  const char* file;
  const char* expression;  // the argument, blanks removed
  std::function<std::vector<long>(const Names&, const std::vector<SourceFile>&)> numbers;
};

// The header numbers of the Forecast view's columns: "{" NUMBER "," in its column table.
std::vector<long> ForecastColumnHeaders(const Names&, const std::vector<SourceFile>& files) {
  std::vector<long> out;
  for (const SourceFile& f : files) {
    if (f.path != "console/views/forecast/ForecastColumns.cpp") continue;
    for (size_t i = 0; i + 2 < f.tokens.size(); ++i) {
      if (Is(f.tokens[i], "{") && IsNumber(f.tokens[i + 1]) && Is(f.tokens[i + 2], ","))
        out.push_back(ValueOf(f.tokens[i + 1]));
    }
  }
  return out;
}

// The Forecasts view's mode names: "{" NUMBER "," in its mode table.
std::vector<long> ForecastsModeStrings(const Names&, const std::vector<SourceFile>& files) {
  std::vector<long> out;
  for (const SourceFile& f : files) {
    if (f.path != "console/views/forecasts/ForecastsModes.cpp") continue;
    for (size_t i = 0; i + 2 < f.tokens.size(); ++i) {
      if (Is(f.tokens[i], "{") && IsNumber(f.tokens[i + 1]) && Is(f.tokens[i + 2], ","))
        out.push_back(ValueOf(f.tokens[i + 1]));
    }
  }
  return out;
}

// The Forecasts view's column headers: every text number its column file names.
std::vector<long> ForecastsColumnHeaders(const Names&, const std::vector<SourceFile>& files) {
  std::vector<long> out;
  for (const SourceFile& f : files) {
    if (f.path != "console/views/forecasts/ForecastsColumns.cpp") continue;
    for (const Token& t : f.tokens) {
      if (IsNumber(t) && ValueOf(t) >= 30000 && ValueOf(t) < 32000) out.push_back(ValueOf(t));
    }
  }
  return out;
}

// The eight moon phase names, from the first phase's text.
std::vector<long> MoonPhaseNames(const Names& names, const std::vector<SourceFile>&) {
  std::vector<long> out;
  long first = 0;
  if (!LookUpConstant(names, "core/astronomy/Moon.h", "NV_MOON_PHASE_FIRST_TEXT", &first))
    return out;
  for (long phase = 0; phase < 8; ++phase) out.push_back(first + phase);
  return out;
}

const ComputedNumber kComputedNumbers[] = {
    // Wind directions: the first direction's number plus the direction index, over as many
    // directions as the built-in direction names cover.
    {"core/weather/WeatherRecord.cpp", "kWindDirectionTextId+(UINT)WindDirection",
     [](const Names& names, const std::vector<SourceFile>& files) {
       std::vector<long> out;
       long first = 0;
       if (!LookUpConstant(names, "core/weather/WeatherRecord.cpp", "kWindDirectionTextId", &first))
         return out;
       long count = 0;
       for (const SourceFile& f : files) {
         if (f.path != "core/weather/WeatherRecord.cpp") continue;
         for (size_t i = 0; i + 2 < f.tokens.size(); ++i) {
           if (f.tokens[i].text == "kWindDirectionTexts" && Is(f.tokens[i + 1], "[") &&
               IsNumber(f.tokens[i + 2]))
             count = ValueOf(f.tokens[i + 2]);
         }
       }
       for (long d = 0; d < count; ++d) out.push_back(first + d);
       return out;
     }},
    // The condition text of a decoded aviation report in its day form: the condition numbers
    // come from the report token tables, whose numbers are condition texts checked as such,
    // each with its day or night form.
    {"fetch/metar/MetarAlerts.cpp", "static_cast<UINT>(32000+code)",
     [](const Names&, const std::vector<SourceFile>&) { return std::vector<long>(); }},
    {"tools/nvmetar/main.cpp", "static_cast<UINT>(32000+r.ConditionTextId)",
     [](const Names&, const std::vector<SourceFile>&) { return std::vector<long>(); }},
    // The settings program's page titles kept on its page stack and the pages' own tab titles,
    // list rows and drop-down items: numbers the pages give (their calls of PushPage and of the
    // control operations are followed where they are written).
    {"settings/shell/PageStack.cpp", "(UINT)entry.parentTitle",
     [](const Names&, const std::vector<SourceFile>&) { return std::vector<long>(); }},
    {"settings/shell/PageStack.cpp", "(UINT)g_SettingsShell.stack[g_SettingsShell.depth-1].title",
     [](const Names&, const std::vector<SourceFile>&) { return std::vector<long>(); }},
    // A page's own sub-page titles reach the shell in a message (PushSubPage's titles, which
    // the pages write as numbers of texts they also show).
    {"settings/shell/SettingsShell.cpp", "LOWORD(lParam)",
     [](const Names&, const std::vector<SourceFile>&) { return std::vector<long>(); }},
    {"settings/shell/SettingsShell.cpp", "HIWORD(lParam)",
     [](const Names&, const std::vector<SourceFile>&) { return std::vector<long>(); }},
    {"settings/pages/OptionsPage.cpp", "(UINT)GetTabTitleId(tab)",
     [](const Names&, const std::vector<SourceFile>&) { return std::vector<long>(); }},
    {"settings/pages/OptionsPageControls.cpp", "rowIds[i]",
     [](const Names&, const std::vector<SourceFile>&) { return std::vector<long>(); }},
    {"settings/pages/OptionsPageControls.cpp", "itemIds[i]",
     [](const Names&, const std::vector<SourceFile>&) { return std::vector<long>(); }},
    // The category pages' own loader: its callers give literal numbers, which are followed where
    // they are written; the icon sizes' captions and the download counters' formats are tables.
    {"settings/pages/categories/CategoryPage.cpp", "(UINT)id",
     [](const Names&, const std::vector<SourceFile>&) { return std::vector<long>(); }},
    {"settings/pages/categories/IconsPage.cpp", "kLabelIds[size]",
     [](const Names&, const std::vector<SourceFile>&) { return std::vector<long>{30758, 30757, 30756, 30755}; }},
    {"settings/pages/categories/ConnectionPage.cpp", "id",
     [](const Names&, const std::vector<SourceFile>&) { return std::vector<long>{30503, 30493, 30504, 30494}; }},
    // The condition text of a skin's record by day or night: condition numbers are checked as
    // such, each with its day or night form.
    {"skin/keywords/SkinTextWeather.cpp",
     "kFirstConditionText+static_cast<UINT>(GetDayNightConditionCode(r->ConditionTextId,m_Daylight)"
     ")",
     [](const Names&, const std::vector<SourceFile>&) { return std::vector<long>(); }},
    // The weather library's condition text by day or night, as its icon: condition numbers are
    // checked as such, each with its day or night form.
    {"apilib/WeatherApi.cpp",
     "kFirstConditionText+static_cast<UINT>(GetDayNightConditionCode(record.ConditionTextId,day))",
     [](const Names&, const std::vector<SourceFile>&) { return std::vector<long>(); }},
    // A location's reset: reset, or reset with its place kept when the place service was out
    // of reach.
    {"settings/pages/locations/LocationsPage.cpp", "told",
     [](const Names&, const std::vector<SourceFile>&) { return std::vector<long>{30529, 35051}; }},
    // The moon phase names of a skin: the eight texts from the first phase's.
    {"skin/keywords/SkinTextSky.cpp", "static_cast<UINT>(GetMoonPhaseNameId(m_Record->Time))",
     MoonPhaseNames},
    // The Forecast view's condition texts by day or night: condition numbers are checked as
    // such, each with its day or night form; its moon phase names are the eight from the first.
    {"console/views/forecast/ForecastRowPainter.cpp",
     "kFirstConditionText+static_cast<UINT>(GetDayNightConditionCode(record.ConditionTextId,day))",
     [](const Names&, const std::vector<SourceFile>&) { return std::vector<long>(); }},
    {"console/views/forecast/ForecastRowPainter.cpp",
     "static_cast<UINT>(GetMoonPhaseNameId(record.Time))", MoonPhaseNames},
    // The METAR views' condition texts of a report's group or a station's record by day or
    // night: condition numbers are checked as such, each with its day or night form.
    {"console/views/metar/MetarReportTexts.cpp",
     "kFirstConditionText+(UINT)GetDayNightConditionCode(textId,day)",
     [](const Names&, const std::vector<SourceFile>&) { return std::vector<long>(); }},
    // The Forecast view's column headers: the first number of each "{header, width}" column of
    // its column table.
    {"console/views/forecast/ForecastColumns.cpp", "headerId", ForecastColumnHeaders},
    {"console/views/forecast/NVConsoleViewForecast.cpp", "(UINT)columns[i].headerId",
     ForecastColumnHeaders},
    // The Forecasts view's mode names and column headers.
    {"console/views/forecasts/NVConsoleViewForecasts.cpp", "(UINT)ForecastsModeString(mode)",
     ForecastsModeStrings},
    {"console/views/forecasts/NVConsoleViewForecasts.cpp", "(UINT)ForecastsModeString(state)",
     ForecastsModeStrings},
    {"console/views/forecasts/ForecastsColumns.cpp", "(UINT)id", ForecastsColumnHeaders},
    {"console/views/forecasts/ForecastsColumns.cpp", "headerId", ForecastsColumnHeaders},
    // A skin's "#30048#": the numbers the skin file names are the skin's own.
    {"skin/keywords/SkinTextEvaluator.cpp", "static_cast<UINT>(number)",
     [](const Names&, const std::vector<SourceFile>&) { return std::vector<long>(); }},
    // Folder names shown by number.
    {"core/base/LanguageLibrary.cpp", "(UINT)number",
     [](const Names&, const std::vector<SourceFile>& files) {
       const std::set<long> numbers = NumberedFolderNames(files);
       return std::vector<long>(numbers.begin(), numbers.end());
     }},
};

std::string Joined(const std::vector<Token>& tokens, size_t from, size_t to) {
  std::string text;
  for (size_t i = from; i < to; ++i)
    text += tokens[i].kind == Token::kString ? "\"" + tokens[i].text + "\"" : tokens[i].text;
  return text;
}

// The arguments of the call whose "(" is at index open: token ranges [first, last).
std::vector<std::pair<size_t, size_t>> Arguments(const std::vector<Token>& t, size_t open) {
  std::vector<std::pair<size_t, size_t>> args;
  int depth = 0;
  size_t start = open + 1;
  for (size_t i = open; i < t.size(); ++i) {
    if (t[i].kind != Token::kPunct) continue;
    const std::string& p = t[i].text;
    if (p == "(" || p == "[" || p == "{") ++depth;
    if (p == ")" || p == "]" || p == "}") {
      if (--depth == 0) {
        if (i > start) args.push_back({start, i});
        return args;
      }
    }
    if (p == "," && depth == 1) {
      args.push_back({start, i});
      start = i + 1;
    }
  }
  return args;
}

struct Scan {
  Needs needs;
  std::vector<std::string> unknown;     // call sites whose number this test cannot tell
  std::set<std::string> computedSeen;   // kComputedNumbers entries met
  std::set<std::string> forwardedSeen;  // wrappers whose parameter was met inside them
  std::set<std::string> foldersWithCalls;
  size_t conditionLiterals = 0;
};

void AddNeed(Scan* scan, long number, const std::string& where) {
  scan->needs[number].where.insert(where);
}

// The numbers a call's argument can take; false when the test cannot tell.
bool ResolveArgument(const SourceFile& f, const Names& names, const std::vector<SourceFile>& files,
                     size_t first, size_t last, Scan* scan) {
  const std::vector<Token>& t = f.tokens;
  const std::string where = f.Where(t[first].offset);
  const std::string expression = Joined(t, first, last);
  for (const ComputedNumber& computed : kComputedNumbers) {
    if (f.path == computed.file && expression == computed.expression) {
      scan->computedSeen.insert(std::string(computed.file) + " " + computed.expression);
      for (long value : computed.numbers(names, files)) AddNeed(scan, value, where);
      return true;
    }
  }
  // A declaration or definition of the function: "UINT id".
  if (last - first == 2 && t[first].kind == Token::kName && t[first + 1].kind == Token::kName)
    return true;
  // A plain number, possibly cast.
  size_t at = first;
  if (last - first == 4 && Is(t[first], "(") && Is(t[first + 2], ")")) at = first + 3;
  if (at + 1 == last && IsNumber(t[at])) {
    AddNeed(scan, ValueOf(t[at]), where);
    return true;
  }
  if (at + 1 == last && t[at].kind == Token::kName) {
    for (const TextFunction& wrapper : kTextFunctions) {
      if (wrapper.definedIn && f.path == wrapper.definedIn && t[at].text == wrapper.parameter) {
        scan->forwardedSeen.insert(f.path + " " + wrapper.parameter);
        return true;
      }
    }
    long value = 0;
    if (LookUpConstant(names, f.path, t[at].text, &value)) {
      AddNeed(scan, value, where);
      return true;
    }
    return false;
  }
  // An entry of a table of numbers of the same file: every entry.
  if (last - first >= 4 && t[first].kind == Token::kName && Is(t[first + 1], "[") &&
      Is(t[last - 1], "]")) {
    auto file = names.arrays.find(f.path);
    if (file != names.arrays.end() && file->second.count(t[first].text)) {
      for (long value : file->second.at(t[first].text))
        AddNeed(scan, value, where + " (" + t[first].text + ")");
      return true;
    }
    return false;
  }
  return false;
}

// Condition texts lie at 32000 + a record's condition number. Every number of that range written
// in the code is one the code can produce (from icons, report groups and cloud cover), and a
// condition number stored directly is one too. 32000 itself is the base (condition 0: none), and
// 32767 and 32768 are the usual limits of 16-bit numbers, not texts.
bool IsConditionText(long n) { return n > 32000 && n < 34000 && n != 32767 && n != 32768; }

// A condition shown by day or by night is the day or night form of its pair.
long DayNightTwin(long condition) {
  switch (condition) {
    case 11:
      return 24;
    case 24:
      return 11;
    case 22:
      return 23;
    case 23:
      return 22;
    case 44:
      return 46;
    case 46:
      return 44;
    default:
      return condition;
  }
}

void ScanConditionTexts(const SourceFile& f, Scan* scan) {
  // The platform layer and the developer tools show no weather.
  if (f.path.rfind("platform/", 0) == 0 || f.path.rfind("tools/", 0) == 0) return;
  const std::vector<Token>& t = f.tokens;
  auto need = [&](long condition, size_t offset) {
    const std::string where = f.Where(offset);
    AddNeed(scan, 32000 + condition, where);
    if (DayNightTwin(condition) != condition)
      AddNeed(scan, 32000 + DayNightTwin(condition), where + " (its day or night form)");
    ++scan->conditionLiterals;
  };
  for (size_t i = 0; i < t.size(); ++i) {
    if (IsNumber(t[i]) && IsConditionText(ValueOf(t[i]))) need(ValueOf(t[i]) - 32000, t[i].offset);
    if (t[i].text == "ConditionTextId" && i + 2 < t.size() && Is(t[i + 1], "=") &&
        IsNumber(t[i + 2]) && ValueOf(t[i + 2]) > 0) {
      need(ValueOf(t[i + 2]), t[i + 2].offset);
    }
  }
}

Scan ScanFiles(const std::vector<SourceFile>& files) {
  const Names names = CollectNames(files);
  Scan scan;
  for (const SourceFile& f : files) {
    ScanConditionTexts(f, &scan);
    const bool platform = f.path.rfind("platform/", 0) == 0;
    const std::vector<Token>& t = f.tokens;
    for (size_t i = 0; i + 1 < t.size(); ++i) {
      if (t[i].kind != Token::kName || !Is(t[i + 1], "(")) continue;
      for (const TextFunction& fn : kTextFunctions) {
        if (t[i].text != fn.name) continue;
        // The platform's own loader is the library's business, not a text the suite asks for.
        if (!fn.definedIn && platform) continue;
        // A member of another class of the same name is not the loader.
        if (i > 0 && (Is(t[i - 1], ".") || Is(t[i - 1], ">"))) continue;
        const auto args = Arguments(t, i + 1);
        if (args.size() <= fn.argument)
          continue;  // a declaration without names, or another overload
        const auto [first, last] = args[fn.argument];
        scan.foldersWithCalls.insert(f.path.substr(0, f.path.find('/')));
        if (!ResolveArgument(f, names, files, first, last, &scan)) {
          scan.unknown.push_back(f.Where(t[first].offset) + ": " + fn.name + "(... " +
                                 Joined(t, first, last) + " ...)");
        }
      }
    }
  }
  return scan;
}

Scan ScanSourceTree() { return ScanFiles(ReadSources()); }

// ---- The shipped library ------------------------------------------------------------------------

void LoadShippedEnglish() {
  envtest::InstallEnglishLibrary();
  DataPaths().Load();
  LoadLanguageId();
  FreeLanguageDll();
}

std::u16string Text(UINT id) {
  WCHAR buffer[1024];
  if (!LoadLocalizedString(id, buffer, 1024)) return u"";
  return buffer;
}

// The numbers asked for that the loaded library lacks, each with where it is asked for.
std::string MissingTexts(const Scan& scan) {
  std::string missing;
  for (const auto& [number, need] : scan.needs) {
    if (!Text((UINT)number).empty()) continue;
    missing += "\n  " + std::to_string(number) + " asked for at";
    for (const std::string& where : need.where) missing += "\n    " + where;
  }
  return missing;
}

}  // namespace

TEST(ShippedEnglishLibrary, HoldsEveryTextNumberTheCodeAsksFor) {
  const Scan scan = ScanSourceTree();

  // A call whose number the test cannot follow must be taught to it (a literal, a named number
  // or a table of the same file are followed by themselves).
  for (const std::string& site : scan.unknown) {
    ADD_FAILURE() << site
                  << "\n  asks for a text number this test cannot follow: give it a literal or "
                     "named number, or "
                     "teach shipped_texts_test.cpp which numbers it can take";
  }
  // Stale entries of the test's own lists would hide that the code changed.
  for (const ComputedNumber& computed : kComputedNumbers) {
    EXPECT_TRUE(scan.computedSeen.count(std::string(computed.file) + " " + computed.expression))
        << "no call " << computed.expression << " in " << computed.file << " any more";
  }
  for (const TextFunction& fn : kTextFunctions) {
    if (fn.definedIn) {
      EXPECT_TRUE(scan.forwardedSeen.count(std::string(fn.definedIn) + " " + fn.parameter))
          << fn.name << " no longer hands its parameter " << fn.parameter << " on in "
          << fn.definedIn;
    }
  }
  // The scan must have found the suite's calls and conditions, not nothing.
  EXPECT_TRUE(scan.foldersWithCalls.count("core"));
  EXPECT_TRUE(scan.foldersWithCalls.count("updater"));
  EXPECT_GT(scan.conditionLiterals, 0u);

  LoadShippedEnglish();
  const std::string missing = MissingTexts(scan);
  EXPECT_TRUE(missing.empty()) << "data/lang/NV_ENU.txt lacks texts:" << missing;
  // A sure sign the lookups reach the library: numbers the scan must have met are there.
  EXPECT_GT(scan.needs.size(), 50u);
}

// Names are followed to their numbers wherever numbers are (calls, aliases, tables), so a name
// whose number the library lacks is caught like the number written out; a kText-like name the
// language file does not give is not taken for a text.
TEST(ShippedEnglishLibrary, FollowsTextNamesToTheirNumbers) {
  const TextNames names = {{"kTextShown", "30548"}, {"kTextAbsent", "12345"}};
  const std::vector<SourceFile> files = {
      MakeSourceFile(
          "settings/a.cpp",
          "#define IDS_ALIAS kTextAbsent\n"
          "const UINT kTable[] = {kTextShown, kTextAbsent};\n"
          "void F(int i) { TellUser(w, kTextShown, MB_OK); LoadLanguageString(IDS_ALIAS, u\"\");\n"
          "  LoadLanguageString(kTable[i], u\"\"); }\n",
          names),
      MakeSourceFile("settings/b.cpp", "void G() { LoadLanguageString(kTextUnknown, u\"\"); }\n",
                     names),
  };
  const Scan scan = ScanFiles(files);
  ASSERT_TRUE(scan.needs.count(30548));
  ASSERT_TRUE(scan.needs.count(12345));
  EXPECT_EQ(scan.needs.at(12345).where.size(), 2u) << "the alias and the table";
  ASSERT_EQ(scan.unknown.size(), 1u);
  EXPECT_NE(scan.unknown[0].find("kTextUnknown"), std::string::npos) << scan.unknown[0];

  LoadShippedEnglish();
  const std::string missing = MissingTexts(scan);
  EXPECT_NE(missing.find("12345 asked for at"), std::string::npos) << missing;
  EXPECT_EQ(missing.find("30548"), std::string::npos) << missing;
}

// The record reads a direction's text into 16 characters and the calm word into 32: the shipped
// words must come through whole.
TEST(ShippedEnglishLibrary, WindWordsFitWhereTheyAreShown) {
  LoadShippedEnglish();
  CWeatherRecord record;
  for (int direction = 0; direction <= 17; ++direction) {
    record.WindDirection = direction;
    WCHAR shown[64] = {};
    record.GetWindDirectionText(shown, 64);
    EXPECT_FALSE(std::u16string(shown).empty()) << direction;
    EXPECT_EQ(std::u16string(shown), Text(31151 + direction)) << direction;
  }
  record.WindDirection = 16;
  WCHAR calm[64] = {};
  record.GetWindText(calm, false, 64);
  EXPECT_FALSE(std::u16string(calm).empty());
  EXPECT_EQ(std::u16string(calm), Text(31167));
}
