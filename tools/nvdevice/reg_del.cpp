// nvdevice reg del: deletes a value, or a key with its sub-keys.
#include <string>

#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "tools/nvdevice/commands.h"
#include "tools/nvdevice/common.h"
#include "tools/nvdevice/regfile.h"

namespace nvdevice {

// One argument deletes the key, two delete a value in it. An empty second argument names the key's
// default value.
int RegDel(int argc, char** argv) {
  if (argc < 1 || argc > 2) return Usage();
  KeyArg key;
  if (!ParseKey(argv[0], &key)) return Fail("unknown key " + std::string(argv[0]));
  if (argc == 1) {
    // An empty sub-key path means the root itself, which is refused before the registry is
    // touched.
    if (key.sub.empty()) return Fail("a root key cannot be deleted");
    LONG r = RegDeleteKeyW(key.root, key.sub.c_str());
    if (r != ERROR_SUCCESS) return Fail("key " + key.text + ": " + Win32Error(r));
    return 0;
  }
  std::u16string name;
  if (!nvtext::FromUtf8Strict(argv[1], &name)) return Fail("the value name is not UTF-8");
  HKEY h = nullptr;
  LONG r = RegOpenKeyExW(key.root, key.sub.c_str(), 0, KEY_WRITE, &h);
  if (r != ERROR_SUCCESS) return Fail("key " + key.text + ": " + Win32Error(r));
  r = RegDeleteValueW(h, name.c_str());
  RegCloseKey(h);
  // A value that does not exist is an error here, whereas RegImport accepts it as already deleted.
  // The key is closed before this test so that both outcomes release it.
  if (r != ERROR_SUCCESS) return Fail("value " + std::string(argv[1]) + ": " + Win32Error(r));
  return 0;
}

}  // namespace nvdevice
