/*
 * Builds and frees the script tree as doubly linked lists whose head is itself a node, so the
 * first element's m_Previous is the head, not null. Append hands a node to its list, which deletes
 * it in Remove, Clear or its destructor. Deleting a list node destroys its children too, so
 * deletion recurses by nesting depth.
 */
#include "fetch/template/TemplateNode.h"

#include "platform/text/wtext.h"

CTemplateNode::CTemplateNode(int kind)
    : m_Kind(kind), m_Next(nullptr), m_Previous(nullptr), m_List(nullptr) {}

CTemplateNode::~CTemplateNode() = default;

CTemplateNodeList::CTemplateNodeList() : m_Owner(nullptr), m_Last(nullptr), m_Count(0) {}

CTemplateNodeList::~CTemplateNodeList() { Clear(); }

bool CTemplateNodeList::Append(CTemplateNode* node) {
  // List heads have kind 0 and are refused here too; after false the caller still owns the node.
  if (!node || node->m_Kind == 0) return false;
  node->m_Next = nullptr;
  node->m_List = this;
  if (m_Last) {
    m_Last->m_Next = node;
    node->m_Previous = m_Last;
  } else {
    m_Next = node;
    node->m_Previous = this;
  }
  m_Last = node;
  ++m_Count;
  return true;
}

bool CTemplateNodeList::Remove(CTemplateNode* node) {
  if (!node || node->m_List != this) return false;
  if (node->m_Previous) node->m_Previous->m_Next = node->m_Next;
  if (node->m_Next) {
    node->m_Next->m_Previous = node->m_Previous;
  } else {
    // When the only element goes, m_Last becomes null rather than the head, so Last() never
    // returns the head.
    m_Last = (node->m_Previous == this) ? nullptr : node->m_Previous;
  }
  --m_Count;
  delete node;
  return true;
}

void CTemplateNodeList::Clear() {
  // Iterative, so that a long list never deepens the stack.
  CTemplateNode* node = m_Next;
  m_Next = nullptr;
  m_Last = nullptr;
  m_Count = 0;
  while (node) {
    CTemplateNode* next = node->m_Next;
    delete node;
    node = next;
  }
}

CTemplateListNode::CTemplateListNode(int kind) : CTemplateNode(kind) { m_Children.m_Owner = this; }

CTemplateValue::CTemplateValue()
    : CTemplateListNode(TNODE_LITERAL), m_Target(nullptr), m_Declaration(nullptr) {}

// A negative length means up to the terminator; otherwise text[length] must be readable. With 1500
// characters and length -1, n is 1024 and the buffer branch cuts the text.
void CTemplateValue::SetText(LPCWSTR text, int length) {
  if (!text) text = u"";
  size_t n = length < 0 ? wcsnlen(text, TEMPLATE_TEXT_MAX) : static_cast<size_t>(length);
  if (n > TEMPLATE_TEXT_MAX) n = TEMPLATE_TEXT_MAX;
  // CShortString reads up to the terminator, so the part is copied through a bounded buffer
  // when it is shorter than the text.
  if (text[n] == 0) {
    m_Text.Assign(text, static_cast<int>(n));
  } else {
    WCHAR buffer[TEMPLATE_TEXT_MAX + 1];
    for (size_t i = 0; i < n; ++i) buffer[i] = text[i];
    buffer[n] = 0;
    m_Text.Assign(buffer, static_cast<int>(n));
  }
}

// Replaces the literal kind set by CTemplateValue; slot -1 indexes no value.
CTemplateStringVariable::CTemplateStringVariable() : m_Slot(-1) { m_Kind = TNODE_STRING; }

CTemplatePointer::CTemplatePointer() : m_Slot(-1), m_Pure(false), m_StartsAtAreaStart(false) {}

CTemplateSearchNode::CTemplateSearchNode() : m_CaseSensitive(0) {}
