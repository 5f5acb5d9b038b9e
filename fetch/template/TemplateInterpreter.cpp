// Running a parsed template script: statements, the cursor over the downloaded page, values.
#include <algorithm>
#include <cstdarg>

#include "core/log/DebugLog.h"
#include "core/records/DownloadOptions.h"
#include "core/signalling/Signalling.h"
#include "core/signalling/StopFlag.h"
#include "core/signalling/Verify.h"
#include "core/text/TextBasics.h"
#include "fetch/template/AnswerChecks.h"
#include "fetch/template/TemplateEngine.h"
#include "fetch/template/TemplateLocation.h"
#include "fetch/template/TemplatePageFetcher.h"
#include "fetch/template/TemplateProgramCache.h"
#include "fetch/template/TemplateTextHelpers.h"
#include "fetch/template/TemplateTextSearch.h"
#include "platform/text/wtext.h"

namespace {

// ObtainProgram: the script file could not be opened (its trace line is written), or it is
// larger than a template may be.
const int kFileNotOpened = -2;
const int kFileTooLarge = -3;

// Trace lines are formatted into a buffer of this many characters; longer lines are cut.
const int kTraceSize = 2048;

bool IsWhite(WCHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Keeps the run's nesting within its bound for the time one level is being run.
class CRunGuard {
 public:
  explicit CRunGuard(int* nesting) : m_Nesting(nesting) { ++*m_Nesting; }
  ~CRunGuard() { --*m_Nesting; }
  bool TooDeep() const { return *m_Nesting > TEMPLATE_MAX_RUN_DEPTH; }

 private:
  int* m_Nesting;
};

// Where a piece of a walk from p towards end ends: pieces small enough that the walk takes its
// steps between them.
const WCHAR* PieceEnd(const WCHAR* p, const WCHAR* end) {
  return p + std::min<ptrdiff_t>(end - p, TEMPLATE_WALK_CHECK);
}

}  // namespace

CTemplateEngine::CTemplateEngine(const Deadline& runDeadline)
    : m_Tokenizer(nullptr),
      m_LineCounter(0),
      m_BytesRead(0),
      m_File(nullptr),
      m_Utf16(false),
      m_Token(nullptr),
      m_Depth(0),
      m_ParseNesting(0),
      m_Context(nullptr),
      m_OnAddDay(nullptr),
      m_OnError(nullptr),
      m_OnTrace(nullptr),
      m_Location(nullptr),
      m_AbortFlag(nullptr),
      m_Mode(0),
      m_Fetcher(nullptr),
      m_Program(std::make_shared<CTemplateProgram>()),
      m_AddDayRan(false),
      m_ImageOffered(false),
      m_Page(nullptr),
      m_PageEnd(nullptr),
      m_PageLength(0),
      m_Cursor(nullptr),
      m_AreaOn(false),
      m_AreaBegin(nullptr),
      m_AreaEnd(nullptr),
      m_BeginVar(nullptr),
      m_LastPointer(nullptr),
      m_RunNesting(0),
      m_StackLow(0),
      m_StackBase(0),
      m_PageNumber(0),
      m_Steps(0),
      m_StepsOf(),
      m_LongestPage(0),
      m_TimeLimit(TemplateRunTimeLimit()),
      m_RunClock(TickStepBack::LowerStart),
      m_OuterDeadline(runDeadline),
      m_RunDeadline(runDeadline.Within(TemplateRunTimeLimit())),
      m_WalkCharged(nullptr),
      m_WalkCheck(nullptr) {
  m_Line[0] = 0;
}

DWORD TemplateRunTimeLimit() {
  const DWORD timeout = DownloadOptions().m_DownloadTimeout;
  return timeout > MAXDWORD / 2 ? MAXDWORD : 2 * timeout;
}

CTemplateEngine::~CTemplateEngine() {
  CloseFile();
  delete[] m_Page;
  m_Page = nullptr;
}

void CTemplateEngine::Trace(LPCWSTR format, ...) {
  if (!m_OnTrace) return;
  WCHAR line[kTraceSize];
  va_list args;
  va_start(args, format);
  int n = _vsnwprintf(line, kTraceSize - 1, format, args);
  va_end(args);
  if (n < 0 || n >= kTraceSize - 1) n = kTraceSize - 1;
  line[n] = 0;
  m_OnTrace(line, m_Context);
}

bool CTemplateEngine::Run(LPCWSTR templatePath, LPCWSTR locationCode, int mode,
                          ITemplateLocation* location, void* context,
                          TemplateAddDayCallback onAddDay, TemplateErrorCallback onError,
                          TemplateTraceCallback onTrace, const CStopFlag* abortFlag,
                          ITemplatePageFetcher* fetcher) {
  std::u16string path = TrimmedWhiteSpace(templatePath ? templatePath : u"");
  std::u16string code = TrimmedWhiteSpace(locationCode ? locationCode : u"");
  m_TemplatePath.Set(path.c_str());
  m_LocationCode.Set(code.c_str());
  m_Mode = mode;
  m_Location = location;
  m_Context = context;
  m_OnAddDay = onAddDay;
  m_OnError = onError;
  m_OnTrace = onTrace;
  m_AbortFlag = abortFlag;
  m_Fetcher = fetcher;
  m_AddDayRan = false;
  m_ImageOffered = false;
  m_Failure = CTemplateFailure();
  if (!context || !fetcher) return false;

  int error = ObtainProgram();
  if (error == kFileNotOpened) {
    FailRun(u"the template file could not be opened");
    return false;
  }
  if (error == kFileTooLarge) {
    if (m_OnError) m_OnError(TEMPLATE_ERR_RUN_FAILED, 0, m_Context);
    return false;
  }
  if (error == TEMPLATE_PARSE_ABORTED) {
    // Stopped before its first statement: the same end as a run aborted there.
    if (m_OnError) m_OnError(TEMPLATE_ERR_NO_DATA, 0, m_Context);
    return false;
  }
  if (error) {
    FailParse(error);
    if (m_OnError) m_OnError(error, m_LineCounter, m_Context);
    return false;
  }
  Trace(u"Parsing file");
  RunTemplateProgram();
  if (m_ImageOffered && m_Location) m_Location->SetOptionFlags(TEMPLATE_LOCATION_IMAGES_ADDED);
  if (m_Failure.runFailed) {
    if (m_OnError) m_OnError(TEMPLATE_ERR_RUN_FAILED, 0, m_Context);
    return false;
  }
  if (!m_AddDayRan) {
    if (m_OnError) m_OnError(TEMPLATE_ERR_NO_DATA, 0, m_Context);
    return false;
  }
  return true;
}

int CTemplateEngine::ObtainProgram() {
  const std::u16string path = m_TemplatePath.GetText() ? m_TemplatePath.GetText() : u"";
  std::string bytes;
  unsigned long long size = 0;
  const bool readable =
      CTemplateProgramCache::ReadScript(path.c_str(), &bytes, TEMPLATE_FILE_LIMIT, &size);
  if (readable && size > TEMPLATE_FILE_LIMIT) {
    RefuseTooLarge(size);
    return kFileTooLarge;
  }
  if (readable) {
    if (std::shared_ptr<CTemplateProgram> kept = CTemplateProgramCache::Find(path, bytes)) {
      m_Program = std::move(kept);
      m_LineCounter = 0;
      // Parsed within the same bound, so it fits.
      m_Memory.Reset();
      (void)m_Memory.Take(m_Program->m_HeldBytes);
      // A stop raised before the run ends it where a parse would have ended.
      return IsAborted() ? TEMPLATE_PARSE_ABORTED : TEMPLATE_ERR_NONE;
    }
  }
  if (!LoadFile()) {
    CloseFile();
    return kFileNotOpened;
  }
  int error = ParseProgram();
  CloseFile();
  // Kept only when the file still holds what was read before the parse: one written meanwhile
  // may have been parsed half old, half new.
  std::string after;
  if (!error && readable &&
      CTemplateProgramCache::ReadScript(path.c_str(), &after, TEMPLATE_FILE_LIMIT) &&
      after == bytes) {
    CTemplateProgramCache::Keep(path, std::move(bytes), m_Program);
  }
  return error;
}

void CTemplateEngine::RefuseTooLarge(unsigned long long size) {
  LPCWSTR path = m_TemplatePath.GetText() ? m_TemplatePath.GetText() : u"";
  const std::u16string reason = nvtext::Format(
      u"the template file \"%s\" is too large (%lu bytes, at most %lu)", path,
      static_cast<unsigned long>(size), static_cast<unsigned long>(TEMPLATE_FILE_LIMIT));
  Trace(u"Load file: %s", reason.c_str());
  LogMessage(u"Template \"%s\" refused: %lu bytes, more than the %lu a template may have", path,
             static_cast<unsigned long>(size), static_cast<unsigned long>(TEMPLATE_FILE_LIMIT));
  FailRun(reason);
}

void CTemplateEngine::FailParse(int error) {
  const std::u16string reason =
      m_Memory.Reached()
          ? nvtext::Format(u"%s at line %d", m_Memory.Reason().c_str(), m_LineCounter)
          : nvtext::Format(u"%s at line %d", GetTemplateErrorText(error), m_LineCounter);
  if (m_Memory.Reached()) {
    Trace(u"stopped: %s", reason.c_str());
    LogMessage(u"Template \"%s\" stopped: %s", m_TemplatePath.GetText(), reason.c_str());
  }
  FailRun(reason);
}

// ---- Execution ----------------------------------------------------------------------------

// The updater's own abort ("Nimbova Abort Download") stops the run too: a run of one location
// on the updater's worker thread has no stop request of its own that the abort would raise.
bool CTemplateEngine::IsAborted() const {
  return IsFlagSet(m_AbortFlag) || (m_Location && m_Location->IsUpdaterAborted());
}

const WCHAR* CTemplateEngine::AreaStart() const { return m_AreaOn ? m_AreaBegin : m_Page; }

const WCHAR* CTemplateEngine::AreaEnd() const { return m_AreaOn ? m_AreaEnd : m_PageEnd; }

bool CTemplateEngine::CursorValid() const {
  const WCHAR* start = AreaStart();
  return start && m_Cursor && start <= m_Cursor && m_Cursor <= AreaEnd();
}

bool CTemplateEngine::RunTemplateProgram() {
  Trace(u"Executing file");
  delete[] m_Page;
  m_Page = nullptr;
  m_PageEnd = nullptr;
  m_PageLength = 0;
  m_Cursor = nullptr;
  m_AreaOn = false;
  m_AreaBegin = m_AreaEnd = nullptr;
  m_BeginVar = nullptr;
  m_LastPointer = nullptr;
  m_RunNesting = 0;
  m_Steps = 0;
  std::fill(std::begin(m_StepsOf), std::end(m_StepsOf), 0ULL);
  m_LongestPage = 0;
  m_RunClock.Restart();
  // A page in flight keeps the run's time limit too, not only the statements between pages.
  m_RunDeadline = m_OuterDeadline.Within(m_TimeLimit);
  NoteStackLimit();
  m_StackBase = 0;
  m_Stack.clear();
  if (!PrepareRunTables()) return false;

  for (CTemplateNode* g = m_Program->m_Globals.First(); g; g = g->m_Next) {
    CTemplateStringVariable* v = g->AsStringVariable();
    if (!v || !ExecuteDeclaration(v)) return false;
  }
  if (!ExecuteTemplateBlock(&m_Program->m_Main->m_Children)) return false;
  Trace(m_AddDayRan ? u"Complete - No errors" : u"Complete - No errors, but no data found");
  return true;
}

bool CTemplateEngine::PrepareRunTables() {
  const size_t variables = static_cast<size_t>(m_Program->GetVariableCount());
  const size_t pointers = static_cast<size_t>(m_Program->GetPointerCount());
  const size_t bytes = variables * CTemplateMemory::StringBytes(0) +
                       pointers * (sizeof(const WCHAR*) + sizeof(CPointerMemo));
  if (!m_Memory.Take(bytes)) {
    StopRun(m_Memory.Reason());
    return false;
  }
  m_Values.assign(variables, std::u16string());
  m_PointerPositions.assign(pointers, nullptr);
  m_PointerMemos.assign(pointers, CPointerMemo());
  return true;
}

bool CTemplateEngine::StoreValue(CTemplateStringVariable* declaration, std::u16string&& value) {
  std::u16string& stored = ValueOf(declaration);
  // As the heap will hold it: the value's own buffer becomes the variable's.
  const size_t before = CTemplateMemory::StringBytes(stored.capacity());
  const size_t after = CTemplateMemory::StringBytes(value.capacity());
  if (after > before && !m_Memory.Take(after - before)) {
    StopRun(m_Memory.Reason());
    return false;
  }
  if (before > after) m_Memory.Give(before - after);
  stored = std::move(value);
  return true;
}

std::u16string& CTemplateEngine::ValueOf(CTemplateStringVariable* declaration) {
  NV_VERIFY(declaration && declaration->m_Slot >= 0 &&
            static_cast<size_t>(declaration->m_Slot) < m_Values.size());
  return m_Values[static_cast<size_t>(declaration->m_Slot)];
}

bool CTemplateEngine::ExecuteTemplateBlock(CTemplateNodeList* list) {
  for (CTemplateNode* s = list->First(); s; s = s->m_Next) {
    // An aborted run ends as if the script had finished.
    if (IsAborted()) return true;
    // Statements that cost no step still end at the time limit.
    if (!InTime() || !ExecuteStatement(s)) return false;
  }
  return true;
}

bool CTemplateEngine::ExecuteStatement(CTemplateNode* node) {
  CRunGuard guard(&m_RunNesting);
  if (guard.TooDeep() || StackRunningLow()) return false;
  int savedBase = m_StackBase;
  m_StackBase = static_cast<int>(m_Stack.size());
  bool ok = false;
  switch (node->m_Kind) {
    case TNODE_STRING:
      ok = ExecuteDeclaration(node->AsStringVariable());
      break;
    case TNODE_ASSIGNMENT:
      ok = ExecuteAssignment(node->AsStringVariable());
      break;
    case TNODE_KEY_VALUE: {
      std::u16string a, b;
      CTemplateNode* first = node->First();
      ok = first && EvaluateArgument(first, a) && first->m_Next &&
           EvaluateArgument(first->m_Next, b);
      break;
    }
    case TNODE_GO_START:
      ok = CursorValid();
      if (ok) {
        m_Cursor = AreaStart();
        TraceCursor(u"go_start", u"");
      }
      break;
    case TNODE_SKIP_TAGS:
      ok = ExecuteSkipTags();
      break;
    case TNODE_SKIP_TO_TAGS:
      ok = ExecuteSkipToTags();
      break;
    case TNODE_SKIP_CHARS:
      ok = ExecuteSkipChars(node->AsValue(), true);
      break;
    case TNODE_SKIP_TO_CHARS:
      ok = ExecuteSkipChars(node->AsValue(), false);
      break;
    case TNODE_SKIP_TO_TEXT:
      ok = ExecuteSkipToText(node->AsSearchNode());
      break;
    case TNODE_SKIP_TO_TEXT_BETWEEN_TAGS:
      ok = ExecuteSkipToTextBetweenTags(node->AsSearchNode());
      break;
    case TNODE_BEGIN_VAR:
      ok = CursorValid();
      if (ok) {
        m_BeginVar = m_Cursor;
        TraceCursor(u"begin_var", u"");
      }
      break;
    case TNODE_SELECT_AREA:
      ok = ExecuteSelectArea(node->AsList());
      break;
    case TNODE_OPEN_URL:
      ok = ExecuteOpenUrl(node->AsList());
      break;
    case TNODE_ADD_DAY:
      ExecuteAddDay(node);
      ok = true;
      break;
    case TNODE_IF:
      ok = ExecuteConditional(node->AsList(), false);
      break;
    case TNODE_WHILE:
      ok = ExecuteConditional(node->AsList(), true);
      break;
    case TNODE_GO_TO:
      ok = node->AsValue() && ExecuteGoTo(node->AsValue());
      break;
    case TNODE_FAIL:
      ok = node->AsValue() && ExecuteFail(node->AsValue());
      break;
    default:
      ok = false;
      break;
  }
  ClearStack();
  m_StackBase = savedBase;
  return ok;
}

void CTemplateEngine::TraceCursor(LPCWSTR keyword, LPCWSTR argument) {
  if (!m_OnTrace) return;
  LPCWSTR page = m_Cursor ? m_Cursor : u"";
  if (argument && *argument) {
    // Built on the heap: statements run inside pointer runs, so their frames stay small.
    std::u16string first = std::u16string(keyword) + u"(\"" + argument + u"\")";
    Trace(u"%-40s\"%.50s", first.c_str(), page);
  } else {
    Trace(u"%-40s\"%.50s", keyword, page);
  }
}

bool CTemplateEngine::ExecuteDeclaration(CTemplateStringVariable* variable) {
  if (!variable) return false;
  std::u16string value;
  CTemplateNode* initializer = variable->First();
  if (initializer && !EvaluateArgument(initializer, value)) return false;
  if (value.size() > TEMPLATE_TEXT_MAX) value.resize(TEMPLATE_TEXT_MAX);
  if (!StoreValue(variable, std::move(value))) return false;
  const std::u16string& stored = ValueOf(variable);
  if (m_OnTrace) {
    std::u16string folded(stored);
    folded.resize(
        static_cast<size_t>(DecodeUTF8InPlace(folded.data(), static_cast<int>(folded.size()))));
    Trace(u"%s = \"%s\"", variable->GetText(), folded.c_str());
  }
  return true;
}

bool CTemplateEngine::ExecuteAssignment(CTemplateStringVariable* assignment) {
  if (!assignment) return false;
  std::u16string value;
  CTemplateNode* expression = assignment->First();
  if (!expression || !EvaluateArgument(expression, value)) return false;
  CTemplateStringVariable* target = assignment->m_Target;
  if (!target) return false;
  if (value.size() > TEMPLATE_TEXT_MAX) value.resize(TEMPLATE_TEXT_MAX);
  if (!StoreValue(target, std::move(value))) return false;
  const std::u16string& stored = ValueOf(target);
  Trace(u"%s = \"%s\"", assignment->GetText(), stored.c_str());
  return true;
}

bool CTemplateEngine::ExecuteSkipTags() {
  if (!CursorValid()) return false;
  const WCHAR* end = AreaEnd();
  const WCHAR* p = m_Cursor;
  if (p < end && !IsWhite(*p) && *p != u'<') return false;
  BeginWalk(p);
  while (p < end) {
    if (!Walking(p)) return false;
    if (IsWhite(*p)) {
      ++p;
    } else if (*p == u'<') {
      const WCHAR* q = nullptr;
      if (!WalkToChar(p + 1, end, u'>', &q)) return false;
      if (q >= end) return false;  // a tag that the area does not close
      p = q + 1;
    } else {
      break;
    }
  }
  if (!ChargeWalk(p)) return false;
  if (p < end) m_Cursor = p;
  TraceCursor(u"skip_tags", u"");
  return true;
}

bool CTemplateEngine::ExecuteSkipToTags() {
  if (!CursorValid()) return false;
  const WCHAR* end = AreaEnd();
  const WCHAR* p = nullptr;
  BeginWalk(m_Cursor);
  if (!WalkToChar(m_Cursor, end, u'<', &p) || !ChargeWalk(p)) return false;
  if (p < end) {
    m_Cursor = p;
  } else {
    TraceCursor(u"skip_to_tags", u"");
  }
  return true;
}

bool CTemplateEngine::WalkToChar(const WCHAR* p, const WCHAR* end, WCHAR c, const WCHAR** at) {
  while (p < end) {
    const WCHAR* piece = PieceEnd(p, end);
    const WCHAR* found = nvtext::FindChar(p, piece, c);
    p = found ? found : piece;
    if (!Walking(p)) return false;
    if (found) break;
  }
  *at = p < end ? p : end;
  return true;
}

bool CTemplateEngine::FindInPage(const std::u16string& text, bool exact, const WCHAR* from,
                                 const WCHAR* to, const WCHAR** found) {
  *found = nullptr;
  if (from >= to) return true;
  if (text.empty()) {
    *found = from;
    return true;
  }
  CTemplateTextSearch search(text, exact);
  const WCHAR* p = from;
  while (p < to) {
    const WCHAR* piece = PieceEnd(p, to);
    const WCHAR* behind = search.Read(p, piece);
    p = behind ? behind : piece;
    if (!Walking(p)) return false;
    if (behind) {
      *found = behind - text.size();
      break;
    }
  }
  return true;
}

// The cursor is checked again after the argument, whose evaluation may have moved it.
bool CTemplateEngine::CursorCommandArgument(CTemplateNode* node, std::u16string& value) {
  if (!node || !CursorValid()) return false;
  CTemplateNode* argument = node->First();
  if (!argument || !EvaluateArgument(argument, value)) return false;
  return CursorValid();
}

bool CTemplateEngine::ExecuteSkipToText(CTemplateSearchNode* node) {
  std::u16string text;
  if (!CursorCommandArgument(node, text)) return false;
  const WCHAR* end = AreaEnd();
  const size_t length = text.size();
  bool exact = node->m_CaseSensitive != 0;
  const WCHAR* found = nullptr;
  // The text must begin before the area end minus its length, so a text that ends exactly at
  // the area end is not found: it must end before the area's last character.
  if (end - m_Cursor > static_cast<ptrdiff_t>(length)) {
    BeginWalk(m_Cursor);
    if (!FindInPage(text, exact, m_Cursor, end - 1, &found)) return false;
    if (!ChargeWalk(found ? found + length : end - 1)) return false;
  }
  if (found) {
    m_Cursor = found + length;
    if (exact) TraceCursor(node->GetText(), text.c_str());
  } else {
    m_Cursor = end;
    TraceCursor(node->GetText(), text.c_str());
  }
  return true;
}

bool CTemplateEngine::ExecuteSkipToTextBetweenTags(CTemplateSearchNode* node) {
  std::u16string text;
  if (!CursorCommandArgument(node, text)) return false;
  const WCHAR* start = AreaStart();
  const WCHAR* end = AreaEnd();
  const ptrdiff_t length = static_cast<ptrdiff_t>(text.size());
  CTemplateTextSearch search(text, node->m_CaseSensitive != 0);
  // The search reads the page once, up to here: the text begins at a place when the search finds
  // it ending length characters on.
  const WCHAR* read = m_Cursor;
  const WCHAR* p = m_Cursor;
  BeginWalk(p);
  for (;;) {
    // Over white space and tags, as skip_tags steps.
    while (p < end) {
      if (!Walking(p)) return false;
      if (IsWhite(*p)) {
        ++p;
      } else if (*p == u'<') {
        const WCHAR* q = nullptr;
        if (!WalkToChar(p + 1, end, u'>', &q)) return false;
        p = q < end ? q + 1 : end;
      } else {
        break;
      }
    }
    if (!(end - p > length)) break;
    // A run of text that begins directly behind a tag's ">".
    if (p > start && p[-1] == u'>') {
      const bool match = length == 0 || search.EndsAt(read, p + length);
      read = p + length;
      if (match) {
        const WCHAR* q = nullptr;
        if (!WalkToChar(p, end, u'<', &q)) return false;
        if (q >= end) break;
        m_Cursor = q;
        return ChargeWalk(q);
      }
    }
    // Past this run: on to the next tag.
    if (!WalkToChar(p + 1, end, u'<', &p)) return false;
  }
  if (!ChargeWalk(p)) return false;
  TraceCursor(node->GetText(), text.c_str());
  return true;
}

bool CTemplateEngine::ExecuteSkipChars(CTemplateValue* node, bool whileInSet) {
  std::u16string set;
  if (!CursorCommandArgument(node, set)) return false;
  const WCHAR* end = AreaEnd();
  CTemplateCharacterSet members(set);
  const WCHAR* p = m_Cursor;
  BeginWalk(p);
  while (p < end && members.Matches(*p) == whileInSet) {
    ++p;
    if (!Walking(p)) return false;
  }
  if (!ChargeWalk(p)) return false;
  m_Cursor = p;
  TraceCursor(node->GetText(), set.c_str());
  return true;
}

bool CTemplateEngine::ExecuteSelectArea(CTemplateListNode* node) {
  m_AreaOn = false;
  if (!node) return false;
  CTemplateNode* a = node->First();
  CTemplateNode* b = a ? a->m_Next : nullptr;
  if (!b) return false;
  std::u16string first, second;
  if (!EvaluateArgument(a, first)) return false;
  const WCHAR* p = m_LastPointer;
  if (!EvaluateArgument(b, second)) return false;
  const WCHAR* q = m_LastPointer;
  if (!m_Page || !p || !q) return false;
  if (p < m_Page || p > m_PageEnd || q < m_Page || q > m_PageEnd || p > q) return false;
  m_AreaBegin = p;
  m_AreaEnd = q;
  m_AreaOn = true;
  m_Cursor = p;
  if (m_OnTrace) {
    std::u16string head = u"select_area(" + first + u", " + second + u")";
    Trace(u"%-40s\"%.50s", head.c_str(), p);
  }
  return true;
}

bool CTemplateEngine::ExecuteOpenUrl(CTemplateListNode* node) {
  if (!node) return false;
  CTemplateNode* a = node->First();
  CTemplateNode* b = a ? a->m_Next : nullptr;
  if (!b) return false;
  std::u16string url, text;
  if (!EvaluateArgument(a, url) || !EvaluateArgument(b, text)) return false;
  if (!TakeStep(TemplateStep::kDownload, TEMPLATE_DOWNLOAD_STEPS)) return false;
  Trace(u"open_url(%.500s, %.100s)", url.c_str(), text.c_str());

  WCHAR* data = nullptr;
  DWORD length = 0;
  DWORD status = 0;
  DWORD elapsed = 0;
  // A script may only fetch web pages: anything but http, https and ftp addresses is refused,
  // so that a shared template cannot read the device's files.
  const bool permitted = IsPermittedTemplateURL(url.c_str());
  bool ok = permitted && m_Fetcher &&
            m_Fetcher->DownloadPage(url.c_str(), m_Mode == 0, m_RunDeadline, m_AbortFlag, &data,
                                    &length, &status, &elapsed);
  if (ok && status == 200 && data && length > 0 && nvsources::IsCutJsonAnswer(data, length)) {
    // Half an answer would pass for the whole: the records it lacks would simply be missing.
    Trace(u"open_url(%.500s, %.50s) answer ends before its end", url.c_str(), text.c_str());
    LogMessage(u"Template page \"%s\" ends before its end (%lu characters)", url.c_str(),
               static_cast<unsigned long>(length));
    FailRun(u"the answer ends before its end");
    delete[] data;
    return false;
  }
  if (ok && status == 200 && data && length > 0) {
    m_Failure.pageFailed = false;
    m_Failure.status = 0;
    m_Failure.reason.clear();
    if (!m_Failure.runFailed) m_Failure.text.clear();
    ForgetPointerPositions();
    m_Fetcher->RecordDownloadResult(elapsed, length);
    delete[] m_Page;
    BroadcastUpdating(NV_UPDATING_STAGE_REMEMBERED);
    m_AreaOn = false;
    m_Page = data;
    m_PageLength = length;
    m_LongestPage = std::max(m_LongestPage, length);
    m_PageEnd = data + length;
    m_Cursor = m_Page;
    m_BeginVar = nullptr;
    m_LastPointer = nullptr;
    Trace(u"%-40s\"%.500s", u"", m_Page);
    // Reading a page is work of its own: a page fetched again and again uses up the budget its
    // length gave. The page is taken all the same; a stop that came meanwhile is heeded at the
    // next statement.
    return TakeStep(TemplateStep::kDownload, length) || !m_Failure.runFailed;
  }
  Trace(u"open_url(%.500s, %.50s) Failed", url.c_str(), text.c_str());
  m_Failure.pageFailed = true;
  m_Failure.status = status;
  m_Failure.reason = !permitted  ? std::u16string(u"address refused (only http, https and ftp)")
                     : m_Fetcher ? m_Fetcher->GetFailureReason()
                                 : std::u16string();
  // A page that the run's deadline ended tells that the run took too long.
  if (m_RunDeadline.Passed() && !m_Failure.runFailed) StopRun(TimeLimitReason());
  // The first part of a page that was too large is no reason of the service's.
  if (!m_Failure.runFailed) {
    m_Failure.text = m_Failure.reason.empty() ? nvsources::ServiceErrorText(data, data ? length : 0)
                                              : std::u16string();
  }
  delete[] data;
  return false;
}

void CTemplateEngine::FailRun(const std::u16string& reason) {
  m_Failure.runFailed = true;
  m_Failure.text = reason;
}

void CTemplateEngine::ForgetPointerPositions() {
  std::fill(m_PointerPositions.begin(), m_PointerPositions.end(), nullptr);
  ++m_PageNumber;
}

bool CTemplateEngine::ExecuteGoTo(CTemplateValue* node) {
  CTemplatePointer* pointer = node->m_Declaration ? node->m_Declaration->AsPointer() : nullptr;
  const WCHAR* to = pointer ? m_PointerPositions[static_cast<size_t>(pointer->m_Slot)] : nullptr;
  // Only a place of the page in hand, inside the area, can be returned to.
  if (!CursorValid() || !to || to < AreaStart() || to > AreaEnd()) return false;
  m_Cursor = to;
  TraceCursor(u"go_to", node->GetText());
  return true;
}

bool CTemplateEngine::ExecuteFail(CTemplateValue* node) {
  std::u16string reason;
  CTemplateNode* argument = node->First();
  if (!argument || !EvaluateArgument(argument, reason)) return false;
  Trace(u"fail_run(%.500s)", reason.c_str());
  LogMessage(u"Template \"%s\" failed: %s", m_TemplatePath.GetText(), reason.c_str());
  FailRun(reason);
  return false;
}

namespace {

// What ran out, for the log, the trace and the location's status, by the kind of step that used
// most of the budget.
const char16_t* const kBudgetReasons[] = {
    u"a loop made more passes than its page allows",
    u"map lookups made more steps than its page allows",
    u"pointer runs made more steps than its page allows",
    u"function calls made more steps than its page allows",
    u"downloads made more steps than its page allows",
    u"searches and skips walked more of the page than it allows",
};
static_assert(sizeof kBudgetReasons / sizeof kBudgetReasons[0] ==
              static_cast<size_t>(TemplateStep::kCount));

}  // namespace

unsigned long long CTemplateEngine::StepBudget() const {
  // A later, shorter page must not take back steps the run was given for a longer one.
  return (static_cast<unsigned long long>(m_LongestPage) + TEMPLATE_LOOP_SLACK) *
         TEMPLATE_STEPS_PER_PASS;
}

bool CTemplateEngine::TakeStep(TemplateStep kind, unsigned long long cost) {
  if (IsAborted() || m_Failure.runFailed) return false;
  m_Steps += cost;
  m_StepsOf[static_cast<int>(kind)] += cost;
  if (m_Steps > StepBudget()) {
    const auto most = std::max_element(std::begin(m_StepsOf), std::end(m_StepsOf));
    StopRun(kBudgetReasons[most - std::begin(m_StepsOf)]);
    return false;
  }
  return InTime();
}

bool CTemplateEngine::InTime() {
  if (m_RunClock.Elapsed() < m_TimeLimit && !m_RunDeadline.Passed()) return true;
  StopRun(TimeLimitReason());
  return false;
}

std::u16string CTemplateEngine::TimeLimitReason() const {
  if (m_OuterDeadline.Passed()) return u"the download run it is part of reached its deadline";
  WCHAR reason[96];
  swprintf(reason, 96, u"the run took longer than its time limit (%lu ms)",
           static_cast<unsigned long>(m_TimeLimit));
  return reason;
}

void CTemplateEngine::BeginWalk(const WCHAR* from) {
  m_WalkCharged = from;
  m_WalkCheck = from + TEMPLATE_WALK_CHECK;
}

bool CTemplateEngine::ChargeWalk(const WCHAR* p) {
  const unsigned long long passed = p > m_WalkCharged ? p - m_WalkCharged : 0;
  if (p > m_WalkCharged) m_WalkCharged = p;
  m_WalkCheck = m_WalkCharged + TEMPLATE_WALK_CHECK;
  return TakeStep(TemplateStep::kPageWalk, passed);
}

void CTemplateEngine::StopRun(const std::u16string& reason) {
  Trace(u"stopped: %s", reason.c_str());
  LogMessage(u"Template \"%s\" stopped: %s", m_TemplatePath.GetText(), reason.c_str());
  FailRun(reason);
}

bool CTemplateEngine::ExecuteConditional(CTemplateListNode* node, bool loop) {
  if (!node) return false;
  CTemplateNode* condition = node->First();
  CTemplateNode* body = condition ? condition->m_Next : nullptr;
  if (!condition) return false;
  do {
    if (loop && IsAborted()) return true;
    if (loop && !TakeStep(TemplateStep::kLoopPass, TEMPLATE_STEPS_PER_PASS)) return false;
    std::u16string value;
    if (!EvaluateArgument(condition, value)) return false;
    bool holds = !value.empty();
    Trace(u"%s(%s)", loop ? u"while" : u"if", holds ? u"true" : u"false");
    if (!holds) return true;
    if (body && body->Children() && !ExecuteTemplateBlock(body->Children())) return false;
  } while (loop);
  return true;
}

// ---- Values -------------------------------------------------------------------------------

void CTemplateEngine::Push(LPCWSTR text, int length) {
  // As a node's text always held it: at most 1024 characters, up to the first terminator.
  if (!text) text = u"";
  size_t limit = length < 0 ? TEMPLATE_TEXT_MAX : std::min<size_t>(length, TEMPLATE_TEXT_MAX);
  m_Stack.emplace_back(text, wcsnlen(text, limit));
}

std::u16string CTemplateEngine::Pop() {
  if (static_cast<int>(m_Stack.size()) <= m_StackBase) return std::u16string();
  std::u16string text = std::move(m_Stack.back());
  m_Stack.pop_back();
  return text;
}

void CTemplateEngine::ClearStack() {
  if (static_cast<int>(m_Stack.size()) > m_StackBase) {
    m_Stack.erase(m_Stack.begin() + m_StackBase, m_Stack.end());
  }
}

bool CTemplateEngine::EvaluateArgument(CTemplateNode* node, std::u16string& value) {
  // A cleared stack of its own: values that an enclosing evaluation still holds (a pointer run
  // inside a map entry, say) stay where they are.
  int savedBase = m_StackBase;
  m_StackBase = static_cast<int>(m_Stack.size());
  bool ok = node && EvaluateNode(node);
  if (ok) value = Pop();
  ClearStack();
  m_StackBase = savedBase;
  return ok;
}

bool CTemplateEngine::EvaluateList(CTemplateNodeList* list) {
  for (CTemplateNode* n = list->First(); n; n = n->m_Next) {
    if (!EvaluateNode(n)) return false;
  }
  return true;
}

bool CTemplateEngine::RunPointer(CTemplatePointer* pointer) {
  if (!TakeStep(TemplateStep::kPointerRun)) return false;
  const WCHAR* from = m_Cursor;
  if (const WCHAR* end = RememberedPointerEnd(pointer)) {
    m_Cursor = end;
  } else {
    if (!ExecuteTemplateBlock(&pointer->m_Children)) return false;
    RememberPointerEnd(pointer, from);
  }
  m_PointerPositions[static_cast<size_t>(pointer->m_Slot)] = m_Cursor;
  m_LastPointer = m_Cursor;
  return true;
}

// Only where running it again would do exactly the same: no trace lines to write, no stop to
// heed, the same page and area, and the same start unless the pointer begins with go_start.
const WCHAR* CTemplateEngine::RememberedPointerEnd(const CTemplatePointer* pointer) const {
  if (!pointer->m_Pure || m_OnTrace || !m_Page || IsAborted() || !CursorValid()) return nullptr;
  // A run this deep may have been refused, so it is made for real.
  if (m_RunNesting + 2 > TEMPLATE_MAX_RUN_DEPTH || StackRunningLow()) return nullptr;
  const CPointerMemo& memo = m_PointerMemos[static_cast<size_t>(pointer->m_Slot)];
  if (memo.page != m_PageNumber || memo.areaStart != AreaStart() || memo.areaEnd != AreaEnd()) {
    return nullptr;
  }
  if (!pointer->m_StartsAtAreaStart && memo.from != m_Cursor) return nullptr;
  return memo.to;
}

void CTemplateEngine::RememberPointerEnd(const CTemplatePointer* pointer, const WCHAR* from) {
  // A stop may have cut the statements short.
  if (!pointer->m_Pure || m_OnTrace || !m_Page || IsAborted()) return;
  CPointerMemo& memo = m_PointerMemos[static_cast<size_t>(pointer->m_Slot)];
  memo.page = m_PageNumber;
  memo.areaStart = AreaStart();
  memo.areaEnd = AreaEnd();
  memo.from = from;
  memo.to = m_Cursor;
}

bool CTemplateEngine::LookupMap(CTemplateValue* node) {
  if (!TakeStep(TemplateStep::kMapLookup)) return false;
  if (!EvaluateList(&node->m_Children)) return false;
  std::u16string key = Pop();
  CTemplateValue* map = node->m_Declaration;
  if (!map) return false;
  // Entries of literals alone give the same answer from their table, as long as evaluating
  // them one by one would not have been refused for the depth.
  const CTemplateProgram::LiteralMap* table = m_Program->GetLiteralMap(map);
  if (table && m_RunNesting + 2 <= TEMPLATE_MAX_RUN_DEPTH && !StackRunningLow()) {
    auto found = table->find(key);
    if (found == table->end()) {
      Push(u"", 0);
    } else {
      Push(found->second);
    }
    return true;
  }
  for (CTemplateNode* s = map->First(); s; s = s->m_Next) {
    if (s->m_Kind != TNODE_KEY_VALUE || !TakeStep(TemplateStep::kMapLookup)) return false;
    CTemplateNode* a = s->First();
    CTemplateNode* b = a ? a->m_Next : nullptr;
    if (!b || !EvaluateNode(a) || !EvaluateNode(b)) return false;
    std::u16string second = Pop();
    std::u16string first = Pop();
    if (first == key) {
      Push(second);
      return true;
    }
  }
  Push(u"", 0);
  return true;
}

bool CTemplateEngine::EvaluateEndVar() {
  if (!m_BeginVar || !m_Cursor || m_Cursor <= m_BeginVar) {
    Push(u"", 0);
    return true;
  }
  ptrdiff_t n = std::min<ptrdiff_t>(m_Cursor - m_BeginVar, TEMPLATE_TEXT_MAX);
  const WCHAR* b = m_BeginVar;
  const WCHAR* e = m_BeginVar + n;
  while (b < e && IsWhite(*b)) ++b;
  while (e > b && IsWhite(e[-1])) --e;
  Push(b, static_cast<int>(e - b));
  return true;
}

bool CTemplateEngine::EvaluateNode(CTemplateNode* node) {
  CRunGuard guard(&m_RunNesting);
  if (guard.TooDeep() || StackRunningLow()) return false;
  switch (node->m_Kind) {
    case TNODE_LITERAL: {
      CTemplateValue* v = node->AsValue();
      if (!v) return false;
      // Its escapes were resolved when the script was linked.
      Push(v->m_Literal);
      return true;
    }
    case TNODE_VARIABLE: {
      CTemplateValue* v = node->AsValue();
      CTemplateStringVariable* variable = v ? v->m_Target : nullptr;
      if (!variable) return false;
      Push(ValueOf(variable));
      return true;
    }
    case TNODE_POINTER_REF: {
      CTemplateValue* v = node->AsValue();
      CTemplatePointer* pointer = v && v->m_Declaration ? v->m_Declaration->AsPointer() : nullptr;
      if (!pointer || !RunPointer(pointer)) return false;
      Push(pointer->GetText(), pointer->GetTextLength());
      return true;
    }
    case TNODE_MAP_LOOKUP:
      return node->AsValue() && LookupMap(node->AsValue());
    case TNODE_EXPRESSION: {
      CTemplateNode* term = node->First();
      if (!term || !EvaluateNode(term)) return false;
      CTemplateNode* op = term->m_Next;
      if (!op) return true;
      // The left operand leaves the stack before the right side is evaluated.
      std::u16string left = Pop();
      if (!op->Children() || !EvaluateList(op->Children())) return false;
      std::u16string right = Pop();
      switch (op->m_Kind) {
        case TNODE_PLUS:
          if (left.size() < TEMPLATE_TEXT_MAX) {
            left.append(right, 0, TEMPLATE_TEXT_MAX - left.size());
          }
          Push(left);
          return true;
        case TNODE_DIFFERS:
          Push(left != right ? u"." : u"");
          return true;
        case TNODE_EQUALS:
          Push(left == right ? u"." : u"");
          return true;
        default:
          return false;
      }
    }
    case TNODE_NOT: {
      if (!node->Children() || !EvaluateList(node->Children())) return false;
      std::u16string operand = Pop();
      Push(operand.empty() ? u"." : u"");
      return true;
    }
    case TNODE_CITY_CODE:
      Push(m_LocationCode.GetText() ? m_LocationCode.GetText() : u"");
      return true;
    case TNODE_END_VAR:
      return EvaluateEndVar();
    case TNODE_GET_DAY:
    case TNODE_IS_TODAY:
    case TNODE_IS_IMAGE_URL_ENABLED:
    case TNODE_ONLY_IF_IMAGE_URL_NOT_CONFIGURED:
    case TNODE_IS_ALERTS_ENABLED:
    case TNODE_GET_FILE_NAME:
      return node->AsValue() && EvaluateBuiltIn(node->AsValue());
    case TNODE_GET_DAYOFMONTH:
      return node->AsList() && EvaluateGetDayOfMonth(node->AsList());
    default:
      return false;
  }
}
