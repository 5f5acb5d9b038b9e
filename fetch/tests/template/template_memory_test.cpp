// One memory bound for a template run: the nodes of its parse and the values of its variables
// count against it together, and a run that reaches it fails naming it. What a failure was is
// told in its own words: a parse error by its text and line, not as a run that found no data.
#include <gtest/gtest.h>

#include <string>

#include "fetch/template/TemplateEngine.h"
#include "fetch/template/TemplatePageFetcher.h"
#include "platform/text/wtext.h"
#include "template_run_test.h"

using namespace tmpltest;

namespace {

const char kBoundReason[] = "the template memory bound (32 MB) was reached";

struct Outcome {
  bool ran = false;
  std::vector<std::pair<int, int>> errors;
  std::string reason;
  size_t taken = 0;
  bool reached = false;
  bool stoppedTraced = false;
};

Outcome RunScript(const std::string& script) {
  const std::u16string path = WriteScript(script, u"memory.cwf");
  CTemplateEngine engine(Deadline::In(600000));
  RunCapture capture;
  CWinInetPageFetcher fetcher(10000);
  Outcome o;
  o.ran = engine.Run(path.c_str(), u"X", 1, nullptr, &capture, CaptureAddDay, CaptureError,
                     CaptureTrace, nullptr, &fetcher);
  o.errors = capture.errors;
  o.reason = nvtext::ToUtf8(engine.GetFailure().text);
  o.taken = engine.GetMemory().Taken();
  o.reached = engine.GetMemory().Reached();
  for (const std::u16string& line : capture.traces)
    if (nvtext::ToUtf8(line).rfind(std::string("stopped: ") + kBoundReason, 0) == 0)
      o.stoppedTraced = true;
  return o;
}

}  // namespace

// A script of thousands of variables, each holding a value of the longest kind: a template of
// 850 KB held 152 MB of them. The values now count against the bound the parse counted its nodes
// against: the run fails there, naming the bound, with no more counted than the bound.
TEST(TemplateMemory, ManyLongValuesEndTheRunAtTheBound) {
  // Declarations in main are set in their order before its statements run.
  const std::string head =
      "main {\n  string h = \"" + std::string(512, 'x') + "\";\n  string a = h + h;\n";
  std::string script = head;
  for (int i = 0; i < 20000; ++i) script += "  string v" + std::to_string(i) + " = a;\n";
  script += "  add_day;\n}\n";
  const Outcome o = RunScript(script);
  EXPECT_FALSE(o.ran);
  ASSERT_EQ(o.errors.size(), 1u);
  EXPECT_EQ(o.errors[0].first, TEMPLATE_ERR_RUN_FAILED);
  EXPECT_EQ(o.reason, kBoundReason);
  EXPECT_TRUE(o.reached);
  EXPECT_TRUE(o.stoppedTraced);
  EXPECT_LE(o.taken, static_cast<size_t>(TEMPLATE_MEMORY_BOUND));
  // It ended at the bound, not short of it: the values went on top of the parse's nodes.
  EXPECT_GT(o.taken, static_cast<size_t>(TEMPLATE_MEMORY_BOUND) / 2);

  // The same values a tenth as often fit, and the run hands its day over.
  std::string fewer = head;
  for (int i = 0; i < 2000; ++i) fewer += "  string v" + std::to_string(i) + " = a;\n";
  fewer += "  add_day;\n}\n";
  const Outcome fits = RunScript(fewer);
  EXPECT_TRUE(fits.ran) << fits.reason;
  EXPECT_FALSE(fits.reached);
  // Each variable's value of 1024 characters is counted as the heap holds it.
  EXPECT_GT(fits.taken, 2000u * 2048u);
}

// A file of the shortest statements builds nodes of hundreds of bytes for every four bytes: the
// parse ends at the bound, as a script that exhausted memory (14), in words that name the bound.
TEST(TemplateMemory, AParseOfTheShortestStatementsEndsAtTheBound) {
  std::string script = "main {\n  string b = \"\";\n";
  while (script.size() + 64 < TEMPLATE_FILE_LIMIT) script += "b=b;";
  script += "\n}\n";
  const Outcome o = RunScript(script);
  EXPECT_FALSE(o.ran);
  ASSERT_EQ(o.errors.size(), 1u);
  EXPECT_EQ(o.errors[0].first, TEMPLATE_ERR_EXPRESSION);
  // The long line is read in pieces of 999 characters, all of them its own line 3.
  EXPECT_EQ(o.reason, std::string(kBoundReason) + " at line " + std::to_string(o.errors[0].second));
  EXPECT_EQ(o.errors[0].second, 3);
  EXPECT_TRUE(o.reached);
  EXPECT_TRUE(o.stoppedTraced);
  EXPECT_LE(o.taken, static_cast<size_t>(TEMPLATE_MEMORY_BOUND));
}

// Every parse error was told as "no data found in the answer": the failure now carries the
// error's own text and line, and each error number has a text.
TEST(TemplateMemory, AParseErrorIsTheRunsFailureInItsOwnWords) {
  struct Case {
    const char* script;
    int code;
    const char* reason;
  } cases[] = {
      {"main {\n  nonsense;\n}\n", 15, "Invalid Statement at line 2"},
      {"main {\n  debug_log\n}\n", 2, "; Expected at line 3"},
      {"main {\n  string a = \"x\"\n}\n", 14, "Err In Expression at line 3"},
      {"begin {\n}\n", 14, "Err In Expression at line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const Outcome o = RunScript(c.script);
    EXPECT_FALSE(o.ran);
    ASSERT_EQ(o.errors.size(), 1u);
    EXPECT_EQ(o.errors[0].first, c.code);
    EXPECT_EQ(o.reason, c.reason);
    EXPECT_FALSE(o.reached);
  }
  for (int code = TEMPLATE_ERR_NO_VOCABULARY; code <= TEMPLATE_ERR_RUN_FAILED; ++code)
    EXPECT_NE(GetTemplateErrorText(code), nullptr) << code;
}
