#pragma once
// The figures a benchmark executable reports against their goals, and the benchmark results
// they are computed from. Each executable appends its rows to one table that scripts/bench
// prints; without a table file the rows go to standard output only.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

enum class Verdict { Met, Missed, Info };

struct Figure {
  std::string name;
  std::string value;
  std::string goal;  // empty for figures that only inform
  Verdict verdict = Verdict::Info;
};

// Printed, and appended as tab-separated lines to the file named by SORVELIN_BENCH_TABLE.
void ReportFigures(const std::vector<Figure>& figures);

// value formatted with the given number of decimals.
std::string Fixed(double value, int decimals);
Verdict AtMost(double value, double limit);
Verdict AtLeast(double value, double limit);

// Whether the growth of cost over sizes is linear: the cost a unit of size adds between the two
// larger sizes against the one between the two smaller. 1 is exactly linear.
double SlopeRatio(double sizeA, double costA, double sizeB, double costB, double sizeC,
                  double costC);
// Accepted as linear within a factor of 1.5 either way.
Verdict LinearWithin(double slopeRatio);

// One benchmark's result: time an iteration, and its counters (rates already divided out).
struct Measurement {
  double realSecondsPerIteration = 0;
  double cpuSecondsPerIteration = 0;
  std::map<std::string, double> counters;
};

// Passes everything on to the console and keeps each benchmark's measurement by name; with
// repetitions it keeps the median.
class CapturingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;
  // The measurement of the benchmark of that name ("BM_Load/65535"); throws when there is none.
  const Measurement& Get(const std::string& name) const;
  bool Has(const std::string& name) const { return measurements_.count(name) != 0; }

 private:
  std::map<std::string, Measurement> measurements_;
  std::map<std::string, bool> fromMedian_;
};

// Initialises Google Benchmark from the command line, runs the benchmarks and returns the
// measurements; exits on unrecognised arguments.
const CapturingReporter& RunBenchmarks(int argc, char** argv, CapturingReporter& reporter);

}  // namespace bench
