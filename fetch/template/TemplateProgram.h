// CTemplateProgram: a template script as the parser leaves it. Parsing a script costs far more
// than most runs of it, and a program runs the same few scripts for its whole life on several
// download threads at once, so a parsed script is kept and shared. What a run changes (the
// values of the string variables, where each pointer was last run) is therefore not kept in the
// tree: declarations carry a slot number into the run's own tables instead, and every name is
// resolved to its declaration once the parse is complete, so that running never writes to the
// tree.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "fetch/template/TemplateNode.h"
#include "platform/base/types.h"

class CTemplateProgram {
 public:
  CTemplateProgram();
  ~CTemplateProgram();
  CTemplateProgram(const CTemplateProgram&) = delete;
  CTemplateProgram& operator=(const CTemplateProgram&) = delete;

  // main and the lists of declarations.
  CTemplateListNode* m_Main;
  CTemplateNodeList m_Pointers;
  CTemplateNodeList m_Maps;
  CTemplateNodeList m_Globals;

  // ---- Names (the parser fills them; a run only reads them) ----
  // Makes a declaration that has just joined its list findable by name and gives a string
  // variable or a pointer its slot; an earlier declaration of the same name in that list keeps
  // precedence.
  void IndexDeclaration(CTemplateNodeList* list, CTemplateValue* declaration);
  // A string variable by name from a list: that list, each enclosing list, then the globals.
  CTemplateStringVariable* FindVariableFromList(CTemplateNodeList* list, LPCWSTR name) const;
  // The same from a node: its own child list first.
  CTemplateStringVariable* FindVariable(CTemplateNode* from, LPCWSTR name) const;
  CTemplatePointer* FindPointer(LPCWSTR name) const;
  CTemplateValue* FindMap(LPCWSTR name) const;

  // Once the parse is complete: every reference to a variable, pointer or map points at its
  // declaration, every literal holds its value, and what each add_day reads is listed.
  void Link();

  // What the parse of the program held (CTemplateMemory's count): a run that takes the program
  // from the cache counts it against its memory bound as the parse did.
  size_t m_HeldBytes = 0;

  int GetVariableCount() const { return m_VariableCount; }
  int GetPointerCount() const { return m_PointerCount; }
  // The variables an add_day statement reads, in the order of kAddDayVariableNames (null where
  // none is declared); null for a node that is no linked add_day.
  const std::vector<CTemplateStringVariable*>* GetAddDayVariables(const CTemplateNode* node) const;
  // For a map whose entries are all pairs of literals: each key's value (the first entry of a
  // key counts), so that a lookup need not evaluate the entries one by one. Null for any other.
  typedef std::unordered_map<std::u16string, std::u16string> LiteralMap;
  const LiteralMap* GetLiteralMap(const CTemplateValue* map) const;

 private:
  typedef std::unordered_map<std::u16string, CTemplateValue*> NameIndex;
  CTemplateStringVariable* FindDeclaredIn(const CTemplateNodeList* list,
                                          const std::u16string& key) const;
  void LinkNode(CTemplateNode* node);
  void LinkMap(CTemplateValue* map);

  // Names compare without regard to case, so each index is keyed by the name folded to lower
  // case. A script may declare tens of thousands of names; walking the lists for every
  // reference made parsing quadratic.
  NameIndex m_PointerNames;
  NameIndex m_MapNames;
  // The string declarations of each list (the global list, main's statements, every block and
  // body that declares one).
  std::unordered_map<const CTemplateNodeList*, NameIndex> m_VariableNames;
  int m_VariableCount;
  int m_PointerCount;
  // By the list the add_days are in.
  std::unordered_map<const CTemplateNodeList*, std::vector<CTemplateStringVariable*>>
      m_AddDayVariables;
  std::unordered_map<const CTemplateValue*, LiteralMap> m_LiteralMaps;
};
