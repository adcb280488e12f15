// The comparison table printed after a run: every case beside its baseline, measured in the same
// run, with their ratio and its target; and how the benches that discover cameras start and find
// their fakes.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvixCamera.h"

namespace OrvixBench {

// A benchmark's time per iteration in nanoseconds, or one of its counters.
struct Figure {
    std::string benchmark;
    std::string counter;  // empty for the time
};

struct Case {
    std::string label;
    Figure library;
    Figure baseline;
    double target = 0;   // highest allowed ratio; 0 when the case is reported only
    double perUnit = 1;  // both figures are divided by this (e.g. per identifier)
};

// The library's own share of a construction (construction minus its subscription) at two
// numbers of earlier subscriptions: the later share must stay within `target` times the first.
struct ShareCase {
    std::string label;
    Figure constructionEarly, subscriptionEarly, constructionLate, subscriptionLate;
    double target;
};

// A figure that must stay within bounds of its own (e.g. frames per second at least 29.5).
struct LimitCase {
    std::string label;
    Figure figure;
    double least;
    double most;
};

// Shows the usual console output and keeps each benchmark's median (its only run when there are
// no repetitions).
class TableReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override;

    // Prints the table; false when a target was missed.
    bool PrintTable(const std::vector<Case>& cases, const std::vector<ShareCase>& shares,
                    const std::vector<LimitCase>& limits = {}) const;

  private:
    struct Measured {
        double ns = 0;
        std::map<std::string, double> counters;
    };
    std::optional<double> Find(const Figure& figure) const;

    std::map<std::string, Measured> m_median;
    std::map<std::string, Measured> m_single;
};

// Starts Google Benchmark for a bench that discovers cameras: 0 to go on, or the exit status when
// a flag is unknown or the process sees a network besides loopback (discovery would broadcast on
// it).
int StartOnLoopbackOnly(int* argc, char** argv);

// The camera of the device discovery finds at that address, not yet open; null, and a line on
// stderr, when none answers there.
std::unique_ptr<Orvix::Camera> CameraAt(const std::string& address);

}  // namespace OrvixBench
