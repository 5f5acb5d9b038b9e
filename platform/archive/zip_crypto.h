// The ZIP format's traditional password encryption (the one the data archives use), written
// here because the system's minizip is built without it. Shared by the layer's archive reader
// and the build tool that makes the archives.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nvzip {

// The length of the encryption header in front of an entry's data.
constexpr size_t kCryptHeaderSize = 12;

class CZipCrypto {
 public:
  explicit CZipCrypto(const char* password);

  uint8_t Decrypt(uint8_t c);
  uint8_t Encrypt(uint8_t p);

 private:
  uint8_t KeyByte() const;
  void Update(uint8_t p);

  uint32_t m_Keys[3];
};

}  // namespace nvzip
