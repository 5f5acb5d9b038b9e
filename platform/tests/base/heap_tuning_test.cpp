// The heap thresholds every program starts with: a freed block stays in the heap for the next
// thread instead of going back to the system (each return makes the kernel flush the other
// threads' address translations), and only blocks past the own-mapping size get mappings of
// their own. The C library's defaults fail both cases.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>
#include <ostream>
#include <string>

#include "platform/base/heap_tuning.h"
#include "platform/testing/testing.h"

namespace {

// Kept where the compiler cannot see it, so that no allocation below is left out.
void* volatile g_block = nullptr;

void* Touched(size_t bytes) {
  void* block = malloc(bytes);
  if (block) memset(block, 1, bytes);
  g_block = block;
  return block;
}

struct HeapCase {
  const char* what;
  size_t bytes;
};

void PrintTo(const HeapCase& c, std::ostream* out) { *out << c.what; }

// The thresholds are the C library's heap's; AddressSanitizer's allocator replaces that heap.
class HeapThresholds : public ::testing::TestWithParam<HeapCase> {
 protected:
  void SetUp() override {
    if (nvtest::kAddressSanitizer)
      GTEST_SKIP() << "AddressSanitizer's allocator replaces the C library's heap";
  }
};

TEST_P(HeapThresholds, ABlockBelowTheOwnMappingSizeComesFromTheHeap) {
  const size_t mappedBefore = mallinfo2().hblkhd;
  void* block = Touched(GetParam().bytes);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(mallinfo2().hblkhd, mappedBefore) << GetParam().what << " block";
  free(block);
}

TEST_P(HeapThresholds, AFreedBlockStaysInTheHeap) {
  void* block = Touched(GetParam().bytes);
  ASSERT_NE(block, nullptr);
  free(block);
  // The block was cut from the top of the heap and joins it again; the top is kept.
  EXPECT_GE(mallinfo2().keepcost, GetParam().bytes) << GetParam().what << " block";
}

INSTANTIATE_TEST_SUITE_P(Sizes, HeapThresholds,
                         ::testing::Values(HeapCase{"Page", 512u * 1024},
                                           HeapCase{"Picture", nvbase::kHeapOwnMappingBytes / 2}),
                         [](const ::testing::TestParamInfo<HeapCase>& heap) {
                           return std::string(heap.param.what);
                         });

TEST_F(HeapThresholds, ABlockPastTheOwnMappingSizeIsMappedAndGivenBack) {
  const size_t mappedBefore = mallinfo2().hblkhd;
  void* block = Touched(nvbase::kHeapOwnMappingBytes * 2);
  ASSERT_NE(block, nullptr);
  EXPECT_GT(mallinfo2().hblkhd, mappedBefore);
  free(block);
  EXPECT_EQ(mallinfo2().hblkhd, mappedBefore);
}

}  // namespace
