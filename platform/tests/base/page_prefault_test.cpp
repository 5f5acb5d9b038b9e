// Pages made present ahead of the writes that would fault them in one by one: writing them later
// takes no page fault, their contents stay, and the heap's share is bounded by what the heap
// keeps free. Page faults are counted by the kernel for this thread.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/base/heap_tuning.h"
#include "platform/base/page_prefault.h"
#include "platform/testing/testing.h"

namespace {

constexpr size_t kPage = 4096;

long ThreadPageFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

// Resident pages of this process.
long ResidentPages() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident;
}

// AddressSanitizer's allocator replaces the C library's heap, and every write also touches its
// shadow memory: the counts below would be its own.
class PagePrefault : public ::testing::Test {
 protected:
  void SetUp() override {
    if (nvtest::kAddressSanitizer)
      GTEST_SKIP() << "AddressSanitizer's allocator and shadow memory fault pages of their own";
  }
};

TEST_F(PagePrefault, WritingPrefaultedPagesTakesNoPageFault) {
  const size_t bytes = 256 * kPage;
  char* block = static_cast<char*>(malloc(bytes));
  ASSERT_NE(block, nullptr);
  if (!nvbase::PrefaultPages(block, bytes)) {
    free(block);
    GTEST_SKIP() << "this kernel cannot make pages present ahead of writes";
  }
  const long before = ThreadPageFaults();
  memset(block, 1, bytes);
  const long faults = ThreadPageFaults() - before;
  free(block);
  // The pages at the block's ends may be shared with other blocks and are left out.
  EXPECT_LE(faults, 2);
}

TEST_F(PagePrefault, ContentsStayAsTheyWere) {
  const size_t bytes = 64 * kPage;
  std::vector<unsigned char> pattern(bytes);
  for (size_t i = 0; i < bytes; ++i) pattern[i] = static_cast<unsigned char>(i * 7 + 3);
  unsigned char* block = static_cast<unsigned char*>(malloc(bytes));
  ASSERT_NE(block, nullptr);
  memcpy(block, pattern.data(), bytes);
  (void)nvbase::PrefaultPages(block, bytes);
  EXPECT_EQ(memcmp(block, pattern.data(), bytes), 0);
  free(block);
}

TEST(PagePrefaultRefusal, NullSmallAndPagelessBlocksAreLeftAlone) {
  static char small[nvbase::kPrefaultFromBytes];
  struct Case {
    const char* what;
    void* block;
    size_t bytes;
  };
  const Case cases[] = {
      {"null block", nullptr, 1u << 20},
      {"block below the threshold", small, sizeof small - 1},
      {"empty", small, 0},
  };
  for (const Case& c : cases) EXPECT_FALSE(nvbase::PrefaultPages(c.block, c.bytes)) << c.what;
  EXPECT_FALSE(nvbase::PrefaultHeap(0));
  EXPECT_FALSE(nvbase::PrefaultHeap(nvbase::kPrefaultFromBytes - 1));
}

TEST_F(PagePrefault, TheHeapsNextBlocksAreWrittenWithoutPageFaults) {
  const size_t bytes = 2u * 1024 * 1024;
  if (!nvbase::PrefaultHeap(bytes)) GTEST_SKIP() << "this kernel cannot make pages present";
  // Small blocks, as a load makes them, cut from the top the call made present.
  std::vector<void*> blocks;
  const size_t blockBytes = 1024;
  const long before = ThreadPageFaults();
  for (size_t made = 0; made + blockBytes <= bytes / 2; made += blockBytes) {
    void* block = malloc(blockBytes);
    ASSERT_NE(block, nullptr);
    memset(block, 2, blockBytes);
    blocks.push_back(block);
  }
  const long faults = ThreadPageFaults() - before;
  for (void* block : blocks) free(block);
  // Without the call the same writes fault in every one of the 256 pages.
  EXPECT_LE(faults, 16);
}

TEST_F(PagePrefault, TheHeapIsMadePresentOnlyAsFarAsItKeepsFreeMemory) {
  // A wild estimate must not make the program resident in all of it.
  const long before = ResidentPages();
  (void)nvbase::PrefaultHeap(size_t{1} << 34);
  const long grown = ResidentPages() - before;
  EXPECT_LE(grown * static_cast<long>(kPage), static_cast<long>(nvbase::kHeapKeepFreeBytes));
}

}  // namespace
