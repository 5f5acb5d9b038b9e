// The traditional ZIP encryption (see zip_crypto.h): three keys stirred by each plain byte.
#include "platform/archive/zip_crypto.h"

namespace nvzip {
namespace {

// Folds one byte into a reflected CRC-32. Subtracting the low bit from zero gives a mask of all
// ones or all zeros, so the polynomial goes in only when a one is shifted out.
uint32_t Crc32Byte(uint32_t crc, uint8_t b) {
  crc ^= b;
  for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  return crc;
}

}  // namespace

CZipCrypto::CZipCrypto(const char* password) : m_Keys{0x12345678u, 0x23456789u, 0x34567890u} {
  for (const char* p = password; p && *p; ++p) Update(static_cast<uint8_t>(*p));
}

uint8_t CZipCrypto::KeyByte() const {
  const uint32_t temp = (m_Keys[2] | 2u) & 0xFFFFu;
  return static_cast<uint8_t>((temp * (temp ^ 1u)) >> 8);
}

void CZipCrypto::Update(uint8_t p) {
  m_Keys[0] = Crc32Byte(m_Keys[0], p);
  m_Keys[1] = (m_Keys[1] + (m_Keys[0] & 0xFFu)) * 134775813u + 1u;
  m_Keys[2] = Crc32Byte(m_Keys[2], static_cast<uint8_t>(m_Keys[1] >> 24));
}

uint8_t CZipCrypto::Decrypt(uint8_t c) {
  const uint8_t p = c ^ KeyByte();
  // Both directions stir the keys with the plain byte, after KeyByte is taken, so bytes must pass
  // in order with none skipped.
  Update(p);
  return p;
}

uint8_t CZipCrypto::Encrypt(uint8_t p) {
  const uint8_t c = p ^ KeyByte();
  Update(p);
  return c;
}

}  // namespace nvzip
