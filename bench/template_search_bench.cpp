// How long a template's search for a text takes over the largest page a run may take (four
// million characters), exactly and ignoring case, for a text that begins the same as every place
// of the page and is found nowhere: the case that once compared the whole text at every place.
#include <benchmark/benchmark.h>

#include <string>

#include "fetch/template/TemplateTextSearch.h"

namespace {

const size_t kPage = 4000000;

void SearchOfALargePage(benchmark::State& state) {
  const bool exact = state.range(0) != 0;
  const std::u16string page(kPage, u'a');
  const std::u16string text = std::u16string(1000, u'a') + u"B";
  CTemplateTextSearch search(text, exact);
  for (auto _ : state) {
    benchmark::DoNotOptimize(search.Find(page.data(), page.data() + page.size()));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPage));
}

}  // namespace

BENCHMARK(SearchOfALargePage)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
