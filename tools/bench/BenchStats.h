#pragma once
// Timing and reporting for the benchmark: a millisecond clock, the median
// and 95th percentile of repeated runs after a warm-up, and one JSON object
// per line on standard output for scripts/bench.sh to collect.
#include <functional>
#include <string>
#include <vector>

double NowMs();

struct Figures {
  double median = 0;
  double p95 = 0;
  int runs = 0;
};

Figures Summarise(std::vector<double> samples);

// Runs `setup` (untimed) and `work` (timed) `warmup` times unrecorded, then
// repeats until `minRuns` are recorded and either `maxRuns` are or the
// recorded runs have taken `budgetMs`. Written Repeat{warmup, minRuns,
// maxRuns, budgetMs}.
struct Repeat {
  int warmup = 3;
  int minRuns = 20;
  int maxRuns = 200;
  double budgetMs = 4000;
};
Figures Measure(const Repeat& repeat, const std::function<void(int)>& setup, const std::function<void(int)>& work);

// {"row":..., "w":..., "h":..., "median_ms":..., "p95_ms":..., "runs":...}
// plus any extra "key":value pairs already formatted as JSON.
void EmitFigures(const std::string& row, int w, int h, const Figures& figures, const std::string& extra = "");
void EmitLine(const std::string& json);
std::string JsonString(const std::string& text);
// "key":value with four decimals, for EmitFigures' extra pairs.
std::string Number(const char* key, double value);

// The rows of a profile: each step timed on its own and printed as
// "<prefix>:<name>".
class ProfileRows {
 public:
  ProfileRows(const char* prefix, int w, int h, const Repeat& repeat) : prefix_(prefix), w_(w), h_(h), repeat_(repeat) {}
  void operator()(const char* name, const std::function<void(int)>& work) const {
    EmitFigures(prefix_ + ":" + name, w_, h_, Measure(repeat_, [](int) {}, work));
  }

 private:
  std::string prefix_;
  int w_;
  int h_;
  Repeat repeat_;
};
