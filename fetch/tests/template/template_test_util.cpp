/*
 * Puts scripts and fixtures on the test's device and turns a parse into plain values a test can
 * compare. Script text and fixtures both pass through WriteDeviceFile, and the returned path is
 * what ParseFile loads. ParseFile copies everything it needs out of its engine, so the result
 * outlives it.
 */
#include "template_test_util.h"

#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/text/wtext.h"

#include <fstream>
#include <sstream>

namespace tmpltest {

bool WriteDeviceFile(const std::u16string& devicePath, const std::string& bytes) {
  // The result is ignored because the call fails whenever an earlier test file has already created
  // the folder.
  CreateDirectoryW(u"\\templates", nullptr);
  HANDLE file = CreateFileW(devicePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // Empty content skips the write and still succeeds, since written stays 0 and equals the size. A
  // short write makes the final comparison fail.
  BOOL ok = bytes.empty() || WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()),
                                       &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

std::u16string WriteScript(const std::string& text, const std::u16string& name) {
  std::u16string path = u"\\templates\\" + name;
  WriteDeviceFile(path, text);
  return path;
}

std::u16string WriteScriptUtf16(const std::u16string& text, const std::u16string& name) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    // The low byte goes first to match the FF FE mark: U+00E9 becomes E9 00. A surrogate pair is
    // written as its two units in order.
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  std::u16string path = u"\\templates\\" + name;
  WriteDeviceFile(path, bytes);
  return path;
}

namespace {

// Declared ahead because DumpList and DumpNode call each other to descend the tree.
void DumpNode(CTemplateNode* node, std::string& out);

void DumpList(CTemplateNodeList* list, std::string& out) {
  bool first = true;
  for (CTemplateNode* n = list->First(); n; n = n->m_Next) {
    if (!first) out += " ";
    first = false;
    DumpNode(n, out);
  }
}

void DumpNode(CTemplateNode* node, std::string& out) {
  out += std::to_string(node->m_Kind);
  if (CTemplateValue* v = node->AsValue()) {
    out += "(" + nvtext::ToUtf8(v->GetText());
    if (CTemplateSearchNode* s = node->AsSearchNode()) out += s->m_CaseSensitive ? ",true" : ",false";
    out += ")";
  }
  if (CTemplateNodeList* children = node->Children()) {
    // An empty child list prints no braces, so it looks the same as a node without children. A
    // node of kind 5 holding a value a of kind 7 prints as 5{7(a)}.
    if (children->First()) {
      out += "{";
      DumpList(children, out);
      out += "}";
    }
  }
}

}  // namespace

std::string DumpTree(CTemplateEngine& engine) {
  std::string out;
  out += "P[";
  DumpList(&engine.GetPointerList(), out);
  out += "] M[";
  DumpList(&engine.GetMapList(), out);
  out += "] G[";
  DumpList(&engine.GetGlobalList(), out);
  out += "] ";
  if (engine.GetMainBlock()) DumpNode(engine.GetMainBlock(), out);
  return out;
}

ParseResult ParseFile(const std::u16string& devicePath) {
  ParseResult result;
  CTemplateEngine engine(Deadline::In(600000));
  engine.SetTemplatePath(devicePath.c_str());
  result.loaded = engine.LoadFile();
  // After a failed load, code and line keep their -1 and the tree stays empty.
  if (!result.loaded) return result;
  result.code = engine.ParseProgram();
  result.line = engine.GetLineCounter();
  engine.CloseFile();
  // The tree is dumped whatever code the parse returned, so after an error it shows the nodes the
  // engine holds by then.
  result.tree = DumpTree(engine);
  return result;
}

ParseResult ParseText(const std::string& script) { return ParseFile(WriteScript(script)); }

std::string ReadFixture(const std::string& name) {
  // Binary mode keeps line ends and byte-order marks as they are in the fixture.
  std::ifstream in(std::string(NV_TEST_DATA_DIR) + "/fixtures/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::u16string InstallFixture(const std::string& name) {
  std::u16string path = u"\\templates\\" + nvtext::FromUtf8(name);
  WriteDeviceFile(path, ReadFixture(name));
  return path;
}

HttpFixtureServer::HttpFixtureServer() {
  // A failed start forces the port to 0, which is what Running tests, whatever the call left in
  // m_port.
  if (!peers::StartHttpServer(&m_server, &m_port, NV_TEST_DATA_DIR "/fixtures")) m_port = 0;
}

std::u16string HttpFixtureServer::Host() const {
  return u"127.0.0.1:" + nvtext::FromUtf8(std::to_string(m_port));
}

}  // namespace tmpltest
