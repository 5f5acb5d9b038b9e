#include "fetch/template/TemplateProgram.h"

#include "fetch/template/AddDayRecord.h"
#include "platform/text/wtext.h"

namespace {

// The key under which a name is indexed: names compare as _wcsicmp does, character by character
// through towlower.
std::u16string FoldName(LPCWSTR name) {
  std::u16string key(name ? name : u"");
  for (char16_t& c : key) c = towlower(c);
  return key;
}

// Every backslash goes; the character behind it stays as it is.
std::u16string ResolveEscapes(LPCWSTR s, int n) {
  std::u16string text;
  text.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    if (s[i] == u'\\') {
      if (i + 1 < n) text.push_back(s[++i]);
    } else {
      text.push_back(s[i]);
    }
  }
  return text;
}

// An expression whose value is the same on every evaluation within a run, with no effect: made
// of literals, the location code and the operators alone.
bool IsConstant(CTemplateNode* node) {
  switch (node->m_Kind) {
    case TNODE_LITERAL:
    case TNODE_CITY_CODE:
      return true;
    case TNODE_EXPRESSION:
    case TNODE_PLUS:
    case TNODE_DIFFERS:
    case TNODE_EQUALS:
    case TNODE_NOT:
      for (CTemplateNode* c = node->First(); c; c = c->m_Next) {
        if (!IsConstant(c)) return false;
      }
      return true;
    default:
      return false;
  }
}

// A statement that only moves the cursor, by arguments that are constant.
bool OnlyMovesTheCursor(CTemplateNode* statement) {
  switch (statement->m_Kind) {
    case TNODE_GO_START:
    case TNODE_SKIP_TAGS:
    case TNODE_SKIP_TO_TAGS:
      return true;
    case TNODE_SKIP_TO_TEXT:
    case TNODE_SKIP_TO_TEXT_BETWEEN_TAGS:
    case TNODE_SKIP_CHARS:
    case TNODE_SKIP_TO_CHARS: {
      CTemplateNode* argument = statement->First();
      return argument && !argument->m_Next && IsConstant(argument);
    }
    default:
      return false;
  }
}

// The value of an argument that is a literal alone, as the value stack would hold it (at most
// 1024 characters, up to a terminator); false for any other argument.
bool LiteralArgument(CTemplateNode* argument, std::u16string* value) {
  if (!argument || argument->m_Kind != TNODE_EXPRESSION) return false;
  CTemplateNode* term = argument->First();
  if (!term || term->m_Next || term->m_Kind != TNODE_LITERAL || !term->AsValue()) return false;
  const std::u16string& literal = term->AsValue()->m_Literal;
  value->assign(literal.c_str(), wcsnlen(literal.c_str(), TEMPLATE_TEXT_MAX));
  return true;
}

}  // namespace

CTemplateProgram::CTemplateProgram()
    : m_Main(new CTemplateListNode(TNODE_BLOCK)), m_VariableCount(0), m_PointerCount(0) {}

CTemplateProgram::~CTemplateProgram() { delete m_Main; }

void CTemplateProgram::IndexDeclaration(CTemplateNodeList* list, CTemplateValue* declaration) {
  std::u16string key = FoldName(declaration->GetText());
  if (list == &m_Pointers) {
    if (CTemplatePointer* pointer = declaration->AsPointer()) pointer->m_Slot = m_PointerCount++;
    m_PointerNames.emplace(std::move(key), declaration);
  } else if (list == &m_Maps) {
    m_MapNames.emplace(std::move(key), declaration);
  } else {
    if (CTemplateStringVariable* v = declaration->AsStringVariable()) v->m_Slot = m_VariableCount++;
    m_VariableNames[list].emplace(std::move(key), declaration);
  }
}

CTemplateStringVariable* CTemplateProgram::FindDeclaredIn(const CTemplateNodeList* list,
                                                          const std::u16string& key) const {
  auto names = m_VariableNames.find(list);
  if (names == m_VariableNames.end()) return nullptr;
  auto found = names->second.find(key);
  return found == names->second.end() ? nullptr : found->second->AsStringVariable();
}

CTemplateStringVariable* CTemplateProgram::FindVariableFromList(CTemplateNodeList* list,
                                                                LPCWSTR name) const {
  const std::u16string key = FoldName(name);
  // The innermost list first, then each enclosing list, then the globals.
  for (CTemplateNodeList* l = list; l;) {
    if (CTemplateStringVariable* v = FindDeclaredIn(l, key)) return v;
    CTemplateListNode* owner = l->m_Owner;
    if (!owner || l == &m_Globals) break;
    l = owner->m_List;
  }
  return FindDeclaredIn(&m_Globals, key);
}

CTemplateStringVariable* CTemplateProgram::FindVariable(CTemplateNode* from, LPCWSTR name) const {
  if (!from) return FindVariableFromList(nullptr, name);
  CTemplateNodeList* children = from->Children();
  return FindVariableFromList(children ? children : from->m_List, name);
}

CTemplatePointer* CTemplateProgram::FindPointer(LPCWSTR name) const {
  auto found = m_PointerNames.find(FoldName(name));
  return found == m_PointerNames.end() ? nullptr : found->second->AsPointer();
}

CTemplateValue* CTemplateProgram::FindMap(LPCWSTR name) const {
  auto found = m_MapNames.find(FoldName(name));
  return found == m_MapNames.end() ? nullptr : found->second;
}

const std::vector<CTemplateStringVariable*>* CTemplateProgram::GetAddDayVariables(
    const CTemplateNode* node) const {
  if (!node || node->m_Kind != TNODE_ADD_DAY) return nullptr;
  auto found = m_AddDayVariables.find(node->m_List);
  return found == m_AddDayVariables.end() ? nullptr : &found->second;
}

void CTemplateProgram::Link() {
  // A list of lists to walk rather than recursion: a script's nesting may use most of the
  // stack of the thread that parsed it.
  std::vector<CTemplateNodeList*> lists = {&m_Pointers, &m_Maps, &m_Globals, &m_Main->m_Children};
  while (!lists.empty()) {
    CTemplateNodeList* list = lists.back();
    lists.pop_back();
    for (CTemplateNode* n = list->First(); n; n = n->m_Next) {
      LinkNode(n);
      if (CTemplateNodeList* children = n->Children()) lists.push_back(children);
    }
  }
  for (CTemplateNode* n = m_Maps.First(); n; n = n->m_Next) {
    if (CTemplateValue* map = n->AsValue()) LinkMap(map);
  }
  for (CTemplateNode* n = m_Pointers.First(); n; n = n->m_Next) {
    CTemplatePointer* pointer = n->AsPointer();
    if (!pointer) continue;
    CTemplateNode* first = pointer->First();
    bool pure = first != nullptr;
    for (CTemplateNode* s = first; s && pure; s = s->m_Next) pure = OnlyMovesTheCursor(s);
    pointer->m_Pure = pure;
    pointer->m_StartsAtAreaStart = pure && first->m_Kind == TNODE_GO_START;
  }
}

const CTemplateProgram::LiteralMap* CTemplateProgram::GetLiteralMap(
    const CTemplateValue* map) const {
  auto found = m_LiteralMaps.find(map);
  return found == m_LiteralMaps.end() ? nullptr : &found->second;
}

void CTemplateProgram::LinkMap(CTemplateValue* map) {
  LiteralMap table;
  for (CTemplateNode* s = map->First(); s; s = s->m_Next) {
    CTemplateNode* a = s->First();
    std::u16string key, value;
    if (s->m_Kind != TNODE_KEY_VALUE || !a || !a->m_Next || a->m_Next->m_Next ||
        !LiteralArgument(a, &key) || !LiteralArgument(a->m_Next, &value)) {
      return;
    }
    table.emplace(std::move(key), std::move(value));
  }
  m_LiteralMaps.emplace(map, std::move(table));
}

void CTemplateProgram::LinkNode(CTemplateNode* node) {
  CTemplateValue* value = node->AsValue();
  switch (node->m_Kind) {
    case TNODE_LITERAL:
      if (value) value->m_Literal = ResolveEscapes(value->GetText(), value->GetTextLength());
      break;
    case TNODE_VARIABLE:
    case TNODE_ASSIGNMENT:
      if (value) value->m_Target = FindVariable(value, value->GetText());
      break;
    case TNODE_POINTER_REF:
    case TNODE_GO_TO:
      if (value) value->m_Declaration = FindPointer(value->GetText());
      break;
    case TNODE_MAP_LOOKUP:
      if (value) value->m_Declaration = FindMap(value->GetText());
      break;
    case TNODE_ADD_DAY: {
      // An add_day has no list of its own, so what it reads depends on its list alone: the
      // add_days of one list share one table (a table for each would hold far more than the
      // script they come from).
      std::vector<CTemplateStringVariable*>& variables = m_AddDayVariables[node->m_List];
      if (!variables.empty()) break;
      variables.resize(ADD_DAY_VARIABLE_COUNT);
      for (int i = 0; i < ADD_DAY_VARIABLE_COUNT; ++i) {
        variables[static_cast<size_t>(i)] = FindVariable(node, kAddDayVariableNames[i]);
      }
      break;
    }
    default:
      break;
  }
}
