// Helpers of the template tests: scripts written into the test's device, the parse result of a
// script, and a compact text form of the syntax tree.
#pragma once

#include <string>
#include <vector>

#include "fetch/template/TemplateEngine.h"
#include "platform/testing/peers/peers.h"

namespace tmpltest {

// Writes bytes to a device file, creating the folder "\templates" first.
bool WriteDeviceFile(const std::u16string& devicePath, const std::string& bytes);

// A script as 8-bit text (Windows-1252 bytes as given) or as UTF-16 little-endian with a
// byte-order mark.
std::u16string WriteScript(const std::string& text, const std::u16string& name = u"t.cwf");
std::u16string WriteScriptUtf16(const std::u16string& text, const std::u16string& name = u"u.cwf");

struct ParseResult {
  bool loaded = false;
  int code = -1;
  int line = -1;
  std::string tree;  // DumpTree of the engine after parsing
};

// Loads and parses a device file with a fresh engine.
ParseResult ParseFile(const std::u16string& devicePath);
ParseResult ParseText(const std::string& script);

// "kind(text){children}" for every node; pointers, maps and globals first.
std::string DumpTree(CTemplateEngine& engine);

// Copies a file of the fixtures folder into the device's "\templates" folder.
std::u16string InstallFixture(const std::string& name);
std::string ReadFixture(const std::string& name);

// The fixtures folder served over HTTP by the test server on a free loopback port, for the life
// of the object.
class HttpFixtureServer {
 public:
  HttpFixtureServer();
  HttpFixtureServer(const HttpFixtureServer&) = delete;
  HttpFixtureServer& operator=(const HttpFixtureServer&) = delete;

  bool Running() const { return m_port > 0; }
  int Port() const { return m_port; }
  // "127.0.0.1:<port>", the location code the fixture scripts build their addresses from.
  std::u16string Host() const;

 private:
  peers::Peer m_server;
  int m_port = 0;
};

}  // namespace tmpltest
