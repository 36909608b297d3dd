// One tick's work (the memory query and the three texts), and the number-to-text rule against
// the C library's "%.15Lg" on the same values.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "memory/Extended.h"
#include "memory/ExtendedToText.h"
#include "memory/MemoryStatus.h"
#include "os/PhysicalMemory.h"

namespace {

// Times one tick and its two parts, the memory query and the formatting, then sets the
// number-to-text rule against snprintf. The benchmark library drives the registered functions and
// hands their results to PairingReporter, which prints the aggregates and keeps each repetition's
// CPU time. After the run, main reads those times back by function name for the tick's goal and
// for the round-by-round ratios, so the benchmarks must have run before Times is asked.
void BM_Tick(benchmark::State& state) {
  for (auto _ : state) {
    const MemoryStatusTexts texts = FormatMemoryStatus(QueryPhysicalMemory(), '.');
    // DoNotOptimize makes each text count as used; without it the compiler could drop work whose
    // result nobody reads.
    benchmark::DoNotOptimize(texts.Total().data());
    benchmark::DoNotOptimize(texts.Available().data());
    const std::string share = texts.Share();
    benchmark::DoNotOptimize(share.data());
  }
}

void BM_QueryPhysicalMemory(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(QueryPhysicalMemory());
}

void BM_FormatMemoryStatus(benchmark::State& state) {
  // Fixed figures leave the query out of the time and keep the work equal from run to run.
  const PhysicalMemory memory{25275953152, 24897130496};
  for (auto _ : state) {
    const MemoryStatusTexts texts = FormatMemoryStatus(memory, '.');
    const std::string share = texts.Share();
    benchmark::DoNotOptimize(share.data());
  }
}

// What the display formats: megabyte figures and shares, from the figures of a few machines.
std::vector<Extended> Values() {
  const std::uint64_t figures[][2] = {{536330240, 123456789},     {1529017890, 1237223504},
                                      {1640016326, 595705309},    {4294967295, 4294967295},
                                      {25275953152, 24897130496}, {100, 150},
                                      {8589934592, 3221225472},   {17179869184, 1}};
  std::vector<Extended> values;
  for (const auto& figure : figures) {
    // TimesPowerOfTwo(-20) divides by 1048576, turning bytes into megabytes. The pair {8589934592,
    // 3221225472} gives 8192, 3072 and the share 37.5.
    values.push_back(Extended(figure[0]).TimesPowerOfTwo(-20));
    values.push_back(Extended(figure[1]).TimesPowerOfTwo(-20));
    values.push_back(Extended(figure[1]) / Extended(figure[0]) * Extended(100));
  }
  return values;
}

// The same values for the C library: exact where long double has 64 significant bits or more.
std::vector<long double> LongDoubleValues() {
  std::vector<long double> values;
  for (const Extended& x : Values()) {
    // The value is Significand() times 2 to the power Exponent(); ldexp scales by the power of two
    // alone, so the digits stay those of the significand.
    values.push_back(std::ldexp(static_cast<long double>(x.Significand()), x.Exponent()));
  }
  return values;
}

void BM_ExtendedToText(benchmark::State& state) {
  // Built before the timed loop, so that the Extended arithmetic does not count as formatting.
  const std::vector<Extended> values = Values();
  for (auto _ : state) {
    for (const Extended& value : values) {
      const std::string text = ExtendedToText(value, '.');
      benchmark::DoNotOptimize(text.data());
    }
  }
  // Counts single numbers, not passes over the list: eight pairs with three values each make 24
  // items per iteration.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

void BM_Snprintf(benchmark::State& state) {
  const std::vector<long double> values = LongDoubleValues();
  for (auto _ : state) {
    for (long double value : values) {
      // Fifteen significant digits with sign, point and exponent stay well below 64 characters, so
      // nothing is cut off.
      char text[64];
      std::snprintf(text, sizeof text, "%.15Lg", value);
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

// As above, but ending in a std::string like ExtendedToText's result.
void BM_SnprintfToString(benchmark::State& state) {
  const std::vector<long double> values = LongDoubleValues();
  for (auto _ : state) {
    for (long double value : values) {
      char text[64];
      const int length = std::snprintf(text, sizeof text, "%.15Lg", value);
      const std::string result(text, static_cast<std::size_t>(length));
      benchmark::DoNotOptimize(result.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

// Serves both as a statistic for the library and for the summary lines below; the list must not be
// empty.
double Minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Maximum(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

// BENCHMARK registers the function under its own name, and main must pass exactly that name to
// Times.
#define MEMRELEASE_BENCHMARK(name) \
  BENCHMARK(name)->ComputeStatistics("min", Minimum)->ComputeStatistics("max", Maximum)

MEMRELEASE_BENCHMARK(BM_Tick);
MEMRELEASE_BENCHMARK(BM_QueryPhysicalMemory);
MEMRELEASE_BENCHMARK(BM_FormatMemoryStatus);
MEMRELEASE_BENCHMARK(BM_ExtendedToText);
MEMRELEASE_BENCHMARK(BM_Snprintf);
MEMRELEASE_BENCHMARK(BM_SnprintfToString);

// Keeps every repetition's CPU time so that two benchmarks can be compared round by round: with
// random interleaving, repetition i of every benchmark runs in the same shuffled round.
class PairingReporter : public benchmark::ConsoleReporter {
 public:
  PairingReporter() : ConsoleReporter(OO_None) {}  // plain text: the output goes into a table
  // Shows the aggregates (median, min, max...) and keeps the repetitions to itself.
  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> aggregates;
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate) aggregates.push_back(run);
      if (run.run_type == Run::RT_Iteration && run.repetition_index >= 0) {
        auto& times = cpu_[run.run_name.function_name];
        // Shuffled rounds can deliver results in any order, so each goes to the slot of its
        // repetition. If repetition 3 comes first, the list grows to four slots and the first
        // three hold 0 until theirs arrive.
        const std::size_t index = static_cast<std::size_t>(run.repetition_index);
        if (times.size() <= index) times.resize(index + 1);
        times[index] = run.GetAdjustedCPUTime();
      }
    }
    if (!aggregates.empty()) ConsoleReporter::ReportRuns(aggregates);
  }

  // Empty for a benchmark that did not run, for instance one left out by a filter; callers test
  // for that before taking a median.
  std::vector<double> Times(const std::string& name) const {
    const auto found = cpu_.find(name);
    return found == cpu_.end() ? std::vector<double>{} : found->second;
  }

 private:
  std::map<std::string, std::vector<double>> cpu_;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void PrintRatio(const PairingReporter& reporter, const char* name, const char* over) {
  const std::vector<double> a = reporter.Times(name), b = reporter.Times(over);
  // Entry i of both lists must come from the same round, so unequal counts, like missing results,
  // print nothing.
  if (a.empty() || a.size() != b.size()) return;
  std::vector<double> ratios;
  // Times {100, 220} over {200, 200} give 0.5 and 1.1, with a median of 0.8; below 1 means `name`
  // is the faster.
  for (std::size_t i = 0; i < a.size(); ++i) ratios.push_back(a[i] / b[i]);
  const double median = Median(ratios);
  std::printf("%s / %s CPU time, round by round: median %.2f (%.2f - %.2f) over %zu rounds%s\n",
              name, over, median, Minimum(ratios), Maximum(ratios), ratios.size(),
              median <= 1 ? "" : "  -- slower");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has already taken the library's own flags out of argv, so whatever is left is
  // unknown and ends the program.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  PairingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  const std::vector<double> tick = reporter.Times("BM_Tick");
  if (!tick.empty()) {
    const double median = Median(tick);
    // The stored times are nanoseconds per iteration, the library's default unit: dividing by 1000
    // gives microseconds, and 10000 is the goal of 10 us.
    std::printf("one tick: %.2f us CPU median (%.2f - %.2f); goal <= 10 us: %s\n", median / 1000,
                Minimum(tick) / 1000, Maximum(tick) / 1000, median <= 10000 ? "met" : "MISSED");
  }
  // The first ratio charges std::string only to ExtendedToText; the second compares like with
  // like, as both sides end in one.
  PrintRatio(reporter, "BM_ExtendedToText", "BM_Snprintf");
  PrintRatio(reporter, "BM_ExtendedToText", "BM_SnprintfToString");
  benchmark::Shutdown();
  return 0;
}
