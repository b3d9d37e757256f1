// The cost of the OPL2 models libadplug offers, each playing nine melodic voices at the
// machine's 48 kHz: "x real time" is how many seconds of sound one second of a core
// renders.
#include <adplug/emuopl.h>
#include <adplug/nemuopl.h>
#include <adplug/wemuopl.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kRate = 48'000;
constexpr int kBlock = 512;

// An organ-like voice on each of the nine channels, a different note each, keyed on.
void keyNineVoices(Copl& chip) {
    chip.write(0x01, 0x20);
    for (int ch = 0; ch < 9; ++ch) {
        const int op = (ch / 3) * 8 + ch % 3;
        chip.write(0x20 + op, 0x01);
        chip.write(0x23 + op, 0x01);
        chip.write(0x40 + op, 0x10);
        chip.write(0x43 + op, 0x00);
        chip.write(0x60 + op, 0xF0);
        chip.write(0x63 + op, 0xF0);
        chip.write(0x80 + op, 0x77);
        chip.write(0x83 + op, 0x77);
        chip.write(0xE0 + op, ch % 4);
        chip.write(0xC0 + ch, 0x30);
        chip.write(0xA0 + ch, 0x41 + 16 * ch);
        chip.write(0xB0 + ch, 0x31);
    }
}

template <typename Make>
void render(benchmark::State& state, Make make) {
    std::unique_ptr<Copl> chip = make();
    chip->init();
    keyNineVoices(*chip);
    std::vector<short> buffer(2 * kBlock);
    for (auto _ : state) {
        chip->update(buffer.data(), kBlock);
        benchmark::DoNotOptimize(buffer.data());
    }
    const double frames = static_cast<double>(state.iterations()) * kBlock;
    state.counters["x real time"] = benchmark::Counter(frames / kRate, benchmark::Counter::kIsRate);
}

void nuked(benchmark::State& state) {
    render(state, [] { return std::make_unique<CNemuopl>(kRate); });
}
void woody(benchmark::State& state) {
    render(state, [] { return std::make_unique<CWemuopl>(kRate, true, true); });
}
void ym3812(benchmark::State& state) {
    render(state, [] { return std::make_unique<CEmuopl>(kRate, true, true); });
}

}  // namespace

BENCHMARK(nuked)->Name("CNemuopl (Nuked OPL3)");
BENCHMARK(woody)->Name("CWemuopl (Woody's OPL)");
BENCHMARK(ym3812)->Name("CEmuopl (YM3812 core)");

BENCHMARK_MAIN();
