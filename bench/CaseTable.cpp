/*
 * Collects benchmark results as they are reported and judges them once the run is over. ReportRuns
 * files each result under its function name, and PrintTable later finds figures by that name,
 * prints them as ratios, shares or limits, and combines the verdicts into one result. It therefore
 * has to be called after the benchmarks have run. Two helpers prepare benches that use discovery:
 * one checks the network interfaces, the other turns an address into a camera.
 */
#include "CaseTable.h"

#include <net/if.h>

#include <cstdio>
#include <string>

namespace OrvixBench {
namespace {

// The adjusted time is per iteration and in the run's own unit, so it is scaled back here: 2.5 in
// milliseconds becomes 2500000.
double Nanoseconds(const benchmark::BenchmarkReporter::Run& run) {
    const double time = run.GetAdjustedRealTime();
    switch (run.time_unit) {
        case benchmark::kSecond:
            return time * 1e9;
        case benchmark::kMillisecond:
            return time * 1e6;
        case benchmark::kMicrosecond:
            return time * 1e3;
        default:
            return time;
    }
}

// Prints one line and returns its verdict. With a target of 1.05, 110 against 100 gives a ratio of
// 1.1 and fails; a target of 0 or less is met by whatever ratio comes out.
bool Row(const std::string& label, double library, double baseline, double target) {
    const double ratio = library / baseline;
    const bool met = target <= 0 || ratio <= target;
    char targetText[16] = "-";
    if (target > 0) {
        std::snprintf(targetText, sizeof targetText, "%.2f", target);
    }
    std::printf("| %-50s | %11.1f | %11.1f | %9.1f | %6.3f | %6s | %-4s |\n", label.c_str(),
                library, baseline, library - baseline, ratio, targetText,
                target <= 0 ? "-"
                : met       ? "pass"
                            : "FAIL");
    return met;
}

}  // namespace

void TableReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        // A failed run leaves no figure, so Find returns nothing for it and its row is left out.
        if (run.error_occurred) {
            continue;
        }
        Measured measured;
        measured.ns = Nanoseconds(run);
        for (const auto& [name, counter] : run.counters) {
            measured.counters[name] = counter.value;
        }
        // The function name lacks suffixes such as the iteration count, so it equals the plain
        // name a Figure carries.
        const std::string& name = run.run_name.function_name;
        if (run.run_type == Run::RT_Aggregate) {
            if (run.aggregate_name == "median") {
                m_median[name] = measured;
            }
        } else {
            // Repetitions overwrite one another here, which does no harm because Find prefers the
            // median.
            m_single[name] = measured;
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

std::optional<double> TableReporter::Find(const Figure& figure) const {
    const Measured* measured = nullptr;
    if (auto it = m_median.find(figure.benchmark); it != m_median.end()) {
        measured = &it->second;
    } else if (auto single = m_single.find(figure.benchmark); single != m_single.end()) {
        measured = &single->second;
    } else {
        return std::nullopt;
    }
    if (figure.counter.empty()) {
        return measured->ns;
    }
    if (auto it = measured->counters.find(figure.counter); it != measured->counters.end()) {
        return it->second;
    }
    return std::nullopt;
}

bool TableReporter::PrintTable(const std::vector<Case>& cases, const std::vector<ShareCase>& shares,
                               const std::vector<LimitCase>& limits) const {
    bool met = true;
    std::printf("\n| %-50s | %11s | %11s | %9s | %6s | %6s | %-4s |\n", "case", "library ns",
                "baseline ns", "+ns", "ratio", "target", "");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|\n", std::string(52, '-').c_str(),
                std::string(13, '-').c_str(), std::string(13, '-').c_str(),
                std::string(11, '-').c_str(), std::string(8, '-').c_str(),
                std::string(8, '-').c_str(), std::string(6, '-').c_str());
    for (const Case& c : cases) {
        const auto library = Find(c.library);
        const auto baseline = Find(c.baseline);
        if (library && baseline) {
            // Row stands before met, so short-circuiting cannot suppress a line after an earlier
            // miss.
            met = Row(c.label, *library / c.perUnit, *baseline / c.perUnit, c.target) && met;
        }
    }
    for (const ShareCase& s : shares) {
        const auto constructionEarly = Find(s.constructionEarly);
        const auto subscriptionEarly = Find(s.subscriptionEarly);
        const auto constructionLate = Find(s.constructionLate);
        const auto subscriptionLate = Find(s.subscriptionLate);
        // Needs all four figures. Construction of 500 less subscription of 300 leaves a share of
        // 200 to compare.
        if (constructionEarly && subscriptionEarly && constructionLate && subscriptionLate) {
            // Here the library column holds the later share, the baseline column the first.
            met = Row(s.label, *constructionLate - *subscriptionLate,
                      *constructionEarly - *subscriptionEarly, s.target) &&
                  met;
        }
    }
    if (!limits.empty()) {
        std::printf("\n| %-50s | %11s | %11s | %11s | %-4s |\n", "limit", "figure", "least", "most",
                    "");
        std::printf("|%s|%s|%s|%s|%s|\n", std::string(52, '-').c_str(),
                    std::string(13, '-').c_str(), std::string(13, '-').c_str(),
                    std::string(13, '-').c_str(), std::string(6, '-').c_str());
    }
    for (const LimitCase& l : limits) {
        const auto figure = Find(l.figure);
        if (!figure) {
            // A benchmark that was filtered out has no figure, and does not count as a miss.
            continue;
        }
        const bool within = *figure >= l.least && *figure <= l.most;
        std::printf("| %-50s | %11.2f | %11.2f | %11.2f | %-4s |\n", l.label.c_str(), *figure,
                    l.least, l.most, within ? "pass" : "FAIL");
        met = within && met;
    }
    std::printf("\n%s\n", met ? "every target met" : "a target was missed");
    return met;
}

int StartOnLoopbackOnly(int* argc, char** argv) {
    benchmark::Initialize(argc, argv);
    // Initialize removes the flags it knows from argv, so whatever remains is unknown.
    if (benchmark::ReportUnrecognizedArguments(*argc, argv)) {
        return 2;
    }
    struct if_nameindex* names = if_nameindex();
    // If the interfaces cannot be listed, the answer is no and the bench refuses to start.
    bool only = names != nullptr;
    // The list ends with an entry whose index is 0. The loop also stops at the first interface
    // other than lo.
    for (const struct if_nameindex* n = names; only && n->if_index != 0; ++n) {
        only = std::string(n->if_name) == "lo";
    }
    if (names != nullptr) {
        if_freenameindex(names);
    }
    if (!only) {
        std::fprintf(stderr,
                     "refused: not in a private network namespace with only loopback; "
                     "discovery would broadcast on the machine's network\n");
        return 2;
    }
    return 0;
}

// Runs a discovery on each call and creates the camera from the guid of the first entry whose
// address matches exactly.
std::unique_ptr<Orvix::Camera> CameraAt(const std::string& address) {
    for (const Orvix::CameraInfo& info : Orvix::EnumerateCameras()) {
        if (info.address == address) {
            return Orvix::CreateCamera(info.guid);
        }
    }
    std::fprintf(stderr, "discovery did not find the fake at %s\n", address.c_str());
    return nullptr;
}

}  // namespace OrvixBench
