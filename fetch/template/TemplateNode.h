// The syntax tree of a template script. Every node has a kind (the fixed codes below), and the
// links of the doubly linked list it is in. List nodes own a child list; value nodes add a text
// (names, keywords, literals), string variables a value, pointers a saved page position and
// search nodes a case flag. Destroying a node destroys its children.
#pragma once

#include <string>

#include "core/text/ShortString.h"
#include "platform/base/types.h"

// Node kinds. The codes are fixed; 9, 17, 30, 37, 41 and 42 are not used.
enum {
  TNODE_POINTER = 1,      // pointer declaration: name, the pointer's statements
  TNODE_MAP = 2,          // map declaration: name, the map's statements
  TNODE_STRING = 3,       // string declaration: name, the initializer
  TNODE_LITERAL = 4,      // string literal; also every value-stack entry
  TNODE_VARIABLE = 5,     // reference to a string variable
  TNODE_POINTER_REF = 6,  // reference to a pointer
  TNODE_KEY_VALUE = 7,    // key_value(a, b)
  TNODE_MAP_LOOKUP = 8,   // m[e]
  TNODE_EXPRESSION = 10,  // one term, then at most one operator node
  TNODE_GO_START = 11,
  TNODE_SKIP_TAGS = 12,
  TNODE_SKIP_TO_TAGS = 13,
  TNODE_BEGIN_VAR = 14,
  TNODE_ADD_DAY = 15,
  TNODE_SKIP_TO_TEXT_BETWEEN_TAGS = 16,
  TNODE_SKIP_CHARS = 18,
  TNODE_SKIP_TO_CHARS = 19,
  TNODE_GET_DAY = 20,
  TNODE_IS_TODAY = 21,
  TNODE_IS_IMAGE_URL_ENABLED = 22,
  TNODE_ONLY_IF_IMAGE_URL_NOT_CONFIGURED = 23,
  TNODE_IS_ALERTS_ENABLED = 24,
  TNODE_GET_DAYOFMONTH = 25,
  TNODE_GET_FILE_NAME = 26,
  TNODE_SKIP_TO_TEXT = 27,
  TNODE_SELECT_AREA = 28,
  TNODE_PLUS = 29,     // "+"
  TNODE_DIFFERS = 31,  // "$"
  TNODE_EQUALS = 32,   // "~"
  TNODE_NOT = 33,      // "!"
  TNODE_ASSIGNMENT = 34,
  TNODE_OPEN_URL = 35,
  TNODE_CITY_CODE = 36,
  TNODE_END_VAR = 38,
  TNODE_IF = 39,
  TNODE_WHILE = 40,
  TNODE_BLOCK = 43,  // main and the body of if and while
  TNODE_GO_TO = 44,  // go_to(pointer): name of the pointer
  TNODE_FAIL = 45,   // fail_run(e): the reason expression
};

// Longest text of a node and longest value of a script.
#define TEMPLATE_TEXT_MAX 1024

class CTemplateNodeList;
class CTemplateListNode;
class CTemplateValue;
class CTemplateStringVariable;
class CTemplatePointer;
class CTemplateSearchNode;

class CTemplateNode {
 public:
  explicit CTemplateNode(int kind = 0);
  virtual ~CTemplateNode();
  CTemplateNode(const CTemplateNode&) = delete;
  CTemplateNode& operator=(const CTemplateNode&) = delete;

  // The operation that no node kind gives a meaning.
  virtual void Touch() {}
  virtual CTemplateNode* Self() { return this; }
  virtual CTemplateListNode* AsList() { return nullptr; }
  virtual CTemplateNodeList* Children() { return nullptr; }
  virtual CTemplateStringVariable* AsStringVariable() { return nullptr; }
  virtual CTemplatePointer* AsPointer() { return nullptr; }
  virtual CTemplateSearchNode* AsSearchNode() { return nullptr; }
  virtual CTemplateValue* AsValue() { return nullptr; }
  virtual CTemplateNode* First() { return nullptr; }

  int m_Kind;
  CTemplateNode* m_Next;
  CTemplateNode* m_Previous;
  // The list this node is in (set by the parser as soon as it knows where the node goes), so
  // that names can be looked up through the enclosing lists.
  CTemplateNodeList* m_List;
};

// A list head: its next is the first element.
class CTemplateNodeList : public CTemplateNode {
 public:
  CTemplateNodeList();
  ~CTemplateNodeList() override;

  CTemplateNode* First() override { return m_Next; }

  // Links the node behind the last one; a node of kind 0 (or none) is refused.
  bool Append(CTemplateNode* node);
  // Unlinks a node of this list and deletes it; false for a node that is not in the list.
  bool Remove(CTemplateNode* node);
  void Clear();
  CTemplateNode* Last() { return m_Last; }
  int Count() const { return m_Count; }

  // The list node whose children this list is; null for the engine's own lists.
  CTemplateListNode* m_Owner;

 private:
  // Kept so that appending (the value stack appends and removes all the time) does not walk.
  CTemplateNode* m_Last;
  int m_Count;
};

class CTemplateListNode : public CTemplateNode {
 public:
  explicit CTemplateListNode(int kind = 0);
  CTemplateListNode* AsList() override { return this; }
  CTemplateNodeList* Children() override { return &m_Children; }
  CTemplateNode* First() override { return m_Children.First(); }

  CTemplateNodeList m_Children;
};

class CTemplateValue : public CTemplateListNode {
 public:
  CTemplateValue();
  CTemplateValue* AsValue() override { return this; }

  // Cut to 1024 characters.
  void SetText(LPCWSTR text, int length = -1);
  LPCWSTR GetText() const { return m_Text.GetText() ? m_Text.GetText() : u""; }
  int GetTextLength() const { return m_Text.GetText() ? m_Text.GetLength() : 0; }

  CShortString m_Text;
  // Set once the parse is complete (CTemplateProgram::Link), so that a run only reads the tree:
  // for a variable reference or an assignment, the variable the name resolves to; for a pointer
  // reference, go_to or a map lookup, the pointer or map it names; for a literal, its value with
  // the escapes resolved.
  CTemplateStringVariable* m_Target;
  CTemplateValue* m_Declaration;
  std::u16string m_Literal;
};

// A declaration's value lives in the run that uses it (the tree is shared between runs): its
// slot is the declaration's index into the run's table of values. An assignment has none.
class CTemplateStringVariable : public CTemplateValue {
 public:
  CTemplateStringVariable();
  CTemplateStringVariable* AsStringVariable() override { return this; }

  int m_Slot;
};

// Where a pointer was last run is the run's: the slot indexes the run's table of positions.
class CTemplatePointer : public CTemplateValue {
 public:
  CTemplatePointer();
  CTemplatePointer* AsPointer() override { return this; }

  int m_Slot;
  // Set by Link: the pointer's statements only move the cursor, with arguments that are the same
  // on every pass, so where it ends depends on nothing but the page, the area and, unless it
  // begins with go_start, where it starts.
  bool m_Pure;
  bool m_StartsAtAreaStart;
};

class CTemplateSearchNode : public CTemplateValue {
 public:
  CTemplateSearchNode();
  CTemplateSearchNode* AsSearchNode() override { return this; }

  // 1: the text is compared exactly; 0: without regard to case.
  INT32 m_CaseSensitive;
};
