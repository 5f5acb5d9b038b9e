// CTemplateEngine: one run of one template script. A script is a small program written and
// shared by users (a ".cwf" file in the "templates" folder) that fetches a web page, moves a
// cursor through it, cuts values out into string variables and hands each finished day over
// with add_day.
//
// The engine is created on the caller's stack, Run is called once, and the engine is destroyed
// afterwards; everything the run builds (value stack, variables, downloaded page) is freed with
// it. The syntax tree is parsed once per script file and program (CTemplateProgramCache) and
// shared by every run of it, runs on other threads included; a run never writes to it. Run
// reports to its caller through three callbacks and an opaque context: each add_day record, a
// parse error (code and line), and the trace lines that the settings program's template test
// shows.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/signalling/StopFlag.h"
#include "core/text/ShortString.h"
#include "core/time/ElapsedTicks.h"
#include "fetch/template/AddDayRecord.h"
#include "fetch/template/StringTokenizer.h"
#include "fetch/template/TemplateLocation.h"
#include "fetch/template/TemplateMemory.h"
#include "fetch/template/TemplateNode.h"
#include "fetch/template/TemplateProgram.h"
#include "platform/base/types.h"
#include "platform/kernel/deadline.h"

class ITemplateLocation;
class ITemplatePageFetcher;

typedef void (*TemplateAddDayCallback)(const CAddDayRecord* record, void* context);
typedef void (*TemplateErrorCallback)(int code, int line, void* context);
typedef void (*TemplateTraceCallback)(LPCWSTR text, void* context);

// Parse error codes (their texts: GetTemplateErrorText).
enum {
  TEMPLATE_ERR_NONE = 0,
  TEMPLATE_ERR_NO_VOCABULARY = 1,
  TEMPLATE_ERR_SEMICOLON = 2,
  TEMPLATE_ERR_OPEN_BRACE = 3,
  TEMPLATE_ERR_CLOSE_BRACE = 4,
  TEMPLATE_ERR_OPEN_PAREN = 5,
  TEMPLATE_ERR_CLOSE_PAREN = 6,
  TEMPLATE_ERR_OPEN_BRACKET = 7,
  TEMPLATE_ERR_CLOSE_BRACKET = 8,
  TEMPLATE_ERR_BOOLEAN = 9,
  TEMPLATE_ERR_STRING = 10,
  TEMPLATE_ERR_IDENTIFIER = 11,
  TEMPLATE_ERR_UNDECLARED = 12,
  TEMPLATE_ERR_COMMA = 13,
  TEMPLATE_ERR_EXPRESSION = 14,
  TEMPLATE_ERR_STATEMENT = 15,
  TEMPLATE_ERR_NO_DATA = 16,  // raised by Run: no add_day ran
  // Raised by Run: the run failed whatever it delivered (the script's fail statement, a loop
  // past what its page allows); GetFailure tells why.
  TEMPLATE_ERR_RUN_FAILED = 17,
  // ParseProgram only: the run's abort flag ended the parse. Not a fault of the script, so it is
  // never reported as one; Run ends as a run aborted before its first statement.
  TEMPLATE_PARSE_ABORTED = -1,
};

// The text of each error code, 1 to 17 ("; Expected", ... "Run Failed"); null for any other.
LPCWSTR GetTemplateErrorText(int code);

// Characters of the line buffer (a longer line is read as several lines).
#define TEMPLATE_LINE_SIZE 1000
// The largest template file (bytes) that is read: a script is a page or two of statements, and
// what its parse holds grows with the file.
#define TEMPLATE_FILE_LIMIT (1024 * 1024)
// What the nodes of a parse and the values of a run may hold together: TEMPLATE_MEMORY_BOUND
// (CTemplateMemory). A file of the shortest statements (a = b;) would build over a hundred times
// its bytes: a parse that reaches the bound fails as one that exhausted memory
// (TEMPLATE_ERR_EXPRESSION), a run as failed (TEMPLATE_ERR_RUN_FAILED), each naming the bound.

// How deeply statements and expressions may nest in a script, and how deeply a run may nest
// pointer runs, map lookups and expressions: bounds that keep a script from exhausting the
// stack of a download thread.
#define TEMPLATE_MAX_PARSE_DEPTH 200
#define TEMPLATE_MAX_RUN_DEPTH 500
// The stack a nesting level must leave free below it, for what runs at the deepest level
// without nesting further: formatting a trace line, fetching a page on the thread itself (a
// TLS handshake included), in any build. A level that would leave less is refused like one
// beyond the depth bounds, so a thread with a small stack, or a build whose frames are large,
// refuses a script before it exhausts the stack.
#define TEMPLATE_STACK_RESERVE (128 * 1024)

// What a run may do, all counted against one budget of steps: so that no script, whatever it
// fans out into (maps whose entries look up the map before twice, pointers that run the pointer
// before twice, loops inside loops, a page fetched again at every pass), keeps the updater busy
// without end. The budget grows with the longest page the run has taken, as the work of walking
// a page does: TEMPLATE_STEPS_PER_PASS steps for each of its characters and TEMPLATE_LOOP_SLACK
// more. A pass of a while costs TEMPLATE_STEPS_PER_PASS, so loops alone may make one pass per
// character of that page and TEMPLATE_LOOP_SLACK more; a map lookup (and each entry it walks), a
// pointer run and a built-in function cost one step each; a download costs
// TEMPLATE_DOWNLOAD_STEPS and one step per character it brought; a statement that walks the page
// (a search, a skip) one step per character it passes. One budget for the whole run, not one per
// loop or map, so that nesting cannot multiply it into minutes of work.
#define TEMPLATE_LOOP_SLACK 10000
#define TEMPLATE_STEPS_PER_PASS 64
#define TEMPLATE_DOWNLOAD_STEPS 3200
// A walk of the page takes its steps, and so asks the clock and the stop, every this many
// characters: often enough that one statement over the longest page cannot outlast the time
// limit, seldom enough that asking costs nothing to speak of.
#define TEMPLATE_WALK_CHECK 16384

// A run also ends, as failed, once it has taken this long (ms) whatever its budget: twice the
// download time-out (DownloadTimeout_ms), the time the updater's pool gives one location. Every
// engine takes it from the download options, so that a run of the settings program's template
// test ends when a download run of the same script would.
[[nodiscard]] DWORD TemplateRunTimeLimit();

// The kinds of step a run's budget counts; the one that used most of it is named when it ends.
enum class TemplateStep {
  kLoopPass,
  kMapLookup,
  kPointerRun,
  kFunctionCall,
  kDownload,
  kPageWalk,
  kCount
};

// Why a run's downloads or the run itself failed, for the log and the status report.
struct CTemplateFailure {
  // The run failed whatever it delivered (fail statement, endless loop, cut answer).
  bool runFailed = false;
  // The last page asked for could not be taken; status is then its status (0: no answer).
  bool pageFailed = false;
  DWORD status = 0;
  // The service's words about it, or what the run found wrong; may be empty.
  std::u16string text;
  // What happened to the last page when no status of the server's tells it (the fetcher's
  // words, or the address refused); empty otherwise.
  std::u16string reason;
};

// Folds UTF-8 that arrived widened one byte per UTF-16 unit into the characters it encodes,
// in place; returns the new length. A character above U+FFFF becomes a surrogate pair.
int DecodeUTF8InPlace(WCHAR* text, int length = -1);

class CTemplateEngine {
 public:
  // An engine runs within the run it is a step of: each of its runs ends by the earlier of its
  // own time limit and that run's deadline.
  explicit CTemplateEngine(const Deadline& runDeadline);
  ~CTemplateEngine();
  CTemplateEngine(const CTemplateEngine&) = delete;
  CTemplateEngine& operator=(const CTemplateEngine&) = delete;

  // Parses the script and runs it. True when it parsed and at least one add_day ran. Without a
  // context or a page fetcher nothing happens (false, no callback). The mode is 1 for a
  // current-conditions run and the template test, 0 for forecast, historical and averages.
  bool Run(LPCWSTR templatePath, LPCWSTR locationCode, int mode, ITemplateLocation* location,
           void* context, TemplateAddDayCallback onAddDay, TemplateErrorCallback onError,
           TemplateTraceCallback onTrace, const CStopFlag* abortFlag,
           ITemplatePageFetcher* fetcher);

  // The loader and the parser on their own (Run uses them).
  void SetTemplatePath(LPCWSTR path);
  void SetTraceCallback(TemplateTraceCallback onTrace, void* context);
  // Opens the template path (UTF-16 with a byte-order mark, else 8-bit ANSI text).
  bool LoadFile();
  // 0, or the error code; GetLineCounter then tells the line. TEMPLATE_PARSE_ABORTED when the
  // abort flag was raised during the parse.
  int ParseProgram();
  // The flag that stops the parse and the run (Run sets it from its argument); may be null.
  void SetAbortFlag(const CStopFlag* abortFlag) { m_AbortFlag = abortFlag; }
  // How long (ms) a run may take before it ends as failed; TemplateRunTimeLimit() unless set.
  void SetTimeLimit(DWORD milliseconds) { m_TimeLimit = milliseconds; }
  void CloseFile();
  int GetLineCounter() const { return m_LineCounter; }

  // Why the last page or the run failed; runFailed and status stay clear after a good run. A
  // parse error fails the run too, in the words of its code and line ("Invalid Statement at line
  // 2"), or of the memory bound.
  const CTemplateFailure& GetFailure() const { return m_Failure; }
  // What the parse and the run hold, counted against their one bound.
  const CTemplateMemory& GetMemory() const { return m_Memory; }

  // The tree the parser built (or the run took from the cache).
  CTemplateListNode* GetMainBlock() { return m_Program->m_Main; }
  CTemplateNodeList& GetPointerList() { return m_Program->m_Pointers; }
  CTemplateNodeList& GetMapList() { return m_Program->m_Maps; }
  CTemplateNodeList& GetGlobalList() { return m_Program->m_Globals; }

 private:
  // ---- Loader and tokens ----
  bool ReadLine();
  WCHAR* NextToken();
  bool TokenIs(LPCWSTR word) const;
  bool TokenIsChar(WCHAR c) const;
  bool TokenIsTerminator() const;
  static bool IsIdentifier(LPCWSTR text);

  // The calling thread's stack limit, read when a parse or a run begins.
  void NoteStackLimit();
  // True when a further nesting level would leave less than TEMPLATE_STACK_RESERVE of stack.
  bool StackRunningLow() const;

  // ---- Parser ----
  int ParseMain();
  int ParseStatementList(CTemplateNodeList* list);
  int ParseStatement(CTemplateNodeList* list);
  int ParseDeclaration(CTemplateNodeList* list, bool isPointer);
  int ParseString(CTemplateNodeList* list);
  int ParseArguments(CTemplateNodeList* target, int count);
  int ParseSearch(CTemplateNodeList* list, int kind, LPCWSTR keyword);
  int ParseGoTo(CTemplateNodeList* list);
  int ParseCondition(CTemplateNodeList* list, int kind);
  int ParseAssignment(CTemplateNodeList* list);
  int ParseExpression(CTemplateNodeList* list);
  int ParseTerm(CTemplateNodeList* list);
  int ParseLiteral(CTemplateValue* node);
  int ExpectTerminator();
  bool AddNode(CTemplateNodeList* list, CTemplateNode* node);
  // What a node of the tree holds of memory, its text as it stands included, joining the list.
  size_t NodeBytes(CTemplateNode* node, const CTemplateNodeList* list);
  // Counts bytes of the parse beyond its nodes (a text set later, an index entry); false when
  // the memory bound is reached.
  bool TakeParseBytes(size_t bytes) { return m_Memory.Take(bytes); }
  // Ends the run before it begins, failed, for the parse error (its text and line, or the memory
  // bound).
  void FailParse(int error);

  // The program of the run: from the cache when the file is unchanged, else parsed and kept.
  // 0 or a parse error code as ParseProgram gives it; -2 when the file could not be opened.
  int ObtainProgram();
  // Ends the run before it begins: the file is larger than a template may be.
  void RefuseTooLarge(unsigned long long size);

  // ---- Values of the run ----
  std::u16string& ValueOf(CTemplateStringVariable* declaration);
  // Makes the value the variable's, counted against the memory bound; false (the run failed,
  // naming the bound) when it would pass it.
  bool StoreValue(CTemplateStringVariable* declaration, std::u16string&& value);
  // Sizes the run's tables of values and pointer positions to the program; false when they
  // would pass the memory bound.
  bool PrepareRunTables();

  // ---- Interpreter ----
  bool RunTemplateProgram();
  bool ExecuteTemplateBlock(CTemplateNodeList* list);
  bool ExecuteStatement(CTemplateNode* node);
  bool IsAborted() const;
  bool CursorValid() const;
  const WCHAR* AreaStart() const;
  const WCHAR* AreaEnd() const;
  void TraceCursor(LPCWSTR keyword, LPCWSTR argument);
  bool ExecuteDeclaration(CTemplateStringVariable* variable);
  bool ExecuteAssignment(CTemplateStringVariable* assignment);
  bool ExecuteSkipTags();
  bool ExecuteSkipToTags();
  // The first c in [p, end), or end, into *at, taking the steps of the walk on the way. False
  // when the run is to end here.
  bool WalkToChar(const WCHAR* p, const WCHAR* end, WCHAR c, const WCHAR** at);
  // The first place where the text lies whole inside [from, to) into *found (null when none),
  // taking the steps of the walk on the way. False when the run is to end here.
  bool FindInPage(const std::u16string& text, bool exact, const WCHAR* from, const WCHAR* to,
                  const WCHAR** found);
  // The text argument of a command that moves the cursor; false without a valid cursor.
  bool CursorCommandArgument(CTemplateNode* node, std::u16string& value);
  bool ExecuteSkipToText(CTemplateSearchNode* node);
  bool ExecuteSkipToTextBetweenTags(CTemplateSearchNode* node);
  bool ExecuteSkipChars(CTemplateValue* node, bool whileInSet);
  bool ExecuteSelectArea(CTemplateListNode* node);
  bool ExecuteOpenUrl(CTemplateListNode* node);
  void ExecuteAddDay(CTemplateNode* node);
  bool ExecuteConditional(CTemplateListNode* node, bool loop);
  // Counts one step of the run (cost steps of its kind). False when the run is to end here: it
  // was aborted (the statement in hand ends the execution, as a download cut short by the flag
  // does), or it has used its budget or its time (the run then fails, saying which).
  bool TakeStep(TemplateStep kind, unsigned long long cost = 1);
  // The budget of steps the pages taken so far give the run.
  unsigned long long StepBudget() const;
  // False, the run ended as failed, once it has taken its time.
  bool InTime();
  // Why a run that took its time failed.
  std::u16string TimeLimitReason() const;
  // A walk of the page that begins at from: its characters are charged as it passes them.
  void BeginWalk(const WCHAR* from);
  // The walk has come to p: every TEMPLATE_WALK_CHECK characters their steps are taken. False
  // when the run is to end here (as TakeStep).
  bool Walking(const WCHAR* p) { return p < m_WalkCheck || ChargeWalk(p); }
  // Takes the steps of the characters passed up to p.
  bool ChargeWalk(const WCHAR* p);
  // Ends the run as failed because it ran out of budget or time; reason says which.
  void StopRun(const std::u16string& reason);
  bool ExecuteGoTo(CTemplateValue* node);
  bool ExecuteFail(CTemplateValue* node);
  // Ends the run as failed, with the reason.
  void FailRun(const std::u16string& reason);
  // A new page makes every position a pointer saved in the old one meaningless.
  void ForgetPointerPositions();

  // ---- Values ----
  bool EvaluateList(CTemplateNodeList* list);
  bool EvaluateNode(CTemplateNode* node);
  // Evaluates one node on a cleared stack into value.
  bool EvaluateArgument(CTemplateNode* node, std::u16string& value);
  void Push(LPCWSTR text, int length = -1);
  void Push(const std::u16string& text) { Push(text.c_str(), static_cast<int>(text.size())); }
  std::u16string Pop();
  void ClearStack();
  bool RunPointer(CTemplatePointer* pointer);
  // Where a pure pointer ended when it last ran from the same place of the same page and area.
  const WCHAR* RememberedPointerEnd(const CTemplatePointer* pointer) const;
  void RememberPointerEnd(const CTemplatePointer* pointer, const WCHAR* from);
  bool LookupMap(CTemplateValue* node);
  bool EvaluateBuiltIn(CTemplateValue* node);
  bool EvaluateGetDayOfMonth(CTemplateListNode* node);
  bool EvaluateEndVar();
  bool IsImageURLEnabled(const std::u16string& argument);
  bool OnlyIfImageURLNotConfigured(const std::u16string& argument);
  bool IsAlertsEnabled();
  int CountAutoAddedMap(int n, CTemplateMapInfo* found);

  void Trace(LPCWSTR format, ...);

  // ---- Parsing state ----
  CStringTokenizer* m_Tokenizer;
  WCHAR m_Line[TEMPLATE_LINE_SIZE];
  // Lines of the file begun so far: a line longer than the buffer is read in pieces, and its
  // later pieces are still its own line, so that an error is told at the line the author sees.
  int m_LineCounter;
  // Whether the last piece read ended its line (or nothing was read yet).
  bool m_LineEnded = true;
  // Bytes of the file read so far: the parse reads no more than TEMPLATE_FILE_LIMIT.
  unsigned long long m_BytesRead;
  // What the parse (or the program taken from the cache) and the run's values hold.
  CTemplateMemory m_Memory;
  // The lists whose add_day statements the parse has counted the table of variables for.
  std::unordered_set<const CTemplateNodeList*> m_AddDayLists;
  std::FILE* m_File;
  bool m_Utf16;
  WCHAR* m_Token;
  int m_Depth;
  int m_ParseNesting;
  CShortString m_TemplatePath;
  CShortString m_LocationCode;

  void* m_Context;
  TemplateAddDayCallback m_OnAddDay;
  TemplateErrorCallback m_OnError;
  TemplateTraceCallback m_OnTrace;
  ITemplateLocation* m_Location;
  const CStopFlag* m_AbortFlag;
  int m_Mode;
  ITemplatePageFetcher* m_Fetcher;

  // Never null; shared with the cache and other runs once parsed.
  std::shared_ptr<CTemplateProgram> m_Program;
  // The value stack: the operands in flight, each at most 1024 characters.
  std::vector<std::u16string> m_Stack;

  CAddDayRecord m_Record;
  CTemplateFailure m_Failure;
  bool m_AddDayRan;
  bool m_ImageOffered;

  // ---- Page and cursor ----
  WCHAR* m_Page;
  const WCHAR* m_PageEnd;
  DWORD m_PageLength;
  const WCHAR* m_Cursor;
  bool m_AreaOn;
  const WCHAR* m_AreaBegin;
  const WCHAR* m_AreaEnd;
  const WCHAR* m_BeginVar;
  const WCHAR* m_LastPointer;
  // How deeply the run is nested in pointer runs, map lookups and expressions.
  int m_RunNesting;
  // The lowest address of the stack of the thread that parses and runs; 0 when unknown.
  ULONG_PTR m_StackLow;
  // Where the statement being executed may clear the value stack down to.
  int m_StackBase;
  // Counts the pages taken, so that a position remembered on one page is never used on another
  // (a new page may even come at the address of the one before).
  unsigned long long m_PageNumber;
  // The steps the run has taken so far, in all and of each kind, and the longest page it has
  // taken: together they keep the run within its budget (TakeStep).
  unsigned long long m_Steps;
  unsigned long long m_StepsOf[static_cast<int>(TemplateStep::kCount)];
  DWORD m_LongestPage;
  // The run's time limit and the time since its start.
  DWORD m_TimeLimit;
  CElapsedTicks m_RunClock;
  // The deadline of the run the engine is a step of, as given.
  Deadline m_OuterDeadline;
  // The run's deadline, fixed at its start from its time limit within the outer run's: every
  // page of the run ends by it.
  Deadline m_RunDeadline;
  // The walk in hand: how far its characters have been charged, and where it next takes steps.
  const WCHAR* m_WalkCharged;
  const WCHAR* m_WalkCheck;

  // ---- The run's own state of the shared tree ----
  // The value of each string declaration, by its slot.
  std::vector<std::u16string> m_Values;
  // Where each pointer was last run, by its slot; null before it ran on the page in hand.
  std::vector<const WCHAR*> m_PointerPositions;
  // For a pure pointer: where it ended the last time it ran, and what that depended on.
  struct CPointerMemo {
    unsigned long long page = 0;  // 0: nothing remembered
    const WCHAR* areaStart = nullptr;
    const WCHAR* areaEnd = nullptr;
    const WCHAR* from = nullptr;
    const WCHAR* to = nullptr;
  };
  std::vector<CPointerMemo> m_PointerMemos;
};
