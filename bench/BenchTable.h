// A console reporter that also keeps each benchmark's CPU time per iteration, so that a benchmark
// program can print a table of its figures as ratios to a reference from the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench
{
class TableReporter : public benchmark::ConsoleReporter
{
public:
    /// CPU time per iteration of each finished benchmark, by function name, in its own time unit.
    std::map<std::string, double> cpuTime;

    /// The kept time of name, or 0 when it did not run (filtered out or failed).
    double timeOf(const std::string& name) const
    {
        const auto it = cpuTime.find(name);
        return it == cpuTime.end() ? 0.0 : it->second;
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                cpuTime[run.run_name.function_name] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

/// Prints a table's title and column heads for ratioRow.
inline void ratioHeader(const char* title)
{
    std::printf("\n%s\n%-22s %10s %-22s %10s %9s %9s\n", title, "work", "us", "reference", "ref us", "ratio", "bound");
}

/// One row: what took us beside reference's refUs in the same run, against bound (none when 0);
/// nothing when either did not run.
inline void ratioRow(const char* what, double us, const char* reference, double refUs, double bound)
{
    if (us > 0.0 && refUs > 0.0)
        std::printf("%-22s %10.4f %-22s %10.4f %8.2fx %9.1f%s\n", what, us, reference, refUs, us / refUs, bound,
                    bound > 0.0 && us > bound ? "  MISSES" : "");
}
} // namespace bench
