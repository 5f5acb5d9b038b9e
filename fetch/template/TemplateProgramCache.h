// CTemplateProgramCache: the parsed template scripts of the program, one per file. The feed
// runners run the same few scripts for every location on every download, on several threads at
// once; parsing each time cost more than running. A kept program is used only while its file
// holds exactly the bytes it was parsed from (a script edited in place, even within the same
// second and at the same size, is parsed again). Scripts that do not parse are not kept.
#pragma once

#include <memory>
#include <string>

#include "fetch/template/TemplateProgram.h"
#include "platform/base/types.h"

class CTemplateProgramCache {
 public:
  // The whole of a script file as it is now; false when it cannot be read. A file of more than
  // most bytes is not read: bytes stay empty and *size (when asked) tells its size.
  [[nodiscard]] static bool ReadScript(LPCWSTR path, std::string* bytes, size_t most,
                                       unsigned long long* size = nullptr);

  // The program parsed from exactly these bytes of the file at path, or null.
  [[nodiscard]] static std::shared_ptr<CTemplateProgram> Find(const std::u16string& path,
                                                              const std::string& bytes);

  // Keeps a program parsed from these bytes of the file at path, in place of the one before.
  static void Keep(const std::u16string& path, std::string bytes,
                   std::shared_ptr<CTemplateProgram> program);

  // Drops every kept program (a new device, or a test case of its own).
  static void Forget();
};
