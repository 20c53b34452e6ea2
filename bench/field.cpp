// Cost of one frame of the spectrum field: an empty field (grid and frequency lines only) and a
// busy one (four targets with their looks, full trails, every ripple and pulse, follow dots, the
// particle vectors at their caps), beside a same-run reference: the chrome over no field, which
// clears the raster and draws the header and footer. Prints a table against the field's budgets
// (0.15 ms empty, 0.6 ms busy) after the benchmark lines.
#include "BenchTable.h"

#include "../tests/field/FieldFrame.h"

#include "field/DriveField.h"
#include "screen/ScreenChrome.h"
#include "screen/ScreenRaster.h"
#include "screen/ScreenState.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

void BM_ReferenceChrome(benchmark::State& state)
{
    auto r = std::make_unique<vantle::ScreenRaster>();
    vantle::ScreenState s = fieldtest::quietState();
    s.statusText = "ATTACK 440HZ 6DB 2.0OCT";
    for (auto _ : state)
    {
        vantle::drawScreenChrome(*r, s, fieldtest::scheme());
        benchmark::ClobberMemory();
    }
}

void BM_EmptyField(benchmark::State& state)
{
    auto r = std::make_unique<vantle::ScreenRaster>();
    rsface::DriveField field;
    vantle::ScreenState s = fieldtest::quietState();
    r->clipTop = 21;
    r->clipBottom = 168;
    for (auto _ : state)
    {
        field.render(*r, s, fieldtest::scheme());
        benchmark::ClobberMemory();
    }
}

void BM_BusyField(benchmark::State& state)
{
    auto r = std::make_unique<vantle::ScreenRaster>();
    rsface::DriveField field;
    vantle::ScreenState s = fieldtest::quietState();
    fieldtest::makeBusy(field, s);
    r->clipTop = 21;
    r->clipBottom = 168;
    field.render(*r, s, fieldtest::scheme());
    for (auto _ : state)
    {
        fieldtest::nextBusyFrame(field, s);
        field.render(*r, s, fieldtest::scheme());
        r->shake = 0.0f; // the chrome would decay it; the field only raises it
        benchmark::ClobberMemory();
    }
    state.counters["sparks"] = static_cast<double>(field.sparks.size());
    state.counters["rings"] = static_cast<double>(field.rings.size());
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("ReferenceChrome", BM_ReferenceChrome)->Unit(benchmark::kMicrosecond)->MinTime(0.2);
    benchmark::RegisterBenchmark("EmptyField", BM_EmptyField)->Unit(benchmark::kMicrosecond)->MinTime(0.2);
    benchmark::RegisterBenchmark("BusyField", BM_BusyField)->Unit(benchmark::kMicrosecond)->MinTime(0.2);
    benchmark::Initialize(&argc, argv);
    bench::TableReporter reporter; // times in µs per frame
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double ref = reporter.timeOf("ReferenceChrome");
    const struct
    {
        const char* name;
        double budgetUs;
    } rows[] { { "EmptyField", 150.0 }, { "BusyField", 600.0 } };
    std::printf("\nField frame, one core\n%-16s %10s %8s %10s\n", "frame", "us", "x ref", "budget us");
    for (const auto& row : rows)
        if (reporter.cpuTime.count(row.name))
        {
            const double t = reporter.timeOf(row.name);
            std::printf("%-16s %10.1f %8.2f %10.0f%s\n", row.name, t, ref > 0.0 ? t / ref : 0.0, row.budgetUs,
                        t > row.budgetUs ? "  MISSES" : "");
        }
    if (ref > 0.0)
        std::printf("reference (the chrome over no field: clear, afterglow, shake, header, footer): %.1f us\n", ref);
    benchmark::Shutdown();
    return 0;
}
