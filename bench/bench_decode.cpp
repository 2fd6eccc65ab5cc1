// Decoding throughput of the result decoders over a full store (100 objects x 100 cells) of
// realistic records, as the cells grid and the reports decode it. Reported as records per
// second; the time column is the time per full store.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "data/Bytes.h"
#include "data/MeasurementStore.h"
#include "data/Mx41Result.h"
#include "data/Tg50Result.h"

namespace {

using vandrel::kCellCount;
using vandrel::kObjectCount;
using vandrel::MeasurementStore;

// Deterministic spread of readings over the instruments' ranges (no library RNG, so every run
// decodes the same store).
class Spread {
 public:
  uint32_t Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  // Log-uniform between lo and hi.
  float Between(float lo, float hi) {
    const double t = static_cast<double>(Next() % 10000) / 10000.0;
    return static_cast<float>(lo * std::pow(static_cast<double>(hi) / lo, t));
  }

 private:
  uint32_t state_ = 12345;
};

class RecordBuilder {
 public:
  RecordBuilder(int object, int cell)
      : body_{2, static_cast<uint8_t>(object), static_cast<uint8_t>(cell)} {}
  RecordBuilder& Byte(uint8_t b) {
    body_.push_back(b);
    return *this;
  }
  RecordBuilder& Word(uint16_t w) {
    return Byte(static_cast<uint8_t>(w)).Byte(static_cast<uint8_t>(w >> 8));
  }
  RecordBuilder& Single(float x) {
    const auto bits = std::bit_cast<uint32_t>(x);
    for (int shift = 0; shift < 32; shift += 8) Byte(static_cast<uint8_t>(bits >> shift));
    return *this;
  }
  std::string Text() const {
    std::vector<uint8_t> frame{static_cast<uint8_t>(body_.size()), vandrel::Crc8(body_)};
    frame.insert(frame.end(), body_.begin(), body_.end());
    return vandrel::RecordText(frame);
  }

 private:
  std::vector<uint8_t> body_;
};

// Mostly insulation tests (the longest texts), with classification, breakdown and bond records.
MeasurementStore Mx41Store() {
  MeasurementStore store;
  Spread spread;
  for (int n = 1; n <= kObjectCount; ++n) {
    for (int c = 1; c <= kCellCount; ++c) {
      RecordBuilder record(n, c);
      switch (spread.Next() % 10) {
        case 0:
          record.Byte(1).Word(static_cast<uint16_t>(spread.Next() % 2000));
          break;
        case 1:
          record.Byte(2).Word(static_cast<uint16_t>(spread.Next() % 3500));
          break;
        case 2:
          record.Byte(3).Single(spread.Between(0.01f, 20000));
          break;
        default: {
          const float r15 = spread.Between(1e4f, 1e12f);
          record.Byte(static_cast<uint8_t>(10 + spread.Next() % 241))
              .Single(r15)
              .Single(r15 * spread.Between(1, 3))
              .Single(spread.Next() % 4 ? r15 * spread.Between(1, 6) : -1)
              .Single(spread.Between(1e4f, 1e12f));
        }
      }
      store.SetCellRecord(n, c, record.Text());
    }
  }
  return store;
}

// All seven modes and every range code.
MeasurementStore Tg50Store() {
  MeasurementStore store;
  Spread spread;
  for (int n = 1; n <= kObjectCount; ++n) {
    for (int c = 1; c <= kCellCount; ++c) {
      const auto mode = static_cast<uint8_t>(spread.Next() % 7 | (spread.Next() % 5) << 3);
      RecordBuilder record(n, c);
      record.Byte(mode)
          .Byte(static_cast<uint8_t>((1 + spread.Next() % 50) << 1))
          .Single(spread.Between(0.01f, 20000))
          .Single(spread.Between(0.01f, 15000));
      store.SetCellRecord(n, c, record.Text());
    }
  }
  return store;
}

template <std::string (*Decode)(const MeasurementStore&, int, int)>
void DecodeFullStore(benchmark::State& state, const MeasurementStore& store) {
  size_t characters = 0;
  for (auto _ : state) {
    for (int n = 1; n <= kObjectCount; ++n)
      for (int c = 1; c <= kCellCount; ++c) {
        const std::string text = Decode(store, n, c);
        characters += text.size();
        benchmark::DoNotOptimize(text.data());
      }
  }
  // One iteration decodes the whole store, so the time column is the time per full store.
  const auto records = static_cast<double>(state.iterations()) * kObjectCount * kCellCount;
  state.counters["records/s"] = benchmark::Counter(records, benchmark::Counter::kIsRate);
  state.counters["chars/record"] = static_cast<double>(characters) / records;
}

void BM_Mx41DecodeFullStore(benchmark::State& state) {
  const MeasurementStore store = Mx41Store();
  DecodeFullStore<static_cast<std::string (*)(const MeasurementStore&, int, int)>(
      vandrel::Mx41CellResult)>(state, store);
}

void BM_Tg50DecodeFullStore(benchmark::State& state) {
  const MeasurementStore store = Tg50Store();
  DecodeFullStore<static_cast<std::string (*)(const MeasurementStore&, int, int)>(
      vandrel::Tg50CellResult)>(state, store);
}

BENCHMARK(BM_Mx41DecodeFullStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tg50DecodeFullStore)->Unit(benchmark::kMillisecond);

}  // namespace
