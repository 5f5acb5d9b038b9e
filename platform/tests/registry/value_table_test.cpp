// The table of one key's values as the cache keeps them: fitted to its size after a load, it
// holds the same values, finds them by name, and takes further values, replacements and removals
// as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry/value_table.h"

namespace {

std::vector<BYTE> Bytes(const std::u16string& text) {
  const BYTE* p = reinterpret_cast<const BYTE*>(text.c_str());
  return std::vector<BYTE>(p, p + (text.size() + 1) * 2);
}

std::vector<BYTE> Wide(size_t size) {
  std::vector<BYTE> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>(i * 7 + 1);
  return bytes;
}

std::u16string Lower(std::u16string s) {
  for (char16_t& c : s) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  return s;
}

// A name folds to its ASCII capitals made small unless a fold of its own is given.
struct Value {
  std::u16string name;
  DWORD type;
  std::vector<BYTE> data;
  std::u16string fold = {};
  std::u16string Fold() const { return fold.empty() ? Lower(name) : fold; }
};

void Add(nvreg::ValueTable& table, const Value& v) {
  table.Append(v.name, v.Fold(), v.type, v.data.data(), v.data.size());
}

void ExpectHolds(const nvreg::ValueTable& table, const std::vector<Value>& values) {
  ASSERT_EQ(table.size(), values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(i);
    const nvreg::ValueTable::Entry& e = table.at(i);
    EXPECT_EQ(table.Name(e), values[i].name);
    EXPECT_EQ(table.Find(values[i].Fold()), static_cast<long>(i));
    EXPECT_EQ(e.type, values[i].type);
    std::vector<BYTE> out(e.dataLen + 1, 0xEE);
    table.CopyData(e, out.data());
    EXPECT_EQ(std::vector<BYTE>(out.begin(), out.begin() + e.dataLen), values[i].data);
    EXPECT_EQ(out[e.dataLen], 0xEE);
  }
  EXPECT_EQ(table.Find(u"missing"), -1);
  EXPECT_EQ(table.Find(u"ΩMEGA"), -1);  // a name is found by its fold only
}

TEST(ValueTable, FittedTableKeepsItsValuesAndTakesMore) {
  std::vector<Value> values;
  for (int i = 0; i < 150; ++i) {
    const std::u16string n = u"WD" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                             std::u16string(1, static_cast<char16_t>(u'0' + i / 26));
    switch (i % 4) {
      case 0:
        values.push_back({n, 1, Bytes(u"12.500000|3|Text " + n)});
        break;
      case 1:
        values.push_back({n, 4, {7, 0, 7, 0}});
        break;
      case 2:
        values.push_back({n, 3, Wide(static_cast<size_t>(i % 13))});
        break;
      default:
        values.push_back({n, 3, {}});
        break;
    }
  }
  // Folds beyond ASCII are kept apart from their names; a name that only looks like another's
  // fold is found by its own.
  values.push_back({u"ΩMEGA", 1, Bytes(u"omega"), u"ωmega"});
  values.push_back({u"Ωmega", 1, Bytes(u"omega"), u"ωmega2"});
  values.push_back({u"ωmega", 1, Bytes(u"small omega"), u"ωmega3"});
  values.push_back({u"Large", 3, Wide(20000)});
  values.push_back({u"LargeText", 1, Bytes(std::u16string(9000, u'x'))});
  nvreg::ValueTable table;
  for (const Value& v : values) Add(table, v);
  const size_t grown = table.Bytes();
  table.ShrinkToFit();
  ExpectHolds(table, values);
  EXPECT_LE(table.Bytes(), grown);
  table.ShrinkToFit();  // a fitted table stays as it is
  ExpectHolds(table, values);

  for (int i = 0; i < 26; ++i) {
    values.push_back({u"After" + std::u16string(1, static_cast<char16_t>(u'A' + i)), 1,
                      Bytes(u"added after fitting")});
    Add(table, values.back());
  }
  values[3].data = Bytes(u"replaced");
  table.Replace(3, 1, values[3].data.data(), values[3].data.size());
  values[3].type = 1;
  table.Erase(5);
  values.erase(values.begin() + 5);
  ExpectHolds(table, values);
  table.ShrinkToFit();
  ExpectHolds(table, values);
}

// A fitted key that gains a value (a location's alerts, stored after its forecast) takes a chunk
// the size of a new table's first for it, not one the size of the key: a program's first load
// fits every key it reads and then gives many of them a few values more.
TEST(ValueTable, AFittedTableGrowsBySmallChunks) {
  nvreg::ValueTable table;
  std::vector<Value> values;
  for (int i = 0; i < 200; ++i) {
    values.push_back({u"WD" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                          std::u16string(1, static_cast<char16_t>(u'0' + i / 26)),
                      1, Bytes(u"12.500000|3|4|5|a forecast text of some length")});
    Add(table, values.back());
  }
  table.ShrinkToFit();
  const size_t fitted = table.Bytes();
  ASSERT_GT(fitted, size_t{8000});
  values.push_back({u"AlertMsg00", 1, Bytes(u"Flood warning for low-lying areas")});
  Add(table, values.back());
  // The entry and index arrays may double; the data takes one small chunk.
  const size_t arrays = 200 * (sizeof(nvreg::ValueTable::Entry) + 2 * sizeof(uint32_t));
  EXPECT_LE(table.Bytes() - fitted, arrays + 512);
  ExpectHolds(table, values);
}

TEST(ValueTable, EmptyAndDatalessTablesFit) {
  nvreg::ValueTable empty;
  empty.ShrinkToFit();
  ExpectHolds(empty, {});
  nvreg::ValueTable dataless;
  const std::vector<Value> values = {{u"A", 3, {}}, {u"B", 3, {}}};
  for (const Value& v : values) Add(dataless, v);
  dataless.ShrinkToFit();
  ExpectHolds(dataless, values);
}

// Text is narrowed into the free room of the table's chunk while it is tested: a value that
// turns out not to narrow (a character past the first 256 at its end, in a whole word of it or
// in its last few bytes) leaves that room to the values after it, each of which keeps its own
// bytes.
TEST(ValueTable, TextThatDoesNotNarrowLeavesItsNeighboursWhole) {
  std::vector<Value> values;
  for (int i = 0; i < 60; ++i) {
    const std::u16string n = u"V" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                             std::u16string(1, static_cast<char16_t>(u'0' + i / 26));
    const std::u16string text = u"Station " + n + std::u16string(static_cast<size_t>(i % 9), u'.');
    switch (i % 5) {
      case 0: values.push_back({n, 1, Bytes(text)}); break;
      case 1: values.push_back({n, 1, Bytes(text + u"Ω")}); break;         // in a whole word
      case 2: values.push_back({n, 1, Bytes(text + u"ąb")}); break;        // a few bytes on
      case 3: values.push_back({n, 3, Bytes(u"\u0100" + text)}); break;    // at the start
      default: {
        std::vector<BYTE> odd = Bytes(text);
        odd.pop_back();  // an odd size never narrows
        values.push_back({n, 3, odd});
        break;
      }
    }
  }
  nvreg::ValueTable table;
  for (const Value& v : values) Add(table, v);
  ExpectHolds(table, values);
  table.ShrinkToFit();
  ExpectHolds(table, values);
}

}  // namespace
