// Talking to the bench through the real link layer, as the program does: the
// fixture installs a fresh test platform and a bench described by a
// PINSMITH_BENCH value; the frames are clocked with the shared wire helpers.
// Cases of a table are named after their PINSMITH_BENCH value.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "bench/bench.h"
#include "link/link.h"
#include "tests/support/bench_device.h"
#include "tests/support/case_name.h"
#include "tests/support/wire.h"

class BenchTest : public ::testing::Test {
   protected:
    void attach(const std::string& spec) {
        test_platform::install(Flavour::console);
        test_platform::record_accesses(false);
        link_reset();
        ASSERT_EQ(test_platform::attach_bench(spec), "");
    }
    // attach, power up and enter programming mode
    void enter(const std::string& spec) {
        attach(spec);
        wire::power_up();
        ASSERT_EQ(wire::enable(), 0x53);
    }
    void TearDown() override { bench_reset(); }
};

// Names a case after its PINSMITH_BENCH value (its `spec`).
struct SpecName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return test_name(info.param.spec);
    }
};
