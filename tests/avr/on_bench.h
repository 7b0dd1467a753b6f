// A fixture for the tests that need a real chip: the bench stands behind the
// test platform, and helpers look into the frames it took in.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avr/avr.h"
#include "bench/bench.h"
#include "link/link.h"
#include "tests/support/bench_device.h"
#include "tests/support/test_platform.h"

namespace on_bench {

// Frames the chip took in whose first bytes are these (-1: any value).
inline int frames_matching(int byte1, int byte2 = -1, int byte3 = -1) {
    int count = 0;
    const BenchFrame* frames = bench_frames();
    for (size_t i = 0; i < bench_frame_count(); ++i) {
        const uint8_t* in = frames[i].in;
        bool match =
            in[0] == byte1 && (byte2 < 0 || in[1] == byte2) && (byte3 < 0 || in[2] == byte3);
        count += match ? 1 : 0;
    }
    return count;
}

// The data register as last written (the bench keeps its own copy).
inline int last_written(uint16_t port) {
    const std::vector<test_platform::PortAccess>& accesses = test_platform::accesses();
    for (auto access = accesses.rbegin(); access != accesses.rend(); ++access) {
        if (access->kind == 'w' && access->port == port) {
            return access->value;
        }
    }
    return -1;
}

// Frames that write a fuse byte: AC A0 (low) or AC A8 (high).
inline int fuse_writes(uint8_t high) {
    return frames_matching(0xAC, high != 0 ? 0xA8 : 0xA0);
}

class Fixture : public ::testing::Test {
   protected:
    void SetUp() override { start(Flavour::console); }

    static void start(Flavour flavour) {
        test_platform::install(flavour);
        link_reset();
        avr_reset();
    }
    static void attach(const std::string& setup) {
        ASSERT_EQ(test_platform::attach_bench(setup), "");
    }
    // Attached, powered, in programming mode and erased; output and frames cleared.
    static void connect(const std::string& setup) {
        attach(setup);
        ASSERT_EQ(isp_connect(0x378, 1), 1) << test_platform::output();
        test_platform::clear_output();
        bench_clear_frames();
    }
};

}  // namespace on_bench
