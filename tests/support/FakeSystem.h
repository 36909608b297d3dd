// The machine as the window tests of every backend see it: memory figures to report, blocks that
// are recorded instead of claimed and touched, and hooks to act or look at given moments.
#pragma once

#include <cstdint>
#include <functional>
#include <new>
#include <vector>

#include "ui/Unit1.h"

class FakeSystem : public BlockSource {
 public:
  PhysicalMemory figures{536330240, 123456789};
  int queries = 0;
  bool refuseClaims = false;
  std::vector<std::uint64_t> claims;
  int queriesWhileReleasing = -1;  // memory queries between the last claim and its free
  std::function<void()> duringQuery = [] {};
  std::function<void()> duringClaim = [] {};
  std::function<void()> duringTouch = [] {};  // where the caption of a running release shows
  std::function<char()> decimalSeparator = [] { return '.'; };

  Block Claim(std::uint64_t bytes) override {
    if (refuseClaims) throw std::bad_alloc();
    claims.push_back(bytes);
    queriesAtClaim_ = queries;
    duringClaim();
    return Block{nullptr, bytes};
  }
  void Touch(const Block&) override { duringTouch(); }
  void Free(const Block&) noexcept override { queriesWhileReleasing = queries - queriesAtClaim_; }

  Unit1Services Services() {
    return Unit1Services{
        .queryPhysicalMemory =
            [this] {
              ++queries;
              duringQuery();
              return figures;
            },
        .blockSource = [this]() -> BlockSource& { return *this; },
        .decimalSeparator = [this] { return decimalSeparator(); },
    };
  }

 private:
  int queriesAtClaim_ = 0;
};
