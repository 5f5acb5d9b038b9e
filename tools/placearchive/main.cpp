// nvplacearchive: packs the place lists (data/places/entries) into the password-protected ZIP
// archive "locations.spd" that the updater reads. Build tool only; the suite never links it.
//
//   nvplacearchive OUTPUT FOLDER [PASSWORD]
//
// Every file of FOLDER becomes an entry of its own name, deflated and encrypted with the password
// (the updater's built-in one when none is given).
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/archive/zip_crypto.h"

namespace {

const char kDefaultPassword[] = "Tq7vWmR2pLx9KdNe4HsYb8CuFj3GaZo6";

// Writes the low 16 bits with the low byte first, as ZIP stores numbers, whatever the machine's
// own byte order: 0x1234 goes out as 34 12.
void Put16(std::string* out, uint32_t v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
}

void Put32(std::string* out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

bool Deflate(const std::string& bytes, std::string* out) {
  z_stream z = {};
  // Negative window bits give a bare deflate stream without zlib's header and checksum, which is
  // what a ZIP entry holds.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  // The bound covers the worst case, so one Z_FINISH call can reach the end of the stream; any
  // other outcome than Z_STREAM_END is a failure.
  out->resize(deflateBound(&z, static_cast<uLong>(bytes.size())));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out->data());
  z.avail_out = static_cast<uInt>(out->size());
  const int result = deflate(&z, Z_FINISH);
  out->resize(z.total_out);
  deflateEnd(&z);
  return result == Z_STREAM_END;
}

// One entry: deflated, then encrypted behind the 12-byte header whose last byte is the CRC's
// high byte.
struct Entry {
  std::string name;
  // The CRC and the size describe the plain bytes, while data holds the encrypted ones with their
  // header.
  uint32_t crc = 0;
  uint32_t size = 0;
  std::string data;
  // Where the entry's local header starts; set by ZipOf as it writes the entry and used again in
  // the directory.
  uint32_t offset = 0;
};

// The order matters: the CRC of the plain bytes must exist before the header is made, and the
// header and the data must pass through the same cipher object, whose state moves on with each
// byte.
bool MakeEntry(const std::string& name, const std::string& bytes, const char* password,
               std::mt19937* random, Entry* entry) {
  std::string packed;
  if (!Deflate(bytes, &packed)) return false;
  entry->name = name;
  entry->crc = static_cast<uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  entry->size = static_cast<uint32_t>(bytes.size());
  nvzip::CZipCrypto crypto(password);
  // Fills all but the last place of the header with random bytes.
  for (size_t i = 0; i + 1 < nvzip::kCryptHeaderSize; ++i)
    entry->data.push_back(static_cast<char>(crypto.Encrypt(static_cast<uint8_t>((*random)() & 0xFF))));
  // The check byte lets a reader notice a wrong password early: for a CRC of 0xA1B2C3D4 it is
  // 0xA1.
  entry->data.push_back(static_cast<char>(crypto.Encrypt(static_cast<uint8_t>(entry->crc >> 24))));
  for (char c : packed) entry->data.push_back(static_cast<char>(crypto.Encrypt(static_cast<uint8_t>(c))));
  return true;
}

// Writes the run of fields that the local header and the directory record share, so that both
// describe an entry alike.
void PutHeaderFields(std::string* out, const Entry& e) {
  Put16(out, 20);         // version needed
  Put16(out, 1);          // encrypted
  Put16(out, 8);          // deflated
  Put16(out, 0);          // time
  Put16(out, 0x21);       // date: 1980-01-01
  Put32(out, e.crc);
  // This size includes the 12 bytes of the encryption header; the next one is that of the plain
  // content.
  Put32(out, static_cast<uint32_t>(e.data.size()));
  Put32(out, e.size);
  Put16(out, static_cast<uint32_t>(e.name.size()));
  Put16(out, 0);          // extra field
}

// Lays out the entries, then the directory, then the end record. The entries are not const because
// their offsets are noted on the way.
std::string ZipOf(std::vector<Entry>& entries) {
  std::string out;
  for (Entry& e : entries) {
    e.offset = static_cast<uint32_t>(out.size());
    Put32(&out, 0x04034b50);
    PutHeaderFields(&out, e);
    out += e.name;
    out += e.data;
  }
  const uint32_t directory = static_cast<uint32_t>(out.size());
  for (const Entry& e : entries) {
    Put32(&out, 0x02014b50);
    Put16(&out, 20);  // made by
    PutHeaderFields(&out, e);
    Put16(&out, 0);   // comment
    Put16(&out, 0);   // disk
    Put16(&out, 0);   // internal attributes
    Put32(&out, 0);   // external attributes
    Put32(&out, e.offset);
    out += e.name;
  }
  const uint32_t directorySize = static_cast<uint32_t>(out.size()) - directory;
  Put32(&out, 0x06054b50);
  Put16(&out, 0);
  Put16(&out, 0);
  Put16(&out, static_cast<uint32_t>(entries.size()));
  // The count is written twice, for this disk and for the whole archive, which are the same here.
  Put16(&out, static_cast<uint32_t>(entries.size()));
  Put32(&out, directorySize);
  Put32(&out, directory);
  Put16(&out, 0);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: nvplacearchive OUTPUT FOLDER [PASSWORD]\n");
    return 1;
  }
  const char* password = argc == 4 ? argv[3] : kDefaultPassword;
  std::vector<std::filesystem::path> files;
  std::error_code error;
  // With an error code passed, a folder that cannot be opened gives an empty loop and is reported
  // below.
  for (const auto& entry : std::filesystem::directory_iterator(argv[2], error))
    if (entry.is_regular_file()) files.push_back(entry.path());
  if (error) {
    std::fprintf(stderr, "nvplacearchive: %s: %s\n", argv[2], error.message().c_str());
    return 1;
  }
  // Directory order is unspecified. Sorting fixes both the order of the entries and which random
  // bytes each one draws.
  std::sort(files.begin(), files.end());
  // A fixed seed: the same lists make the same archive.
  std::mt19937 random(20091014u);
  std::vector<Entry> entries;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Entry entry;
    if (in.bad() || !MakeEntry(file.filename().string(), bytes, password, &random, &entry)) {
      std::fprintf(stderr, "nvplacearchive: cannot add %s\n", file.string().c_str());
      return 1;
    }
    entries.push_back(std::move(entry));
  }
  const std::string zip = ZipOf(entries);
  // The archive is built under a temporary name and renamed at the end, so a failed write leaves
  // an existing output untouched.
  const std::string temporary = std::string(argv[1]) + ".part";
  {
    // The enclosing block closes the stream before the rename.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(zip.data(), static_cast<std::streamsize>(zip.size()));
    if (!out.good()) {
      std::fprintf(stderr, "nvplacearchive: cannot write %s\n", temporary.c_str());
      std::remove(temporary.c_str());
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), argv[1]) != 0) {
    std::remove(temporary.c_str());
    return 1;
  }
  return 0;
}
