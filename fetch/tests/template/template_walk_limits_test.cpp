// What bounds one statement of a run and one script file: a search finds in one reading of the
// page what comparing the text at every place found (ignoring case too), every statement that
// walks the page pays for the characters it passes and stops at the run's time limit in the
// middle of its walk, and a template file larger than a template may be is refused before it is
// read.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "fetch/template/TemplateEngine.h"
#include "fetch/template/TemplatePageFetcher.h"
#include "fetch/template/TemplateTextSearch.h"
#include "platform/kernel/kernel.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "template_run_test.h"

using namespace tmpltest;

namespace {

// How a search found its text by comparing it at every place of the range, first character
// first: the measure of the results a linear search must give.
const WCHAR* FindByComparing(const std::u16string& page, const std::u16string& text, bool exact) {
  if (text.empty()) return page.empty() ? nullptr : page.data();
  for (size_t p = 0; p + text.size() <= page.size(); ++p) {
    size_t i = 0;
    while (i < text.size() &&
           (page[p + i] == text[i] || (!exact && towlower(page[p + i]) == towlower(text[i]))))
      ++i;
    if (i == text.size()) return page.data() + p;
  }
  return nullptr;
}

ptrdiff_t At(const std::u16string& page, const WCHAR* found) {
  return found ? found - page.data() : -1;
}

}  // namespace

TEST(TemplateTextSearch, FindsWhatComparingAtEveryPlaceFinds) {
  struct Case {
    const char16_t* page;
    const char16_t* text;
    bool exact;
    ptrdiff_t at;
  };
  const Case cases[] = {
      {u"the weather today", u"today", true, 12},
      {u"the weather TODAY", u"today", true, -1},
      {u"the weather TODAY", u"today", false, 12},
      {u"Temp: 12 °C, Wind", u"°c", false, 9},
      {u"Straße STRASSE", u"STRAẞE", false, 0},  // capital sharp s lowers to ß
      {u"ÉTÉ été", u"été", true, 4},
      {u"ÉTÉ été", u"été", false, 0},
      {u"ΟΔΟΣ οδος", u"οδοσ", false, 0},  // final sigma is a letter of its own
      {u"ΟΔΟΣ οδος", u"οδος", false, 5},
      {u"aaab", u"aab", true, 1},  // overlapping starts
      {u"abababac", u"ababac", true, 2},
      {u"ABABABAC", u"ababac", false, 2},
      {u"aaaa", u"aaaa", true, 0},
      {u"aaa", u"aaaa", true, -1},  // text longer than page
      {u"abc", u"", true, 0},       // empty text: where it starts
      {u"", u"x", false, -1},
      {u"x\U0001F600y", u"\U0001F600Y", false, 1},  // a pair of surrogates
  };
  for (const Case& c : cases) {
    const std::u16string page = c.page, text = c.text;
    SCOPED_TRACE(nvtext::ToUtf8(page) + " / " + nvtext::ToUtf8(text));
    const WCHAR* end = page.data() + page.size();
    CTemplateTextSearch search(text, c.exact);
    EXPECT_EQ(At(page, search.Find(page.data(), end)), c.at);
    EXPECT_EQ(At(page, search.Find(page.data(), end)),
              At(page, FindByComparing(page, text, c.exact)));
  }
}

// Pages of few letters in both cases hold many overlapping near-matches: the reading that falls
// back after a mismatch must find exactly the first match, and read on from it to the next.
TEST(TemplateTextSearch, AgreesWithComparingOnManyPagesAndReadsOnAcrossPieces) {
  std::mt19937 random(7);
  const std::u16string letters = u"aAbBéÉ";
  auto Text = [&](size_t n) {
    std::u16string t;
    for (size_t i = 0; i < n; ++i) t += letters[random() % letters.size()];
    return t;
  };
  for (int round = 0; round < 400; ++round) {
    const std::u16string page = Text(1 + random() % 60);
    const std::u16string text = Text(1 + random() % 5);
    for (bool exact : {true, false}) {
      SCOPED_TRACE(nvtext::ToUtf8(page) + " / " + nvtext::ToUtf8(text));
      CTemplateTextSearch search(text, exact);
      const WCHAR* end = page.data() + page.size();
      EXPECT_EQ(At(page, search.Find(page.data(), end)),
                At(page, FindByComparing(page, text, exact)));
      // Read a character at a time, each match is where comparing from behind the last start
      // finds it.
      search.Reset();
      std::vector<ptrdiff_t> read;
      for (const WCHAR* p = page.data(); p < end; ++p) {
        if (const WCHAR* behind = search.Read(p, p + 1))
          read.push_back(At(page, behind) - static_cast<ptrdiff_t>(text.size()));
      }
      std::vector<ptrdiff_t> expected;
      for (size_t p = 0; p + text.size() <= page.size(); ++p) {
        if (FindByComparing(page.substr(p, text.size()), text, exact)) {
          expected.push_back(static_cast<ptrdiff_t>(p));
        }
      }
      EXPECT_EQ(read, expected);
    }
  }
}

namespace {

// A run of a script against the fixture server that moves the device's tick count an hour on
// when a trace line begins with the mark: from there the run is past any time limit.
struct ClockJump {
  std::u16string mark;
  bool jumped = false;
};

void JumpOnTrace(LPCWSTR text, void* context) {
  ClockJump* jump = static_cast<ClockJump*>(context);
  if (!jump->jumped && std::u16string(text).rfind(jump->mark, 0) == 0) {
    nvk::SetTickCountOffsetForTests(3600000);
    jump->jumped = true;
  }
}

void NoDay(const CAddDayRecord*, void*) {}
void NoError(int, int, void*) {}

class TemplateWalks : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.Running()) << "python3 http.server did not start"; }
  void TearDown() override { nvk::SetTickCountOffsetForTests(0); }

  // Runs the script with the time limit; the failure's words, or "" when the run succeeded.
  std::string Run(const std::string& script, DWORD limit, TemplateTraceCallback onTrace,
                  void* context) {
    std::u16string path = WriteScript(script);
    CTemplateEngine engine(Deadline::In(600000));
    engine.SetTimeLimit(limit);
    CWinInetPageFetcher fetcher(10000);
    int none = 0;
    const bool ran =
        engine.Run(path.c_str(), server.Host().c_str(), 1, nullptr, context ? context : &none,
                   NoDay, NoError, onTrace, nullptr, &fetcher);
    if (ran) return std::string();
    return nvtext::ToUtf8(engine.GetFailure().text);
  }

  HttpFixtureServer server;
};

// The page each walk passes over whole: letters for the searches and skips, tags and blanks
// for skip_tags.
struct Walk {
  const char* statement;
  const char* page;
};
const Walk kWalks[] = {
    {"skip_to_text(\"b\", true);", "/repeat/30000/a"},
    {"skip_to_text(\"B\", false);", "/repeat/30000/a"},
    {"skip_to_text_between_tags(\"b\", false);", "/repeat/30000/a"},
    {"skip_chars(\"a\");", "/repeat/30000/a"},
    {"skip_to_chars(\"b\");", "/repeat/30000/a"},
    {"skip_to_tags;", "/repeat/30000/a"},
    {"skip_tags;", "/repeat/10000/%3Cb%3E"},
};

}  // namespace

// A run's budget is 64 steps for each character of its longest page: a script that walks that
// page more than 64 times in statements of main, with no loop or pointer that would pay for it,
// once ran for as long as its statements took. Each walk now pays a step per character.
TEST_F(TemplateWalks, EveryWalkOfThePagePaysForTheCharactersItPasses) {
  for (const Walk& w : kWalks) {
    SCOPED_TRACE(w.statement);
    std::string script = "main {\n  open_url(\"http://\" + CityCode + \"" + std::string(w.page) +
                         "\", \"t\");\n  add_day;\n";
    for (int i = 0; i < 100; ++i) script += std::string("  go_start; ") + w.statement + "\n";
    script += "}\n";
    EXPECT_EQ(Run(script, TemplateRunTimeLimit(), nullptr, nullptr),
              "searches and skips walked more of the page than it allows");
  }
}

// The time limit holds in the middle of a walk: the clock moves past it while the walk's
// argument is evaluated (is_today traces), and the walk stops at its next step instead of
// passing over the rest of the page and letting the run succeed.
TEST_F(TemplateWalks, AWalkStopsAtTheTimeLimitInItsMiddle) {
  const char* walks[] = {
      "skip_to_text(\"b\" + is_today(\"x\"), true);",
      "skip_to_text(\"B\" + is_today(\"x\"), false);",
      "skip_to_text_between_tags(\"b\" + is_today(\"x\"), false);",
      "skip_chars(\"a\" + is_today(\"x\"));",
      "skip_to_chars(\"b\" + is_today(\"x\"));",
  };
  for (const char* walk : walks) {
    SCOPED_TRACE(walk);
    nvk::SetTickCountOffsetForTests(0);
    ClockJump jump{u"is_today - "};
    const std::string script =
        "main {\n  open_url(\"http://\" + CityCode + \"/repeat/200000/a\", \"t\");\n"
        "  add_day;\n  " +
        std::string(walk) + "\n}\n";
    EXPECT_EQ(Run(script, 600000, JumpOnTrace, &jump),
              "the run took longer than its time limit (600000 ms)");
    EXPECT_TRUE(jump.jumped);
  }
}

// A statement that costs no step ends at the time limit too: the clock passes it in an
// assignment, and the run stops before the statement after it.
TEST_F(TemplateWalks, StatementsWithoutStepsEndAtTheTimeLimit) {
  ClockJump jump{u"is_today - "};
  EXPECT_EQ(Run("main {\n  string a = \"\";\n  add_day;\n  a = is_today(\"x\");\n  a = \"y\";\n}\n",
                600000, JumpOnTrace, &jump),
            "the run took longer than its time limit (600000 ms)");
}

// A template file larger than a template may be is refused before it is read, in words that
// name the file and its size; one of exactly that size runs.
TEST(TemplateFileLimit, AFileLargerThanTheLimitIsRefusedWithItsNameAndSize) {
  const std::string head = "main {\n  add_day;\n}\n";
  for (size_t size :
       {static_cast<size_t>(TEMPLATE_FILE_LIMIT), static_cast<size_t>(TEMPLATE_FILE_LIMIT) + 1}) {
    SCOPED_TRACE(size);
    // Comment lines after main's end fill the file up to the size.
    std::string script = head;
    while (script.size() < size) {
      script += std::string(std::min<size_t>(size - script.size(), 500), '/');
      if (script.size() < size) script += '\n';
    }
    ASSERT_EQ(script.size(), size);
    const std::u16string path = WriteScript(script, u"large.cwf");
    CTemplateEngine engine(Deadline::In(600000));
    RunCapture capture;
    CWinInetPageFetcher fetcher(10000);
    const bool ran = engine.Run(path.c_str(), u"", 1, nullptr, &capture, CaptureAddDay,
                                CaptureError, CaptureTrace, nullptr, &fetcher);
    if (size <= TEMPLATE_FILE_LIMIT) {
      EXPECT_TRUE(ran);
      continue;
    }
    EXPECT_FALSE(ran);
    EXPECT_TRUE(capture.days.empty());
    ASSERT_EQ(capture.errors.size(), 1u);
    EXPECT_EQ(capture.errors[0].first, TEMPLATE_ERR_RUN_FAILED);
    EXPECT_EQ(nvtext::ToUtf8(engine.GetFailure().text),
              "the template file \"" + nvtext::ToUtf8(path) +
                  "\" is too large (1048577 bytes, at most 1048576)");
  }
}

// What the parse of a script holds is bounded by its file: a file of add_day statements once
// held some seventy times its size (a table of every variable for each add_day), and a file of
// the shortest statements over a hundred times. The one holds a few times its size now; the
// other fails as a script that exhausted memory once its nodes reach their bound.
TEST(TemplateFileLimit, AParseHoldsWhatItsFileAllows) {
  // The memory held is read from the process's address space, which AddressSanitizer's shadow
  // and redzones make larger than the parse itself.
  if (nvtest::kAddressSanitizer)
    GTEST_SKIP() << "AddressSanitizer holds memory of its own around every allocation";
  struct Case {
    const char* head;
    const char* statement;
    int code;
    double most;  // bytes held, in files of the largest size
  } cases[] = {
      {"", "add_day;\n", TEMPLATE_ERR_NONE, 8},
      {"string a = \"\";\n", "a=a;\n", TEMPLATE_ERR_EXPRESSION,
       1.25 * TEMPLATE_MEMORY_BOUND / TEMPLATE_FILE_LIMIT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    std::string script = std::string("main {\n") + c.head;
    while (script.size() + 64 < TEMPLATE_FILE_LIMIT) script += c.statement;
    script += "}\n";
    const std::u16string path = WriteScript(script, u"many.cwf");
    script = std::string();
    MEMORYSTATUS before = {};
    GlobalMemoryStatus(&before);
    CTemplateEngine engine(Deadline::In(600000));
    engine.SetTemplatePath(path.c_str());
    ASSERT_TRUE(engine.LoadFile());
    EXPECT_EQ(engine.ParseProgram(), c.code);
    MEMORYSTATUS after = {};
    GlobalMemoryStatus(&after);
    const double held = (double)before.dwAvailVirtual - (double)after.dwAvailVirtual;
    EXPECT_LT(held, c.most * TEMPLATE_FILE_LIMIT) << held / TEMPLATE_FILE_LIMIT << " files";
  }
}
