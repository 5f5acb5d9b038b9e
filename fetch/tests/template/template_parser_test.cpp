// The template loader and parser: error codes with their lines, the trees of scripts that parse,
// and the two file encodings.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "core/signalling/StopFlag.h"
#include "fetch/template/TemplateEngine.h"
#include "platform/kernel/kernel.h"
#include "template_run_test.h"
#include "template_test_util.h"

using tmpltest::ParseText;

namespace {

struct ParseCase {
  const char* what;
  const char* script;
  int code;
  int line;
};

const ParseCase kCases[] = {
    // Scripts that parse.
    {"minimal", "main { add_day; }", 0, 1},
    {"keywords ignore case", "MAIN { ADD_DAY; Skip_Tags; }", 0, 1},
    {"comments", "// heading\nmain { // after code\n add_day; // more\n}\n", 0, 4},
    {"if with one statement", "main { string a = \"x\"; if (a) add_day; }", 0, 1},
    {"if with a block", "main { string a; if (a) { add_day; go_start; } }", 0, 1},
    {"while", "main { string a = \"x\"; while (a ~ \"y\") a = \"z\"; }", 0, 1},
    {"statements end at any terminator", "main { add_day) go_start, begin_var] }", 0, 1},
    {"declarations and lookups",
     "main {\n pointer p { skip_to_text(\"a\", TRUE); };\n map m { key_value(\"a\", \"b\"); };\n"
     " string s = m[\"a\"] + p;\n select_area(p, p);\n}\n",
     0, 6},
    {"literal on two lines", "main { string a = \"x\n\"; add_day; }", 0, 2},
    {"escaped quote", "main { string a = \"say \\\"hi\\\"\"; }", 0, 1},
    {"redeclaration", "main { string a; string a; a = \"x\"; }", 0, 1},
    {"nothing read after main's brace", "main { add_day; } trailing words ( ]", 0, 1},

    // 2 "; Expected"
    {"declaration without ;", "main {\n string a )\n}", 2, 2},
    {"debug_log without ;", "main { debug_log add_day; }", 2, 1},
    {"assignment in parentheses", "main { string a;\n a = (\"x\");\n}", 2, 2},
    {"pointer without ;", "main { pointer p { go_start; }\n add_day; }", 2, 2},
    {"map without ;", "main { map m { }\n }", 2, 2},
    // 3 "{ Expected"
    {"main without brace", "main add_day;", 3, 1},
    {"pointer without brace", "main { pointer p go_start; }; }", 3, 1},
    {"map without brace", "main { map m key_value(\"a\",\"b\"); }", 3, 1},
    // 5 "( Expected"
    {"skip_chars without (", "main { skip_chars \"a\"; }", 5, 1},
    {"if without (", "main { string a; if a add_day; }", 5, 1},
    {"function without (", "main { string a = get_day \"x\"; }", 5, 1},
    {"open_url without (", "main { open_url \"a\", \"b\"; }", 5, 1},
    // 6 ") Expected"
    {"skip_chars without )", "main { skip_chars(\"a\", \"b\"); }", 6, 1},
    {"if condition without )", "main { string a;\n if (a; add_day; }", 6, 2},
    {"two arguments without )", "main { open_url(\"a\", \"b\"; }", 6, 1},
    {"search without )", "main { skip_to_text(\"a\", true; }", 6, 1},
    // 7 "[ Expected"
    {"map without [", "main { map m { }; string x = m \"a\"; }", 7, 1},
    // 8 "] Expected"
    {"map key without ]", "main { map m { };\n string x = m[\"a\"; }", 8, 2},
    // 9 "Boolean Constant Expected"
    {"case word other than true or false", "main { skip_to_text(\"a\", maybe); }", 9, 1},
    {"case word missing", "main { skip_to_text_between_tags(\"a\", ); }", 9, 1},
    // 11 "Identifier Expected"
    {"underscore in a name", "main { string my_var; }", 11, 1},
    {"name starting with a digit", "main { map 1m { }; }", 11, 1},
    {"pointer name with underscore", "main { pointer p_q { }; }", 11, 1},
    // 13 ", Expected"
    {"search with one argument", "main { skip_to_text(\"a\"); }", 13, 1},
    {"open_url with one argument", "main { open_url(\"a\"); }", 13, 1},
    {"get_dayofmonth with one argument", "main { string d = get_dayofmonth(\"Monday\"); }", 13, 1},
    // 14 "Err In Expression"
    {"not main", "begin { add_day; }", 14, 1},
    {"not main after comment lines", "// one\n// two\nstart", 14, 3},
    {"empty file", "", 14, 0},
    {"pointer in a pointer", "main { pointer p {\n pointer q { }; }; }", 14, 2},
    {"pointer below main", "main { string a; if (a) { pointer p { }; } }", 14, 1},
    {"missing terminator", "main { add_day add_day; }", 14, 1},
    {"missing =", "main { string a; a \"x\"; }", 14, 1},
    {"undeclared term", "main { string a = b; }", 14, 1},
    {"single slash between terms", "main { string a = \"x\" / \"y\"; }", 14, 1},
    {"expression without terminator", "main { string a = \"x\"\n}", 14, 2},
    {"literal never closed", "main { string a = \"x\n", 14, 1},
    {"end inside expression", "main { string a = ", 14, 1},
    {"own name in initializer", "main { string a = a; }", 14, 1},
    {"pointer referring to itself", "main { pointer p { string x = p; }; }", 14, 1},
    // 15 "Invalid Statement"
    {"main never closed", "main {\n add_day;\n go_start;\n", 15, 3},
    {"else", "main { string a;\n if (a) add_day;\n else add_day; }", 15, 3},
    {"undeclared assignment", "main { x = \"1\"; }", 15, 1},
    {"misspelt keyword", "main { skip_tag; }", 15, 1},
    {"double parentheses in if", "main { string a;\n if ((a))\n add_day; }", 15, 2},
    {"extra parentheses around an argument", "main { skip_chars((\"a\")); }", 15, 1},
    {"empty statement", "main { add_day;; }", 15, 1},
    {"block followed by ;", "main { string a; if (a) { add_day; }; }", 15, 1},
};

// Adds nothing of its own: TEST_P needs a fixture class that fixes the parameter type, so that
// GetParam() returns a ParseCase.
class TemplateParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(TemplateParseTable, CodeAndLine) {
  const ParseCase& c = GetParam();
  tmpltest::ParseResult r = ParseText(c.script);
  // Code and line say something about the parser only once the script file was loaded, so a failed
  // load ends this case here.
  ASSERT_TRUE(r.loaded) << c.what;
  EXPECT_EQ(r.code, c.code) << c.what << "\n" << c.script;
  EXPECT_EQ(r.line, c.line) << c.what << "\n" << c.script;
}

// Builds the name gtest shows for a case, for which it accepts only letters, digits and
// underscores, without duplicates. The index keeps names apart that the replacement makes equal:
// "map without ;" and "map without [" both turn into map_without__. The case at index 4 becomes
// 4_if_with_a_block.
std::string CaseName(const ::testing::TestParamInfo<ParseCase>& info) {
  std::string name = std::to_string(info.index) + "_";
  for (const char* p = info.param.what; *p; ++p) {
    // The cast matters because isalnum is undefined for negative values, which a plain char
    // outside ASCII can have.
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  }
  return name;
}

// Since CaseName begins with the index, a row inserted in the middle of kCases renames the tests
// of the rows behind it. Test filters that spell out a full name must follow.
INSTANTIATE_TEST_SUITE_P(Scripts, TemplateParseTable, ::testing::ValuesIn(kCases), CaseName);

TEST(TemplateParser, TreesOfScripts) {
  struct TreeCase {
    const char* script;
    // Pointers, maps and globals are listed first, in P[], M[] and G[], and then main's block,
    // node 43. A node is its kind number, its text in parentheses and its children in braces. In
    // 10{5(a) 29{10{5(b)}}} the expression 10 holds the variable a and the operator 29, whose
    // child is the expression of the rest. Renumbering the node kinds therefore changes these
    // strings.
    const char* tree;
  } cases[] = {
      // One precedence, grouping to the right: a + b ~ c is a + (b ~ c).
      {"main { string a; string b; string c = a + b ~ a; }",
       "P[] M[] G[3(a) 3(b) 3(c){10{5(a) 29{10{5(b) 32{10{5(a)}}}}}}] 43"},
      {"main { { string a; string b; a = a + b ~ \"x\"; } }",
       "P[] M[] G[] 43{3(a) 3(b) 34(a){10{5(a) 29{10{5(b) 32{10{4(x)}}}}}}}"},
      // "!" takes the whole rest; "(" is dropped.
      {"main { string a; if (!(a $ \"y\") add_day; }",
       "P[] M[] G[3(a)] 43{39{33(!){10{5(a) 31{10{4(y)}}}} 43{15}}}"},
      // Globals directly in main, locals in nested blocks and bodies.
      {"main { string g = \"1\"; pointer p { string l; go_start; }; while (g) { string w; } }",
       "P[1(p){3(l) 11}] M[] G[3(g){10{4(1)}}] 43{40{10{5(g)} 43{3(w)}}}"},
      {"main { map m { key_value(\"k\", \"v\"); }; skip_to_text(m[CityCode], true); }",
       "P[] M[2(m){7{10{4(k)} 10{4(v)}}}] G[] "
       "43{27(skip_to_text,true){10{8(m){10{36(CityCode)}}}}}"},
      {"main { string d = get_dayofmonth(\"Monday\", \"\"); skip_chars(\"0-9\\-\"); }",
       "P[] M[] G[3(d){10{25{10{4(Monday)} 10{4()}}}}] 43{18(skip_chars){10{4(0-9\\-)}}}"},
  };
  for (const TreeCase& c : cases) {
    tmpltest::ParseResult r = ParseText(c.script);
    // Checked before the tree, since a script that failed to parse has no finished tree to
    // compare; the message names the script.
    ASSERT_EQ(r.code, 0) << c.script;
    std::string tree = r.tree;
    EXPECT_EQ(tree, c.tree) << c.script;
  }
}

// In the script the first literal reads a\\"b\" between its quotes. A quote behind a backslash
// does not close it, even when another backslash stands before that one, and the backslashes stay
// in the stored text. The second literal goes on to a new line: its CR and LF are kept, but the
// two blanks before the closing quote are not.
TEST(TemplateParser, LiteralKeepsBackslashesAndLineEnds) {
  tmpltest::ParseResult r =
      ParseText("main { string a = \"a\\\\\"b\\\"\"; string c = \"x\r\n  \"; }");
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.tree, "P[] M[] G[3(a){10{4(a\\\\\"b\\\")}} 3(c){10{4(x\r\n)}}] 43");
}

TEST(TemplateParser, Utf16AndAnsiFilesGiveTheSameTree) {
  std::u16string script =
      u"main {\r\n  string caf\u00E9 = \"\u20AC 5 \u00E9t\u00E9\";\r\n  add_day;\r\n}\r\n";
  // The expected tree is the same for both files because the text is compared after decoding,
  // written out as UTF-8.
  tmpltest::ParseResult wide = tmpltest::ParseFile(tmpltest::WriteScriptUtf16(script));
  // The same script in Windows-1252: E9 is e with acute accent, 80 the euro sign.
  tmpltest::ParseResult ansi =
      ParseText("main {\r\n  string caf\xE9 = \"\x80 5 \xE9t\xE9\";\r\n  add_day;\r\n}\r\n");
  ASSERT_EQ(wide.code, 0);
  ASSERT_EQ(ansi.code, 0);
  EXPECT_EQ(wide.tree, ansi.tree);
  // Four lines end in CR LF, and the counter stands at 4 in both encodings: the pair counts once,
  // and the last line end opens no fifth line.
  EXPECT_EQ(wide.line, 4);
  EXPECT_EQ(ansi.line, 4);
  // Equal trees could still be wrong in the same way, so the decoded text is also held against
  // fixed UTF-8 bytes: C3 A9 for the accented e, E2 82 AC for the euro sign.
  EXPECT_NE(wide.tree.find("3(caf\xC3\xA9){10{4(\xE2\x82\xAC 5 \xC3\xA9t\xC3\xA9)}}"),
            std::string::npos)
      << wide.tree;
}

TEST(TemplateParser, LongLinesAreReadInPiecesAndCountedAsTheLineTheyAre) {
  // 1500 characters on line 2 are read in two pieces; an error in the second piece is told at
  // line 2, where the author finds it, and the lines after it keep their numbers. A piece that
  // ends exactly at the line's end leaves no extra line behind.
  struct Case {
    std::string script;
    int line;
  } cases[] = {
      {"main {\n" + std::string(1490, ' ') + "x = \"1\";\n}\n", 2},
      {"main {\n" + std::string(1490, ' ') + "string x = \"1\";\nx = \"2\";\ny;\n}\n", 4},
      {"main {\n" + std::string(2600, ' ') + "\n" + std::string(998, ' ') + "\ny;\n}\n", 4},
      {"main {\r\n" + std::string(997, ' ') + "\r\ny;\r\n}\r\n", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    tmpltest::ParseResult r = ParseText(c.script);
    EXPECT_EQ(r.code, 15);
    EXPECT_EQ(r.line, c.line);
  }

  // A literal cut by the line limit goes on only when its closing quote begins the next line.
  std::string literal(995, 'b');
  // The 12 characters up to the opening quote leave room for 987 of the 995 letters in the first
  // piece. The next piece begins with a letter instead of the closing quote, so the literal counts
  // as unclosed.
  EXPECT_EQ(ParseText("main {\nstring a = \"" + literal + "\"; }").code, 14);
  // Here 12 + 970 characters and the line end stay below the limit. The cut is the script's own
  // line end, the quote begins the next line, and the literal keeps that line end.
  tmpltest::ParseResult two =
      ParseText("main {\nstring a = \"" + std::string(970, 'c') + "\n\"; }");
  EXPECT_EQ(two.code, 0);
  EXPECT_NE(two.tree.find("4(" + std::string(970, 'c') + "\n)"), std::string::npos);
}

TEST(TemplateParser, MissingFileIsReportedAsTrace) {
  CTemplateEngine engine(Deadline::In(600000));
  std::vector<std::u16string> lines;
  engine.SetTemplatePath(u"\\templates\\missing.cwf");
  // The lambda captures nothing, so it converts to the plain callback pointer; the vector reaches
  // it through the context argument and has to outlive LoadFile.
  engine.SetTraceCallback(
      [](LPCWSTR text, void* context) {
        static_cast<std::vector<std::u16string>*>(context)->push_back(text);
      },
      &lines);
  EXPECT_FALSE(engine.LoadFile());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], u"Load file: \\templates\\missing.cwf could not be opened");
}

TEST(TemplateParser, NestingIsBounded) {
  // Deeper than any script needs: the parse fails cleanly instead of exhausting the stack.
  std::string deep = "main { string a = ";
  // Operators group to the right, so each "+" puts the rest of the expression one level deeper.
  // The 18 characters before the loop and the 6 of each round also keep the cuts at 999 characters
  // out of the literals; a cut inside one would give 14 for another reason.
  for (int i = 0; i < 5000; ++i) deep += "\"x\" + ";
  deep += "\"y\"; }";
  EXPECT_EQ(ParseText(deep).code, 14);

  std::string blocks = "main { ";
  for (int i = 0; i < 5000; ++i) blocks += "{ ";
  // No block is closed here, and main left open gives 15 in kCases. Expecting 14 shows that the
  // depth ended the parse and not the end of the file.
  EXPECT_EQ(ParseText(blocks).code, 14);

  std::string nots = "main { string a = ";
  // "!" takes the whole rest as its operand, so 5000 of them nest as deep as 5000 operators do.
  for (int i = 0; i < 5000; ++i) nots += "! ";
  nots += "\"y\"; }";
  EXPECT_EQ(ParseText(nots).code, 14);

  // A few hundred parentheses are dropped one after another, which needs no depth.
  std::string parens = "main { string a = " + std::string(300, '(') + "\"y\"; }";
  EXPECT_EQ(ParseText(parens).code, 0);
}

// A script of many names: every reference resolves by the scoping rules (the innermost
// enclosing list first, then the globals; the first declaration wins; case does not count).
TEST(TemplateNames, ManyNamesResolveByTheScopingRules) {
  const int count = 20000;
  std::string script = "main {\n";
  // Each variable holds its own number as text, so a reference resolved to the wrong declaration
  // shows in the value it yields.
  for (int i = 0; i < count; ++i) {
    script += " string v" + std::to_string(i) + " = \"" + std::to_string(i) + "\";\n";
  }
  for (int i = 0; i < 2000; ++i) {
    // The pointers redeclare v0 to v1999 in their own bodies. None of these may hide the global of
    // that name outside its pointer: v0 and v7 are read below and must still give "0" and "7".
    script +=
        " pointer p" + std::to_string(i) + " { string v" + std::to_string(i) + " = \"inner\"; };\n";
    script +=
        " map m" + std::to_string(i) + " { key_value(\"k\", \"m" + std::to_string(i) + "\"); };\n";
  }
  script +=
      " string dup = \"first\";\n string DUP = \"second\";\n"
      " string fromGlobal = V12345;\n string fromLast = v19999 + v0;\n string twice = dup;\n"
      " string fromMap = M1999[\"k\"];\n"
      " { string v7 = \"block\"; string fromBlock = v7;\n"
      "   if (v7) { string fromNested = V7 + v8; }\n }\n"
      " string afterBlock = v7;\n"
      " pointer q { string fromPointer = v7; };\n"
      " select_area(q, q);\n"
      " add_day;\n}\n";
  tmpltest::ParseResult parsed = ParseText(script);
  ASSERT_EQ(parsed.code, 0) << parsed.line;

  tmpltest::RunCapture capture;
  std::u16string path = tmpltest::WriteScript(script, u"many.cwf");
  // select_area fails without a page, after the declarations it is checked by.
  EXPECT_FALSE(tmpltest::RunTemplateFile(path, u"X", 1, capture));
  EXPECT_EQ(tmpltest::LastValue(capture, u"fromGlobal"), u"12345");
  // "+" joins text and does not add: "19999" and "0" give "199990".
  EXPECT_EQ(tmpltest::LastValue(capture, u"fromLast"), u"199990");
  EXPECT_EQ(tmpltest::LastValue(capture, u"twice"), u"first");
  EXPECT_EQ(tmpltest::LastValue(capture, u"fromMap"), u"m1999");
  EXPECT_EQ(tmpltest::LastValue(capture, u"fromBlock"), u"block");
  // V7 is found in the enclosing block, which hides the global, while v8 is declared in no
  // enclosing block and comes from the globals: "block" + "8".
  EXPECT_EQ(tmpltest::LastValue(capture, u"fromNested"), u"block8");
  EXPECT_EQ(tmpltest::LastValue(capture, u"afterBlock"), u"7");
  // The body of q declares no v7, so the global answers, not the "inner" that pointer p7 holds for
  // itself.
  EXPECT_EQ(tmpltest::LastValue(capture, u"fromPointer"), u"7");

  // A name declared nowhere still fails, however many names there are.
  EXPECT_EQ(ParseText(script.substr(0, script.size() - 2) + " string w = v20000;\n}\n").code, 14);
  // Cutting two characters removes the final brace and line end, so that the added line still
  // stands inside main. The pointers stop at p1999, and an unknown name that begins a statement
  // gives 15, not the 14 of one inside an expression.
  EXPECT_EQ(ParseText(script.substr(0, script.size() - 2) + " p2000 = \"x\";\n}\n").code, 15);
}

// A large script of many names (as large as a template may be), parsed with the run's abort
// flag.
std::u16string WriteLargeScript() {
  std::string script = "main {\n";
  for (int i = 0; i < 35000; ++i) {
    script += " string v" + std::to_string(i) + " = \"" + std::to_string(i) + "\";\n";
  }
  script += " add_day;\n}\n";
  // The tests that call this write the same text under the same name, so it does not matter which
  // of them ran last.
  return tmpltest::WriteScript(script, u"large.cwf");
}

TEST(TemplateParser, ARaisedAbortFlagEndsTheParse) {
  std::u16string path = WriteLargeScript();
  CStopFlag abort;
  abort.Set();
  {
    CTemplateEngine engine(Deadline::In(600000));
    engine.SetTemplatePath(path.c_str());
    engine.SetAbortFlag(&abort);
    // Loading succeeds although the flag is already raised; it is ParseProgram that answers to the
    // flag.
    ASSERT_TRUE(engine.LoadFile());
    EXPECT_EQ(engine.ParseProgram(), TEMPLATE_PARSE_ABORTED);
    // The script has 35003 lines, so a counter below 35000 shows that the parse stopped before it
    // reached the end.
    EXPECT_LT(engine.GetLineCounter(), 35000);
    engine.CloseFile();
  }
  // A run ends as one aborted before its first statement: no parse error, no data.
  tmpltest::RunCapture capture;
  EXPECT_FALSE(tmpltest::RunTemplateFile(path, u"X", 1, capture, nullptr, &abort));
  ASSERT_EQ(capture.errors.size(), 1u);
  EXPECT_EQ(capture.errors[0], std::make_pair(16, 0));
  EXPECT_TRUE(capture.days.empty());
  for (const std::u16string& line : capture.traces) EXPECT_NE(line, u"Parsing file");

  // Without the flag the same script parses and runs.
  abort.Clear();
  tmpltest::RunCapture whole;
  // The same flag object is passed again, now cleared, so that its state is the only difference
  // from the run above.
  EXPECT_TRUE(tmpltest::RunTemplateFile(path, u"X", 1, whole, nullptr, &abort));
  EXPECT_TRUE(whole.errors.empty());
  EXPECT_EQ(whole.days.size(), 1u);
}

// Shared by the test and its parsing thread. The path is set before the thread starts, the flag is
// the one member used from both sides while it runs, and code and lines are written by the thread
// and read after it has ended. It lives on the test's stack, so it must outlast the thread.
struct ParseOnThread {
  std::u16string path;
  CStopFlag abort;
  HANDLE lineRead = nullptr;
  int code = 0;
  int lines = 0;
};

DWORD ParseLarge(LPVOID parameter) {
  ParseOnThread* p = static_cast<ParseOnThread*>(parameter);
  CTemplateEngine engine(Deadline::In(600000));
  engine.SetTemplatePath(p->path.c_str());
  engine.SetAbortFlag(&p->abort);
  // A failed load leaves code at 0, which the test does not take for an aborted parse.
  if (!engine.LoadFile()) return 1;
  p->code = engine.ParseProgram();
  p->lines = engine.GetLineCounter();
  engine.CloseFile();
  return 0;
}

TEST(TemplateParser, AnAbortFromAnotherThreadEndsTheParse) {
  ParseOnThread p;
  p.path = WriteLargeScript();
  // Started suspended, so that the handle is checked before any parsing begins and ResumeThread
  // stands right before the flag is raised. The script has to be large: a short one could be
  // parsed to its end before Set is called, and the code would then be 0.
  HANDLE thread = CreateThread(nullptr, 0, ParseLarge, &p, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(thread, nullptr);
  // Raised while the parse runs (or before it begins): either way it ends early.
  ResumeThread(thread);
  p.abort.Set();
  // Waiting for the thread's end comes before reading code and lines, which have no lock of their
  // own.
  ASSERT_EQ(WaitForSingleObject(thread, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
  CloseHandle(thread);
  EXPECT_EQ(p.code, TEMPLATE_PARSE_ABORTED);
  EXPECT_LT(p.lines, 60000);
}

TEST(TemplateParser, ErrorTexts) {
  EXPECT_EQ(std::u16string(GetTemplateErrorText(2)), u"; Expected");
  EXPECT_EQ(std::u16string(GetTemplateErrorText(9)), u"Boolean Constant Expected");
  EXPECT_EQ(std::u16string(GetTemplateErrorText(15)), u"Invalid Statement");
  EXPECT_EQ(std::u16string(GetTemplateErrorText(17)), u"Run Failed");
  // Numbers outside the known errors, here 18 and 0, yield a null pointer and not an empty text,
  // so a caller must test the result before making a string of it.
  EXPECT_EQ(GetTemplateErrorText(18), nullptr);
  EXPECT_EQ(GetTemplateErrorText(0), nullptr);
}

}  // namespace
