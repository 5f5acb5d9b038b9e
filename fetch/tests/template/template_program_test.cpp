// A parsed script kept for the program's life and shared by runs on several threads, and the
// pointer positions a run reuses while its page and area stay the same: each run must still see
// its own values, its own page and the script file as it is now.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "fetch/template/TemplateProgramCache.h"
#include "platform/files/files.h"
#include "platform/text/wtext.h"
#include "template_run_test.h"

using namespace tmpltest;

namespace {

class TemplateKept : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.Running()) << "python3 http.server did not start"; }

  // Runs a script with or without trace lines (pointer positions are reused only without).
  RunCapture Run(const std::u16string& path, const std::u16string& code, bool traced,
                 bool* result = nullptr) {
    RunCapture capture;
    CWinInetPageFetcher fetcher(10000);
    CTemplateEngine engine(Deadline::In(600000));
    bool ok = engine.Run(path.c_str(), code.c_str(), 1, nullptr, &capture, CaptureAddDay,
                         CaptureError, traced ? CaptureTrace : nullptr, nullptr, &fetcher);
    if (result) *result = ok;
    return capture;
  }

  HttpFixtureServer server;
};

// The pages (fixtures): small.html has "<b>21</b>" at its start; cursor.html has "<b>Hello</b>"
// and then "<ol><li>one</li><li>two</li></ol>".
TEST_F(TemplateKept, PointersFollowThePageTheAreaAndTheStart) {
  struct Case {
    const char* what;
    const char* body;
    const char* tmprUnits;
    const char* alertText0;
    const char* userText3;
  } cases[] = {
      {"a new page, then the first page again",
       "open_url(\"http://\" + CityCode + \"/small.html\", \"\");\n"
       "select_area(bold, upTo); begin_var; skip_to_chars(\"<\"); tmprUnits = end_var;\n"
       "open_url(\"http://\" + CityCode + \"/cursor.html\", \"\");\n"
       "select_area(bold, upTo); begin_var; skip_to_chars(\"<\"); alertText0 = end_var;\n"
       "open_url(\"http://\" + CityCode + \"/small.html\", \"\");\n"
       "select_area(bold, upTo); begin_var; skip_to_chars(\"<\"); userText3 = end_var;\n",
       "21", "Hello", "21"},
      {"another area of the same page, another start",
       "open_url(\"http://\" + CityCode + \"/cursor.html\", \"\");\n"
       // The whole page: the first item.
       "at = item; begin_var; skip_to_chars(\"<\"); tmprUnits = end_var;\n"
       // The same pointers again from the same places: "one</li>".
       "select_area(item, itemEnd);\n"
       // From behind the first item to the end: going to the area's start finds the second.
       "select_area(itemEnd, pageEnd);\n"
       "at = item; begin_var; skip_to_chars(\"<\"); alertText0 = end_var;\n"
       // The first item's end again, from the page's start this time.
       "select_area(item, itemEnd); go_start; begin_var; at = itemEnd; userText3 = end_var;\n",
       "one", "two", "one</li>"},
      {"the same pointer again from further on",
       "open_url(\"http://\" + CityCode + \"/cursor.html\", \"\");\n"
       "at = nextItem; begin_var; skip_to_chars(\"<\"); tmprUnits = end_var;\n"
       "at = nextItem; begin_var; skip_to_chars(\"<\"); alertText0 = end_var;\n",
       "one", "two", ""},
  };
  for (const Case& c : cases) {
    std::u16string path =
        WriteScript(std::string("main {\n"
                                "  pointer bold { go_start; skip_to_text(\"<b>\", true); };\n"
                                "  pointer upTo { skip_to_chars(\"<\"); };\n"
                                "  pointer item { go_start; skip_to_text(\"<li>\", true); };\n"
                                "  pointer itemEnd { skip_to_text(\"</li>\", true); };\n"
                                "  pointer nextItem { skip_to_text(\"<li>\", true); };\n"
                                "  pointer pageEnd { skip_to_text(\"no such text\", true); };\n"
                                "  string at = \"\";\n"
                                "  string tmprUnits = \"\";\n"
                                "  string alertText0 = \"\";\n"
                                "  string userText3 = \"\";\n") +
                    c.body + "  add_day;\n}\n");
    for (bool traced : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (traced ? ", traced" : ""));
      bool ok = false;
      RunCapture capture = Run(path, server.Host(), traced, &ok);
      EXPECT_TRUE(ok);
      ASSERT_EQ(capture.days.size(), 1u);
      EXPECT_EQ(nvtext::ToUtf8(capture.days[0].tmprUnits), c.tmprUnits);
      EXPECT_EQ(nvtext::ToUtf8(capture.days[0].alertText0), c.alertText0);
      EXPECT_EQ(nvtext::ToUtf8(capture.days[0].userText3), c.userText3);
    }
  }
}

// One script, kept once parsed, run by two threads at once on different pages: the variables
// and positions of one run never show in the other.
TEST_F(TemplateKept, RunsOnTwoThreadsKeepTheirOwnValues) {
  // The page is fetched a second time between taking the value and handing it over, so that
  // the other thread runs the same statements meanwhile.
  std::u16string path = WriteScript(
      "main {\n"
      "  pointer bold { go_start; skip_to_text(\"<b>\", true); };\n"
      "  string at = \"\";\n"
      "  string tmprUnits = \"\";\n"
      "  open_url(\"http://\" + CityCode, \"\");\n"
      "  at = bold;\n"
      "  begin_var; skip_to_chars(\"<\"); tmprUnits = end_var;\n"
      "  open_url(\"http://\" + CityCode, \"\");\n"
      "  add_day;\n"
      "}\n",
      u"shared.cwf");
  const int kRuns = 15;
  struct Worker {
    std::u16string page;
    std::vector<std::u16string> values;
    int failed = 0;
  } workers[] = {{u"/small.html", {}, 0}, {u"/cursor.html", {}, 0}};
  std::vector<std::thread> threads;
  for (Worker& w : workers) {
    threads.emplace_back([&, worker = &w] {
      for (int i = 0; i < kRuns; ++i) {
        bool ok = false;
        RunCapture capture = Run(path, server.Host() + worker->page, i % 2 == 1, &ok);
        if (!ok || capture.days.size() != 1) {
          ++worker->failed;
          continue;
        }
        worker->values.push_back(capture.days[0].tmprUnits);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(workers[0].failed, 0);
  EXPECT_EQ(workers[1].failed, 0);
  EXPECT_EQ(workers[0].values, std::vector<std::u16string>(kRuns, u"21"));
  EXPECT_EQ(workers[1].values, std::vector<std::u16string>(kRuns, u"Hello"));

  std::string bytes;
  ASSERT_TRUE(CTemplateProgramCache::ReadScript(path.c_str(), &bytes, TEMPLATE_FILE_LIMIT));
  EXPECT_NE(CTemplateProgramCache::Find(path, bytes), nullptr) << "the script was not kept";
}

// The file as it is now counts: rewritten at once with the same length, broken, or gone.
TEST_F(TemplateKept, AChangedScriptIsParsedAgain) {
  auto script = [](const char* units) {
    return std::string("main {\n  string tmprUnits = \"") + units +
           "\";\n  if (CityCode ~ \"b\") tmprUnits = \"K\";\n  add_day;\n}\n";
  };
  std::u16string path = WriteScript(script("C"), u"changing.cwf");
  struct Step {
    const char* what;
    std::string text;  // empty: the file is deleted
    const char* code;
    bool result;
    const char* units;
    int error;
  } steps[] = {
      {"first run", script("C"), "a", true, "C", 0},
      {"kept, another code", script("C"), "b", true, "K", 0},
      {"kept, the first code again", script("C"), "a", true, "C", 0},
      {"rewritten at the same length", script("F"), "a", true, "F", 0},
      {"broken", "main { add_day; ", "a", false, nullptr, TEMPLATE_ERR_STATEMENT},
      {"mended", script("R"), "a", true, "R", 0},
      {"deleted", "", "a", false, nullptr, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.text.empty()) {
      ASSERT_TRUE(DeleteFileW(path.c_str()));
    } else {
      ASSERT_TRUE(WriteDeviceFile(path, s.text));
    }
    bool ok = false;
    RunCapture capture = Run(path, nvtext::FromUtf8(s.code), true, &ok);
    EXPECT_EQ(ok, s.result);
    if (s.units) {
      ASSERT_EQ(capture.days.size(), 1u);
      EXPECT_EQ(nvtext::ToUtf8(capture.days[0].tmprUnits), s.units);
    } else {
      EXPECT_TRUE(capture.days.empty());
    }
    if (s.error) {
      ASSERT_EQ(capture.errors.size(), 1u);
      EXPECT_EQ(capture.errors[0].first, s.error);
    }
    if (s.text.empty()) {
      ASSERT_FALSE(capture.traces.empty());
      EXPECT_EQ(capture.traces.back().rfind(u"Load file: ", 0), 0u);
    }
  }
}

// A stop raised before the run ends a kept script where the parse would have ended it: no
// statement runs, not even the globals' initializers.
TEST_F(TemplateKept, AStopBeforeTheRunEndsAKeptScriptAsAParsedOne) {
  std::u16string path =
      WriteScript("main {\n  string units = \"C\";\n  add_day;\n}\n", u"stopped.cwf");
  auto runStopped = [&] {
    CStopFlag abort;
    abort.Set();
    RunCapture capture;
    CWinInetPageFetcher fetcher(10000);
    CTemplateEngine engine(Deadline::In(600000));
    EXPECT_FALSE(engine.Run(path.c_str(), u"X", 1, nullptr, &capture, CaptureAddDay, CaptureError,
                            CaptureTrace, &abort, &fetcher));
    return capture;
  };
  for (const char* what : {"parsed", "kept"}) {
    SCOPED_TRACE(what);
    RunCapture stopped = runStopped();
    EXPECT_TRUE(stopped.traces.empty());
    EXPECT_TRUE(stopped.days.empty());
    EXPECT_EQ(stopped.errors, (std::vector<std::pair<int, int>>{{TEMPLATE_ERR_NO_DATA, 0}}));
    bool ok = false;
    Run(path, u"X", false, &ok);  // the script is kept from here on
    EXPECT_TRUE(ok);
  }
}

// A map of literals alone answers from a table made once; it must answer as walking its entries
// does: the first entry of a key, case counting, the empty text for a key it lacks; a map with an
// entry of another kind is still walked.
TEST_F(TemplateKept, MapsOfLiteralsAnswerAsTheirEntriesDo) {
  std::u16string path = WriteScript(
      "main {\n"
      "  string v = \"var\";\n"
      "  map m { key_value(\"a\", \"first\"); key_value(\"A\", \"upper\");\n"
      "          key_value(\"a\", \"second\"); key_value(\"e\\\"q\", \"escaped\"); };\n"
      "  map mixed { key_value(\"a\", v); key_value(\"b\", \"lit\"); };\n"
      "  string r1 = m[\"a\"];\n"
      "  string r2 = m[\"A\"];\n"
      "  string r3 = m[\"b\"];\n"
      "  string r4 = m[\"e\\\"q\"];\n"
      "  string r5 = mixed[\"a\"] + mixed[\"b\"] + mixed[\"c\"];\n"
      "  add_day;\n"
      "}\n");
  for (int pass = 0; pass < 2; ++pass) {  // parsed, then kept
    SCOPED_TRACE(pass);
    bool ok = false;
    RunCapture capture = Run(path, u"X", true, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(LastValue(capture, u"r1"), u"first");
    EXPECT_EQ(LastValue(capture, u"r2"), u"upper");
    EXPECT_EQ(LastValue(capture, u"r3"), u"");
    EXPECT_EQ(LastValue(capture, u"r4"), u"escaped");
    EXPECT_EQ(LastValue(capture, u"r5"), u"varlit");
  }
}

}  // namespace
