// The loader, the tokens and the parser of template scripts.
#include <algorithm>

#include "fetch/template/TemplateEngine.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/text/wtext.h"

namespace {

// Keeps the parser's nesting within its bound for the time one level is being parsed.
class CNestingGuard {
 public:
  explicit CNestingGuard(int* nesting) : m_Nesting(nesting) { ++*m_Nesting; }
  ~CNestingGuard() { --*m_Nesting; }
  // The constructor has already counted this level, so exactly TEMPLATE_MAX_PARSE_DEPTH levels are
  // accepted and the next one is refused. ParseStatement and ParseExpression share the one
  // counter, so statements and expressions nested in each other add up.
  bool TooDeep() const { return *m_Nesting > TEMPLATE_MAX_PARSE_DEPTH; }

 private:
  int* m_Nesting;
};

// Pairs a script keyword with the node kind it produces. The tables are searched with TokenIs, so
// upper and lower case are alike.
struct KeywordKind {
  LPCWSTR word;
  int kind;
};

// Statements without arguments: ParseStatement adds a plain node of the kind and then wants a
// terminator.
const KeywordKind kSimpleStatements[] = {
    {u"go_start", TNODE_GO_START},         {u"skip_tags", TNODE_SKIP_TAGS},
    {u"skip_to_tags", TNODE_SKIP_TO_TAGS}, {u"begin_var", TNODE_BEGIN_VAR},
    {u"add_day", TNODE_ADD_DAY},
};

// Functions written as word "(" expression ")" inside an expression. ParseTerm handles them all
// alike, so a new function of this shape needs just an entry here and its node kind.
const KeywordKind kOneArgumentFunctions[] = {
    {u"get_day", TNODE_GET_DAY},
    {u"is_today", TNODE_IS_TODAY},
    {u"IsImageURLEnabled", TNODE_IS_IMAGE_URL_ENABLED},
    {u"OnlyDoThisIfImageURLNotAlreadyConfigured", TNODE_ONLY_IF_IMAGE_URL_NOT_CONFIGURED},
    {u"IsAlertsEnabled", TNODE_IS_ALERTS_ENABLED},
    {u"get_file_name", TNODE_GET_FILE_NAME},
};

// Indexed directly by the TEMPLATE_ERR_ codes, so the order must follow their values. Entry 0
// stands for no error and has no text.
const WCHAR* const kErrorTexts[] = {
    nullptr,
    u"No Vocabulary",
    u"; Expected",
    u"{ Expected",
    u"} Expected",
    u"( Expected",
    u") Expected",
    u"[ Expected",
    u"] Expected",
    u"Boolean Constant Expected",
    u"String Constant Expected",
    u"Identifier Expected",
    u"Undeclared Identifier",
    u", Expected",
    u"Err In Expression",
    u"Invalid Statement",
    u"No Data Found",
    u"Run Failed",
};

// What the heap holds beside a node for its text and for the name's entry in the program's index
// (a hash node with the name folded to lower case): a CShortString keeps 31 characters in itself
// and gives a longer text a block of 32 more.
size_t ShortTextBytes(int length) {
  // A text of 31 characters costs nothing extra; one of 32 is counted as a block for 64.
  if (length <= 31) return 0;
  return CTemplateMemory::TextBytes(static_cast<size_t>(length) + 32, 31);
}
size_t IndexEntryBytes(int nameLength) {
  return 64 + CTemplateMemory::StringBytes(static_cast<size_t>(nameLength)) +
         CTemplateMemory::kBlockOverhead;
}
// A literal's text is kept as written, once more with its escapes resolved, and once more in the
// table of a map whose entries are all literals.
size_t LiteralBytes(size_t length) {
  return ShortTextBytes(static_cast<int>(length)) + 2 * CTemplateMemory::StringBytes(length);
}
// The table of the variables an add_day reads, kept once for each list with an add_day.
const size_t kAddDayTableBytes = 64 * sizeof(void*) + 64;

}  // namespace

// Null for 0 and for codes outside the table, so a caller must be ready for a result without text.
// The upper bound names the last code: a code added behind it needs both a new text and a new
// bound.
LPCWSTR GetTemplateErrorText(int code) {
  if (code < 1 || code > TEMPLATE_ERR_RUN_FAILED) return nullptr;
  return kErrorTexts[code];
}

// ---- Loader -------------------------------------------------------------------------------

void CTemplateEngine::SetTemplatePath(LPCWSTR path) { m_TemplatePath.Set(path ? path : u""); }

void CTemplateEngine::SetTraceCallback(TemplateTraceCallback onTrace, void* context) {
  m_OnTrace = onTrace;
  m_Context = context;
}

// Opens the script and resets the reading state; it has to succeed before ParseProgram can get a
// token. It closes a file still open from an earlier load first, so it can be called again. No
// line is read yet: the first NextToken finds the tokenizer empty and calls ReadLine.
bool CTemplateEngine::LoadFile() {
  CloseFile();
  m_Tokenizer = new CStringTokenizer();
  m_Tokenizer->SetMode(true, true);
  m_LineCounter = 0;
  m_LineEnded = true;
  m_BytesRead = 0;
  m_Line[0] = 0;
  m_Token = nullptr;

  LPCWSTR path = m_TemplatePath.GetText() ? m_TemplatePath.GetText() : u"";
  m_File = _wfopen(path, u"rb");
  if (!m_File) {
    Trace(u"Load file: %s could not be opened", path);
    // The tokenizer was made before the file was opened; closing releases it again.
    CloseFile();
    return false;
  }
  // A byte-order mark FF FE marks UTF-16 little-endian; anything else is 8-bit text in the
  // ANSI code page.
  int first = std::fgetc(m_File);
  int second = first == EOF ? EOF : std::fgetc(m_File);
  if (first == 0xFF && second == 0xFE) {
    m_Utf16 = true;
  } else {
    m_Utf16 = false;
    // Without a mark the bytes just read are script text, so reading starts over at the beginning.
    std::fseek(m_File, 0, SEEK_SET);
  }
  return true;
}

// Can be called at any time and more than once, as each member is reset to null. The current token
// is dropped together with the tokenizer that delivered it.
void CTemplateEngine::CloseFile() {
  if (m_File) {
    std::fclose(m_File);
    m_File = nullptr;
  }
  delete m_Tokenizer;
  m_Tokenizer = nullptr;
  m_Token = nullptr;
}

// Hands the next piece of the file to the tokenizer: a whole line, or as much of a long one as
// m_Line holds. False means no more input, whether through the end of the file, a stop request or
// the size bound; NextToken treats these alike, and ParseProgram asks IsAborted afterwards to tell
// a stop from a script error.
bool CTemplateEngine::ReadLine() {
  if (!m_File || !m_Tokenizer) return false;
  // A stop request ends the input, as the run ends between statements.
  if (IsAborted()) return false;
  // A file that grew beyond the bound since it was measured ends there.
  if (m_BytesRead > TEMPLATE_FILE_LIMIT) return false;
  if (m_Utf16) {
    if (!fgetws(m_Line, TEMPLATE_LINE_SIZE, m_File)) return false;
    m_BytesRead += 2 * wcslen(m_Line);
  } else {
    char bytes[TEMPLATE_LINE_SIZE];
    int n = 0;
    // Reads as fgets would, up to and including the line feed, but keeps the byte count, which the
    // conversion and m_BytesRead need.
    while (n < TEMPLATE_LINE_SIZE - 1) {
      int c = std::fgetc(m_File);
      if (c == EOF) break;
      bytes[n++] = static_cast<char>(c);
      if (c == '\n') break;
    }
    if (n == 0) return false;
    m_BytesRead += static_cast<unsigned long long>(n);
    // With an explicit byte count the conversion writes no terminator. The capacity is one less
    // than the buffer, which leaves room for the zero set below.
    int written = MultiByteToWideChar(CP_ACP, 0, bytes, n, m_Line, TEMPLATE_LINE_SIZE - 1);
    if (written < 0) written = 0;
    m_Line[written] = 0;
  }
  // A line longer than the buffer arrives in several pieces but counts once: the first piece
  // raises the counter and, having no line feed at its end, clears m_LineEnded, so the pieces
  // after it leave the counter alone.
  if (m_LineEnded) ++m_LineCounter;
  const size_t length = wcslen(m_Line);
  m_LineEnded = length == 0 || m_Line[length - 1] == u'\n';
  m_Tokenizer->SetText(m_Line);
  return true;
}

// Moves to the next token that means something, across blanks, comments and line ends, and leaves
// it in m_Token as well as returning it. At the end of the input both are null; the TokenIs tests
// are then all false, which is why many callers test for the token they expect without checking
// for null first.
WCHAR* CTemplateEngine::NextToken() {
  m_Token = nullptr;
  if (!m_Tokenizer) return nullptr;
  WCHAR* pending = nullptr;
  for (;;) {
    WCHAR* token = pending ? pending : m_Tokenizer->NextToken();
    pending = nullptr;
    if (!token) {
      if (!ReadLine()) return nullptr;
      continue;
    }
    WCHAR c = token[0];
    if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') continue;
    if (c == u'/') {
      // "//" comments out the rest of the line; a single slash is dropped.
      WCHAR* next = m_Tokenizer->NextToken();
      if (next && next[0] == u'/') {
        m_Tokenizer->SkipRest();
        continue;
      }
      // The token behind a single slash was already taken from the tokenizer, so it goes round the
      // loop again to be judged itself: it may be a blank to skip. If the slash ended the line, it
      // is null and the loop reads on.
      pending = next;
      continue;
    }
    m_Token = token;
    return token;
  }
}

bool CTemplateEngine::TokenIs(LPCWSTR word) const {
  return m_Token && _wcsicmp(m_Token, word) == 0;
}

bool CTemplateEngine::TokenIsChar(WCHAR c) const {
  return m_Token && m_Token[0] == c && m_Token[1] == 0;
}

// The tokens that can end an expression. ParseExpression accepts any of them and leaves it in
// m_Token; the caller then checks that it is the one its own syntax needs.
bool CTemplateEngine::TokenIsTerminator() const {
  return TokenIsChar(u';') || TokenIsChar(u',') || TokenIsChar(u')') || TokenIsChar(u']');
}

// A letter followed by letters and digits, so a name with an underscore is refused. Null and empty
// text are refused too, which lets ParseString pass m_Token unchecked.
bool CTemplateEngine::IsIdentifier(LPCWSTR text) {
  if (!text || !iswalpha(text[0])) return false;
  for (LPCWSTR p = text + 1; *p; ++p) {
    if (!iswalnum(*p)) return false;
  }
  return true;
}

// ---- Parser -------------------------------------------------------------------------------

bool CTemplateEngine::AddNode(CTemplateNodeList* list, CTemplateNode* node) {
  // Takes over the node in either case: on success the list has it, on failure it is deleted, so a
  // caller must neither delete nor use it after false. NodeBytes looks at the node's kind and
  // text, so both should be set before the call; ParseGoTo and ParseLiteral, which learn the text
  // later, charge for it themselves.
  if (!node) return false;
  // A script of many short statements builds nodes of hundreds of bytes for every few bytes of
  // the file: past the run's memory bound, memory counts as exhausted.
  if (!m_Memory.Take(NodeBytes(node, list)) || !list->Append(node)) {
    delete node;
    return false;
  }
  return true;
}

size_t CTemplateEngine::NodeBytes(CTemplateNode* node, const CTemplateNodeList* list) {
  const size_t kBlockOverhead = CTemplateMemory::kBlockOverhead;
  size_t bytes = sizeof(CTemplateNode);
  // String variables and pointers are values as well, so the test for a plain value has to come
  // after theirs, or they would be charged at the smaller type's size.
  if (node->AsStringVariable())
    bytes = sizeof(CTemplateStringVariable);
  else if (node->AsPointer())
    bytes = sizeof(CTemplatePointer);
  else if (node->AsSearchNode())
    bytes = sizeof(CTemplateSearchNode);
  else if (node->AsValue())
    bytes = sizeof(CTemplateValue);
  else if (node->AsList())
    bytes = sizeof(CTemplateListNode);
  if (CTemplateValue* value = node->AsValue()) bytes += ShortTextBytes(value->GetTextLength());
  // The insertion succeeds just for the first add_day of a list, so ten of them in one list are
  // charged for one table, matching the sharing in CTemplateProgram::LinkNode. Because of this
  // side effect, NodeBytes belongs to adding a node and is no free query.
  if (node->m_Kind == TNODE_ADD_DAY && m_AddDayLists.insert(list).second)
    bytes += kAddDayTableBytes;
  return bytes + kBlockOverhead;
}

int CTemplateEngine::ExpectTerminator() {
  NextToken();
  return TokenIsTerminator() ? TEMPLATE_ERR_NONE : TEMPLATE_ERR_EXPRESSION;
}

// Parses the loaded file into a new m_Program and returns a TEMPLATE_ERR_ code or
// TEMPLATE_PARSE_ABORTED. Names are resolved to their declarations by Link, which runs after a
// parse without error, so after an error or an abort the program exists but is not linked.
int CTemplateEngine::ParseProgram() {
  m_Memory.Reset();
  // The set holds list addresses. It is emptied before and after the parse, so that a list of a
  // later program at the same address is not taken for one already charged.
  m_AddDayLists.clear();
  int error = ParseMain();
  m_AddDayLists.clear();
  // A raised flag ends the token stream early; whatever error that caused is not the script's.
  if (IsAborted()) return TEMPLATE_PARSE_ABORTED;
  if (!error) m_Program->Link();
  m_Program->m_HeldBytes = m_Memory.Taken();
  return error;
}

// Has to run on the thread that does the parsing, since the limits are those of the calling
// thread. The low end is zeroed first, and StackRunningLow reads zero as unknown.
void CTemplateEngine::NoteStackLimit() {
  ULONG_PTR high = 0;
  m_StackLow = 0;
  GetCurrentThreadStackLimits(&m_StackLow, &high);
}

bool CTemplateEngine::StackRunningLow() const {
  if (!m_StackLow) return false;
  // The frame address is the real stack even where a sanitizer keeps locals elsewhere.
  ULONG_PTR here = reinterpret_cast<ULONG_PTR>(__builtin_frame_address(0));
  // The stack grows towards lower addresses, so little is left once the current frame comes within
  // the reserve above the low end. This stops deep nesting on a thread with a small stack before
  // the fixed depth bound would.
  return here < m_StackLow + TEMPLATE_STACK_RESERVE;
}

int CTemplateEngine::ParseMain() {
  NoteStackLimit();
  m_Depth = 0;
  m_ParseNesting = 0;
  // Made before the first possible error, because ParseProgram writes to m_Program after every
  // outcome but an abort.
  m_Program = std::make_shared<CTemplateProgram>();
  NextToken();
  if (!TokenIs(u"main")) return TEMPLATE_ERR_EXPRESSION;
  NextToken();
  if (!TokenIsChar(u'{')) return TEMPLATE_ERR_OPEN_BRACE;
  // Depth 1 is the level directly inside main, where pointers, maps and global strings are
  // declared. The list ends at the brace that closes main, so text behind it is not read.
  m_Depth = 1;
  return ParseStatementList(&m_Program->m_Main->m_Children);
}

// Reads statements up to and including the closing brace; the opening one was consumed by the
// caller. Input that ends before the brace is an error.
int CTemplateEngine::ParseStatementList(CTemplateNodeList* list) {
  for (;;) {
    if (!NextToken()) return TEMPLATE_ERR_STATEMENT;
    if (TokenIsChar(u'}')) return TEMPLATE_ERR_NONE;
    int error = ParseStatement(list);
    if (error) return error;
  }
}

// Expects the statement's first token in m_Token already, and on success leaves its last one
// there. Keywords are tried before ParseAssignment, so a variable that shares a keyword's name
// cannot be assigned to.
int CTemplateEngine::ParseStatement(CTemplateNodeList* list) {
  CNestingGuard guard(&m_ParseNesting);
  if (guard.TooDeep() || StackRunningLow()) return TEMPLATE_ERR_EXPRESSION;

  if (TokenIs(u"pointer")) return ParseDeclaration(list, true);
  if (TokenIs(u"map")) return ParseDeclaration(list, false);
  if (TokenIs(u"string")) return ParseString(list);
  // Accepted for its syntax alone: it adds no node, so it has no effect in a run.
  if (TokenIs(u"debug_log")) {
    NextToken();
    return TokenIsChar(u';') ? TEMPLATE_ERR_NONE : TEMPLATE_ERR_SEMICOLON;
  }
  for (const KeywordKind& k : kSimpleStatements) {
    if (TokenIs(k.word)) {
      if (!AddNode(list, new CTemplateNode(k.kind))) return TEMPLATE_ERR_EXPRESSION;
      return ExpectTerminator();
    }
  }
  if (TokenIs(u"go_to")) return ParseGoTo(list);
  if (TokenIs(u"skip_chars") || TokenIs(u"skip_to_chars") || TokenIs(u"fail_run")) {
    bool to = TokenIs(u"skip_to_chars");
    bool fail = TokenIs(u"fail_run");
    CTemplateValue* node = new CTemplateValue();
    node->m_Kind = fail ? TNODE_FAIL : to ? TNODE_SKIP_TO_CHARS : TNODE_SKIP_CHARS;
    node->SetText(fail ? u"fail_run" : to ? u"skip_to_chars" : u"skip_chars");
    if (!AddNode(list, node)) return TEMPLATE_ERR_EXPRESSION;
    NextToken();
    if (!TokenIsChar(u'(')) return TEMPLATE_ERR_OPEN_PAREN;
    // The opening parenthesis is already consumed. For skip_chars("5"); the expression reads the
    // literal and stops with ")" in m_Token, and ExpectTerminator then reads the ";".
    int error = ParseExpression(&node->m_Children);
    if (error) return error;
    if (!TokenIsChar(u')')) return TEMPLATE_ERR_CLOSE_PAREN;
    return ExpectTerminator();
  }
  if (TokenIs(u"skip_to_text")) return ParseSearch(list, TNODE_SKIP_TO_TEXT, u"skip_to_text");
  if (TokenIs(u"skip_to_text_between_tags")) {
    return ParseSearch(list, TNODE_SKIP_TO_TEXT_BETWEEN_TAGS, u"skip_to_text_between_tags");
  }
  int twoArgumentKind = 0;
  if (TokenIs(u"open_url"))
    twoArgumentKind = TNODE_OPEN_URL;
  else if (TokenIs(u"select_area"))
    twoArgumentKind = TNODE_SELECT_AREA;
  else if (TokenIs(u"key_value"))
    twoArgumentKind = TNODE_KEY_VALUE;
  if (twoArgumentKind) {
    CTemplateListNode* node = new CTemplateListNode(twoArgumentKind);
    if (!AddNode(list, node)) return TEMPLATE_ERR_EXPRESSION;
    NextToken();
    if (!TokenIsChar(u'(')) return TEMPLATE_ERR_OPEN_PAREN;
    int error = ParseArguments(&node->m_Children, 2);
    if (error) return error;
    return ExpectTerminator();
  }
  if (TokenIs(u"if")) return ParseCondition(list, TNODE_IF);
  if (TokenIs(u"while")) return ParseCondition(list, TNODE_WHILE);
  if (TokenIsChar(u'{')) {
    // A block adds no node: its statements join the current list, one level deeper.
    ++m_Depth;
    int error = ParseStatementList(list);
    --m_Depth;
    return error;
  }
  return ParseAssignment(list);
}

// go_to "(" pointer name ")": the name is not run, only looked up, so it is no expression.
int CTemplateEngine::ParseGoTo(CTemplateNodeList* list) {
  CTemplateValue* node = new CTemplateValue();
  node->m_Kind = TNODE_GO_TO;
  if (!AddNode(list, node)) return TEMPLATE_ERR_EXPRESSION;
  NextToken();
  if (!TokenIsChar(u'(')) return TEMPLATE_ERR_OPEN_PAREN;
  NextToken();
  // The pointer must be declared above this statement. A pointer is indexed after its body is
  // parsed, so its body cannot go_to the pointer itself, nor one declared later.
  if (!m_Token || !m_Program->FindPointer(m_Token)) return TEMPLATE_ERR_EXPRESSION;
  node->SetText(m_Token);
  // AddNode saw the node while it had no text, so the name is charged here.
  if (!TakeParseBytes(ShortTextBytes(node->GetTextLength()))) return TEMPLATE_ERR_EXPRESSION;
  NextToken();
  if (!TokenIsChar(u')')) return TEMPLATE_ERR_CLOSE_PAREN;
  return ExpectTerminator();
}

// After "(": count expressions separated by "," and closed by ")".
int CTemplateEngine::ParseArguments(CTemplateNodeList* target, int count) {
  for (int i = 0; i < count; ++i) {
    int error = ParseExpression(target);
    if (error) return error;
    // With a count of 2 the first expression must stop at "," and the second at ")", so both too
    // few and too many arguments are errors.
    if (i + 1 < count && !TokenIsChar(u',')) return TEMPLATE_ERR_COMMA;
  }
  return TokenIsChar(u')') ? TEMPLATE_ERR_NONE : TEMPLATE_ERR_CLOSE_PAREN;
}

int CTemplateEngine::ParseDeclaration(CTemplateNodeList* /*list*/, bool isPointer) {
  // Pointers and maps are declared directly in main, not in a block, a condition's body or another
  // declaration.
  if (m_Depth != 1) return TEMPLATE_ERR_EXPRESSION;
  NextToken();
  if (!m_Token) return isPointer ? TEMPLATE_ERR_EXPRESSION : TEMPLATE_ERR_IDENTIFIER;
  if (!IsIdentifier(m_Token)) return TEMPLATE_ERR_IDENTIFIER;

  CTemplateValue* node;
  if (isPointer) {
    node = new CTemplatePointer();
  } else {
    node = new CTemplateValue();
  }
  node->m_Kind = isPointer ? TNODE_POINTER : TNODE_MAP;
  node->SetText(m_Token);
  CTemplateNodeList* target = isPointer ? &m_Program->m_Pointers : &m_Program->m_Maps;
  // The declaration joins its list only once its body is complete, so that a body can refer
  // only to what was declared before it.
  node->m_List = target;

  int error = TEMPLATE_ERR_NONE;
  NextToken();
  if (!TokenIsChar(u'{')) {
    error = TEMPLATE_ERR_OPEN_BRACE;
  } else {
    ++m_Depth;
    error = ParseStatementList(&node->m_Children);
    --m_Depth;
    if (!error) {
      NextToken();
      if (!TokenIsChar(u';')) error = TEMPLATE_ERR_SEMICOLON;
    }
  }
  if (error) {
    // The node has joined no list yet, so it is freed here. After AddNode below, the list owns it,
    // and the later error return must not delete it.
    delete node;
    return error;
  }
  if (!AddNode(target, node)) return TEMPLATE_ERR_EXPRESSION;
  if (!TakeParseBytes(IndexEntryBytes(node->GetTextLength()))) return TEMPLATE_ERR_EXPRESSION;
  // From here on the name can be found, by the statements that follow.
  m_Program->IndexDeclaration(target, node);
  return TEMPLATE_ERR_NONE;
}

int CTemplateEngine::ParseString(CTemplateNodeList* list) {
  NextToken();
  if (!IsIdentifier(m_Token)) return TEMPLATE_ERR_IDENTIFIER;
  CTemplateStringVariable* node = new CTemplateStringVariable();
  node->SetText(m_Token);
  // A string directly in main goes to the globals, where the bodies of pointers and maps can find
  // it too. A string in a bare block inside main has the same list but depth 2, so it stays in
  // main's own list and is not global.
  bool global = m_Depth == 1 && list == &m_Program->m_Main->m_Children;
  // Not yet visible to its own initializer; lookups from inside it start in this list.
  node->m_List = list;

  int error = TEMPLATE_ERR_NONE;
  NextToken();
  if (TokenIsChar(u'=')) {
    error = ParseExpression(&node->m_Children);
    if (!error && !TokenIsChar(u';')) error = TEMPLATE_ERR_SEMICOLON;
  } else if (!TokenIsChar(u';')) {
    error = TEMPLATE_ERR_SEMICOLON;
  }
  if (error) {
    delete node;
    return error;
  }
  CTemplateNodeList* target = global ? &m_Program->m_Globals : list;
  if (!AddNode(target, node)) return TEMPLATE_ERR_EXPRESSION;
  if (!TakeParseBytes(IndexEntryBytes(node->GetTextLength()))) return TEMPLATE_ERR_EXPRESSION;
  m_Program->IndexDeclaration(target, node);
  return TEMPLATE_ERR_NONE;
}

// keyword "(" expression "," true or false ")". The flag must be one of the two words, not an
// expression, and is kept in the node rather than as a child: CTemplateProgram counts on the text
// being the single child when it decides whether a pointer only moves the cursor.
int CTemplateEngine::ParseSearch(CTemplateNodeList* list, int kind, LPCWSTR keyword) {
  CTemplateSearchNode* node = new CTemplateSearchNode();
  node->m_Kind = kind;
  node->SetText(keyword);
  if (!AddNode(list, node)) return TEMPLATE_ERR_EXPRESSION;
  NextToken();
  if (!TokenIsChar(u'(')) return TEMPLATE_ERR_OPEN_PAREN;
  int error = ParseExpression(&node->m_Children);
  if (error) return error;
  if (!TokenIsChar(u',')) return TEMPLATE_ERR_COMMA;
  NextToken();
  if (TokenIs(u"true")) {
    node->m_CaseSensitive = 1;
  } else if (TokenIs(u"false")) {
    node->m_CaseSensitive = 0;
  } else {
    return TEMPLATE_ERR_BOOLEAN;
  }
  NextToken();
  if (!TokenIsChar(u')')) return TEMPLATE_ERR_CLOSE_PAREN;
  return ExpectTerminator();
}

// Builds a node with two children in fixed order: the condition, then a block with the body. The
// block is a list of its own, so a string declared in the body is not visible behind it.
int CTemplateEngine::ParseCondition(CTemplateNodeList* list, int kind) {
  CTemplateListNode* node = new CTemplateListNode(kind);
  if (!AddNode(list, node)) return TEMPLATE_ERR_EXPRESSION;
  NextToken();
  if (!TokenIsChar(u'(')) return TEMPLATE_ERR_OPEN_PAREN;
  int error = ParseExpression(&node->m_Children);
  if (error) return error;
  if (!TokenIsChar(u')')) return TEMPLATE_ERR_CLOSE_PAREN;
  CTemplateListNode* body = new CTemplateListNode(TNODE_BLOCK);
  if (!AddNode(&node->m_Children, body)) return TEMPLATE_ERR_EXPRESSION;
  // Exactly one statement; a block gives several.
  if (!NextToken()) return TEMPLATE_ERR_STATEMENT;
  // The deeper level keeps pointers and maps out of the body, even when it is a single statement
  // without braces.
  ++m_Depth;
  error = ParseStatement(&body->m_Children);
  --m_Depth;
  return error;
}

int CTemplateEngine::ParseAssignment(CTemplateNodeList* list) {
  // An unknown word at the start of a statement ends up here and is reported as an invalid
  // statement. The variable found is not stored: Link looks the name up again and sets the target.
  if (!m_Program->FindVariableFromList(list, m_Token)) return TEMPLATE_ERR_STATEMENT;
  CTemplateStringVariable* node = new CTemplateStringVariable();
  node->m_Kind = TNODE_ASSIGNMENT;
  node->SetText(m_Token);
  if (!AddNode(list, node)) return TEMPLATE_ERR_EXPRESSION;
  NextToken();
  if (!TokenIsChar(u'=')) return TEMPLATE_ERR_EXPRESSION;
  int error = ParseExpression(&node->m_Children);
  if (error) return error;
  return TokenIsChar(u';') ? TEMPLATE_ERR_NONE : TEMPLATE_ERR_SEMICOLON;
}

// Starts with the token before the expression in m_Token and ends with the terminator there. For a
// + b the list receives an expression node holding a and a plus node, and the plus node holds a
// further expression with b.
int CTemplateEngine::ParseExpression(CTemplateNodeList* list) {
  CNestingGuard guard(&m_ParseNesting);
  if (guard.TooDeep() || StackRunningLow()) return TEMPLATE_ERR_EXPRESSION;

  // "(" does not group: it is dropped, and the expression still ends at its first terminator.
  do {
    if (!NextToken()) return TEMPLATE_ERR_EXPRESSION;
  } while (TokenIsChar(u'('));

  // Negation covers the whole rest of the expression, so !a ~ b means !(a ~ b).
  if (TokenIsChar(u'!')) {
    CTemplateValue* node = new CTemplateValue();
    node->m_Kind = TNODE_NOT;
    node->SetText(u"!");
    if (!AddNode(list, node)) return TEMPLATE_ERR_EXPRESSION;
    return ParseExpression(&node->m_Children);
  }

  CTemplateListNode* expression = new CTemplateListNode(TNODE_EXPRESSION);
  if (!AddNode(list, expression)) return TEMPLATE_ERR_EXPRESSION;
  int error = ParseTerm(&expression->m_Children);
  if (error) return error;

  if (!NextToken()) return TEMPLATE_ERR_EXPRESSION;
  int operatorKind = 0;
  if (TokenIsChar(u'+'))
    operatorKind = TNODE_PLUS;
  else if (TokenIsChar(u'$'))
    operatorKind = TNODE_DIFFERS;
  else if (TokenIsChar(u'~'))
    operatorKind = TNODE_EQUALS;
  if (operatorKind) {
    // One precedence, grouping to the right: a + b ~ c is a + (b ~ c).
    CTemplateListNode* op = new CTemplateListNode(operatorKind);
    if (!AddNode(&expression->m_Children, op)) return TEMPLATE_ERR_EXPRESSION;
    // The right side is parsed while this level is still counted, so a chain such as a + b + c
    // takes three levels; the nesting bound therefore limits the length of a chain too.
    return ParseExpression(&op->m_Children);
  }
  return TokenIsTerminator() ? TEMPLATE_ERR_NONE : TEMPLATE_ERR_EXPRESSION;
}

// Begins with the term's first token in m_Token and stops at its last, leaving the token behind it
// to ParseExpression. Built-in words are tried before declared names and so hide variables,
// pointers and maps of the same name.
int CTemplateEngine::ParseTerm(CTemplateNodeList* list) {
  if (TokenIs(u"CityCode") || TokenIs(u"end_var")) {
    bool city = TokenIs(u"CityCode");
    CTemplateValue* node = new CTemplateValue();
    node->m_Kind = city ? TNODE_CITY_CODE : TNODE_END_VAR;
    node->SetText(city ? u"CityCode" : u"end_var");
    return AddNode(list, node) ? TEMPLATE_ERR_NONE : TEMPLATE_ERR_EXPRESSION;
  }
  for (const KeywordKind& k : kOneArgumentFunctions) {
    if (TokenIs(k.word)) {
      CTemplateValue* node = new CTemplateValue();
      node->m_Kind = k.kind;
      node->SetText(k.word);
      if (!AddNode(list, node)) return TEMPLATE_ERR_EXPRESSION;
      NextToken();
      if (!TokenIsChar(u'(')) return TEMPLATE_ERR_OPEN_PAREN;
      int error = ParseExpression(&node->m_Children);
      if (error) return error;
      return TokenIsChar(u')') ? TEMPLATE_ERR_NONE : TEMPLATE_ERR_CLOSE_PAREN;
    }
  }
  if (TokenIs(u"get_dayofmonth")) {
    CTemplateListNode* node = new CTemplateListNode(TNODE_GET_DAYOFMONTH);
    if (!AddNode(list, node)) return TEMPLATE_ERR_EXPRESSION;
    NextToken();
    if (!TokenIsChar(u'(')) return TEMPLATE_ERR_OPEN_PAREN;
    return ParseArguments(&node->m_Children, 2);
  }
  if (TokenIsChar(u'"')) {
    CTemplateValue* node = new CTemplateValue();
    node->m_Kind = TNODE_LITERAL;
    if (!AddNode(list, node)) return TEMPLATE_ERR_EXPRESSION;
    return ParseLiteral(node);
  }
  if (!m_Token) return TEMPLATE_ERR_EXPRESSION;

  int kind = 0;
  // The order decides between equal names: a variable visible from this list hides a pointer, and
  // a pointer hides a map. A name not declared so far is an error.
  if (m_Program->FindVariableFromList(list, m_Token))
    kind = TNODE_VARIABLE;
  else if (m_Program->FindPointer(m_Token))
    kind = TNODE_POINTER_REF;
  else if (m_Program->FindMap(m_Token))
    kind = TNODE_MAP_LOOKUP;
  if (!kind) return TEMPLATE_ERR_EXPRESSION;

  CTemplateValue* node = new CTemplateValue();
  node->m_Kind = kind;
  node->SetText(m_Token);
  if (!AddNode(list, node)) return TEMPLATE_ERR_EXPRESSION;
  if (kind != TNODE_MAP_LOOKUP) return TEMPLATE_ERR_NONE;
  NextToken();
  if (!TokenIsChar(u'[')) return TEMPLATE_ERR_OPEN_BRACKET;
  int error = ParseExpression(&node->m_Children);
  if (error) return error;
  return TokenIsChar(u']') ? TEMPLATE_ERR_NONE : TEMPLATE_ERR_CLOSE_BRACKET;
}

// Takes the text straight from the tokenizer instead of through NextToken, so blanks are kept and
// "//" inside a literal, as in a web address, starts no comment.
int CTemplateEngine::ParseLiteral(CTemplateValue* node) {
  // The text up to the next double quote of the line; a quote behind a backslash belongs to
  // the literal. The literal keeps its backslashes until it is evaluated.
  std::u16string text;
  for (;;) {
    WCHAR* piece = m_Tokenizer ? m_Tokenizer->TextUpTo(u'"') : nullptr;
    if (!piece) return TEMPLATE_ERR_EXPRESSION;
    size_t n = wcslen(piece);
    // Text beyond TEMPLATE_TEXT_MAX is dropped but still read, so that the closing quote is found
    // and parsing goes on behind it.
    if (text.size() < TEMPLATE_TEXT_MAX) {
      text.append(piece, std::min(n, TEMPLATE_TEXT_MAX - text.size()));
    }
    if (n > 0 && piece[n - 1] == u'\\' && m_Tokenizer->PeekCharacter() == u'"') {
      if (text.size() < TEMPLATE_TEXT_MAX) text.push_back(u'"');
      m_Tokenizer->SkipCharacter();
      continue;
    }
    break;
  }
  NextToken();
  if (!TokenIsChar(u'"')) return TEMPLATE_ERR_EXPRESSION;
  node->SetText(text.c_str(), static_cast<int>(text.size()));
  return TakeParseBytes(LiteralBytes(text.size())) ? TEMPLATE_ERR_NONE : TEMPLATE_ERR_EXPRESSION;
}
