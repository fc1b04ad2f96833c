/*
 * Runs the benchmarks, keeps one measurement per name and writes judged figures to the console and
 * an optional table file. RunBenchmarks drives the library, which hands finished runs to
 * CapturingReporter::ReportRuns; Get then looks the results up, so it has to follow the run. The
 * verdict helpers and Fixed can supply the fields of a Figure, which ReportFigures prints.
 */
#include "bench/FigureTable.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace bench {

namespace {

const char* VerdictText(Verdict verdict) {
  switch (verdict) {
    case Verdict::Met:
      return "met";
    case Verdict::Missed:
      return "MISSED";
    case Verdict::Info:
      return "-";
  }
  return "-";
}

}  // namespace

void ReportFigures(const std::vector<Figure>& figures) {
  const char* tablePath = std::getenv("SORVELIN_BENCH_TABLE");
  std::ofstream table;
  // Append mode keeps the rows already in the file. If it cannot be opened, is_open stays false
  // below and the rows go to the console alone.
  if (tablePath != nullptr && tablePath[0] != '\0') table.open(tablePath, std::ios::app);
  for (const Figure& figure : figures) {
    std::cout << figure.name << ": " << figure.value;
    if (!figure.goal.empty())
      std::cout << " (goal " << figure.goal << ", " << VerdictText(figure.verdict) << ")";
    std::cout << "\n";
    if (table.is_open()) {
      table << figure.name << '\t' << figure.value << '\t'
            << (figure.goal.empty() ? "-" : figure.goal) << '\t' << VerdictText(figure.verdict)
            << '\n';
    }
  }
  std::cout.flush();
}

std::string Fixed(double value, int decimals) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(decimals) << value;
  return text.str();
}

Verdict AtMost(double value, double limit) {
  return value <= limit ? Verdict::Met : Verdict::Missed;
}
Verdict AtLeast(double value, double limit) {
  return value >= limit ? Verdict::Met : Verdict::Missed;
}

// Taking differences cancels any fixed cost. Sizes 1, 2, 4 with costs 1, 4, 16 give slopes 3 and
// 6, so the ratio is 2, which LinearWithin rejects. Neighbouring sizes must differ, as must the
// first two costs, or a divisor is zero.
double SlopeRatio(double sizeA, double costA, double sizeB, double costB, double sizeC,
                  double costC) {
  const double lower = (costB - costA) / (sizeB - sizeA);
  const double upper = (costC - costB) / (sizeC - sizeB);
  return upper / lower;
}

Verdict LinearWithin(double slopeRatio) {
  return slopeRatio >= 1.0 / 1.5 && slopeRatio <= 1.5 ? Verdict::Met : Verdict::Missed;
}

void CapturingReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    // A failed run stores nothing, so Get throws for its name unless another run supplied a
    // result.
    if (run.error_occurred) continue;
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    if (run.run_type == Run::RT_Aggregate && !median) continue;
    // By function and arguments alone, without the suffixes of the run's options.
    const std::string name =
        run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
    // A median, once there, is kept over single repetitions.
    if (!median && fromMedian_[name]) continue;
    Measurement measurement;
    const double iterations = static_cast<double>(run.iterations);
    // Accumulated times cover the whole run: 2 s over 1000 iterations is stored as 0.002.
    measurement.realSecondsPerIteration = run.real_accumulated_time / iterations;
    measurement.cpuSecondsPerIteration = run.cpu_accumulated_time / iterations;
    for (const auto& [key, counter] : run.counters) measurement.counters[key] = counter.value;
    // Until a median arrives, each later repetition overwrites the one before.
    measurements_[name] = measurement;
    fromMedian_[name] = median;
  }
  ConsoleReporter::ReportRuns(runs);
}

const Measurement& CapturingReporter::Get(const std::string& name) const {
  const auto found = measurements_.find(name);
  if (found == measurements_.end()) throw std::runtime_error("no result for " + name);
  return found->second;
}

const CapturingReporter& RunBenchmarks(int argc, char** argv, CapturingReporter& reporter) {
  // Initialize takes the flags it knows out of argv, so it has to run before the check for
  // unrecognised ones.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) std::exit(1);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter;
}

}  // namespace bench
