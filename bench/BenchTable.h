// A console reporter that also keeps each benchmark's CPU time per iteration, so that a benchmark
// program can print a table of its figures as ratios to a reference from the same run.
#pragma once

#include <benchmark/benchmark.h>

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
} // namespace bench
