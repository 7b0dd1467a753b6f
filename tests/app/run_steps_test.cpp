// The order of a programming run as the port, the clock and the DOS screen
// see it: the first rest sequence on 0x378 whatever the keyword, the last on
// the port that was connected, the elapsed seconds, and the screen steps.
#include <gtest/gtest.h>

#include "tests/app/run_fixture.h"
#include "tests/support/bench_device.h"

namespace {

using test_platform::PortAccess;

// Three read-modify-writes: group, reset, SCK low.
std::vector<uint16_t> idle_ports(const std::vector<PortAccess>& accesses, size_t from) {
    std::vector<uint16_t> ports;
    for (size_t i = from; i < from + 6 && i < accesses.size(); ++i) {
        ports.push_back(accesses[i].port);
    }
    return ports;
}

TEST_F(RunTest, FirstRestIsOnLpt1AndLastOnTheConnectedPort) {
    start(Flavour::console);
    attach("ATmega32,port=0x278");
    write_hex("flash.hex", {{0, {0x0C, 0x94}}});
    test_platform::record_accesses(true);
    EXPECT_EQ(run({"LPT2", "flash.hex"}), 0);

    const auto& accesses = test_platform::accesses();
    ASSERT_GT(accesses.size(), 12u);
    EXPECT_EQ(idle_ports(accesses, 0), std::vector<uint16_t>(6, 0x378));
    EXPECT_EQ(accesses[1],
              (PortAccess{'w', 0x378, static_cast<uint8_t>(accesses[0].value & 0x0F)}));
    // isp_release (four changes) then the end sequence's isp_idle (three).
    EXPECT_EQ(idle_ports(accesses, accesses.size() - 6), std::vector<uint16_t>(6, 0x278));
    size_t release = accesses.size() - 14;
    for (size_t i = release; i < accesses.size(); ++i) {
        EXPECT_EQ(accesses[i].port, 0x278);
    }
    EXPECT_EQ(accesses[release + 7].value & 0x08, 0);  // MOSI lowered by the release
    EXPECT_EQ(bench_port_read(0x278) & 0xFE, 0);
}

struct ElapsedCase {
    uint32_t key_wait_ms;
    uint32_t wall_start;
    unsigned seconds;  // what the success line says
};

// Whole seconds from program start to the success line, prompts included,
// modulo 65536. The work itself takes 1 s of the virtual clock.
const ElapsedCase elapsed_cases[] = {
    {30000, 1000000, 61},     {150000, 1000000, 301},  // more than a byte holds
    {32768000, 1000000, 1},    // two prompts of 32768 s: 65536 s more than the work
    {32895500, 1000000, 256},  // 65536 + 256: the wrap keeps the low sixteen bits
    {1500, 0xFFFFFFF0, 4},     // the wall clock wraps during the run
};

void PrintTo(const ElapsedCase& c, std::ostream* out) {
    *out << c.key_wait_ms << " ms per key";
}

class ElapsedTest : public RunTest, public ::testing::WithParamInterface<ElapsedCase> {};

TEST_P(ElapsedTest, SuccessLineShowsTheSecondsSinceStart) {
    const ElapsedCase& c = GetParam();
    for (Flavour flavour : {Flavour::console, Flavour::dos}) {
        start(flavour);
        test_platform::key_wait_ms(c.key_wait_ms);
        test_platform::wall_clock_start(c.wall_start);
        attach("AT90S2313");
        write_hex("flash.hex", {{0, pattern_bytes(300, 3)}});
        EXPECT_EQ(run({"LPT1", "flash.hex"}), 0);
        std::string line = "\nAVR ISP done. (" + std::to_string(c.seconds) + " sec)";
        line += flavour == Flavour::dos ? "\n\a" : "";
        EXPECT_NE(test_platform::output(ConsolePath::window).find(line + end_text),
                  std::string::npos)
            << test_platform::output();
    }
}

INSTANTIATE_TEST_SUITE_P(Clocks, ElapsedTest, ::testing::ValuesIn(elapsed_cases));

TEST_F(RunTest, DosScreenIsClearedAtEachStepOfTheRun) {
    start(Flavour::dos);
    attach("ATmega32");
    write_hex("flash.hex", {{0, {0x0C, 0x94}}});
    EXPECT_EQ(run({"LPT1", "flash.hex"}), 0);
    // Each step's screen calls between the keys that start and end it: the
    // screen is put back only after the last key, so the result stays up
    // until it has been read.
    const std::vector<std::string> expected = {
        "window 1 1 80 25", "colour 3 0",       "clear",                 // banner
        "window 1 5 80 25", "colour 12 0",      "clear",                 // first prompt
        "key 32",           "window 1 5 80 25", "clear",                 // after its key
        "key 32",           "window 1 5 80 25", "colour 10 0", "clear",  // after the second
        "key 32",           "window 1 1 80 25", "colour 7 0",  "clear",  // after the last
    };
    const std::vector<std::string>& log = test_platform::log();
    std::vector<std::string> steps;
    size_t last_key = 0;
    for (size_t i = 0; i < log.size(); ++i) {
        if (!log[i].starts_with("text ")) {
            steps.push_back(log[i]);
        }
        last_key = log[i].starts_with("key ") ? i : last_key;
    }
    EXPECT_EQ(steps, expected);
    ASSERT_GT(last_key, 0u);
    EXPECT_TRUE(log[last_key - 1].ends_with("\n\nPress any Key.")) << log[last_key - 1];
    // The run driver's texts go through the window, the layers' past it.
    std::string window = test_platform::output(ConsolePath::window);
    EXPECT_NE(window.find("-----------------------------------------------------------\n"
                          "Programming ..."),
              std::string::npos);
    EXPECT_EQ(window.find("HEX to BIN"), std::string::npos);
    EXPECT_EQ(window.find('%'), std::string::npos);
    EXPECT_NE(window.find("\nAVR FLASH verify ... OK\nAVR ISP done."), std::string::npos);
}

// The instruction codes that change a chip, and the one that only reads.
bool is_erase(const BenchFrame& frame) {
    return frame.in[0] == 0xAC && frame.in[1] == 0x80;
}
bool is_fuse_write(const BenchFrame& frame) {
    return frame.in[0] == 0xAC && (frame.in[1] == 0xA0 || frame.in[1] == 0xA8);
}
bool is_signature_read(const BenchFrame& frame) {
    return frame.in[0] == 0x30;
}

// One erase, after the last signature read (the size check needs nothing from
// the chip) and before the first fuse write, on a chip whose fuses change.
TEST_F(RunTest, TheChipIsErasedOnlyAfterItIsIdentifiedAndBeforeItsFusesAreWritten) {
    for (const char* chip : {"ATmega16", "ATmega32", "AT90S1200"}) {
        SCOPED_TRACE(chip);
        start(Flavour::console);
        ASSERT_EQ(test_platform::attach_bench(chip), "");
        write_hex("flash.hex", {{0, pattern_bytes(300, 4)}});
        ASSERT_EQ(run({"LPT1", "flash.hex"}), 0);
        const BenchFrame* frames = bench_frames();
        size_t count = bench_frame_count();
        size_t erases = 0;
        size_t erase_at = count;
        size_t last_signature = 0;
        size_t first_fuse_write = count;
        for (size_t i = 0; i < count; ++i) {
            if (is_erase(frames[i])) {
                ++erases;
                erase_at = i;
            } else if (is_signature_read(frames[i])) {
                last_signature = i;
            } else if (is_fuse_write(frames[i]) && first_fuse_write == count) {
                first_fuse_write = i;
            }
        }
        EXPECT_EQ(erases, 1u);
        EXPECT_GT(erase_at, last_signature);
        if (std::string(chip) != "AT90S1200") {
            EXPECT_LT(erase_at, first_fuse_write);
            EXPECT_LT(first_fuse_write, count);
        }
        bench_reset();
    }
}

// A chip that stops answering after the erase (its programming enable gets no
// echo) ends the run before the fuses and the flash are touched.
TEST_F(RunTest, AChipThatDoesNotComeBackAfterTheEraseStopsTheRun) {
    start(Flavour::console);
    ASSERT_EQ(test_platform::attach_bench("ATmega16,lfuse=0xE1"), "");
    static size_t scanned;
    static bool erased;
    scanned = 0;
    erased = false;
    // MISO held low once the erase frame went out: no echo, no answer.
    test_platform::attach_device(
        test_platform::Device{[](uint16_t port) {
                                  for (; scanned < bench_frame_count(); ++scanned) {
                                      erased = erased || is_erase(bench_frames()[scanned]);
                                  }
                                  uint8_t value = bench_port_read(port);
                                  return erased ? static_cast<uint8_t>(value & ~0x40) : value;
                              },
                              bench_port_write, bench_delay_ms});
    write_hex("flash.hex", {{0, pattern_bytes(300, 5)}});

    EXPECT_EQ(run({"LPT1", "flash.hex"}), 1);

    std::string text = test_platform::output();
    const std::string tail = "OK (1) (device ATmega16)\nAVR Chip Erase Error !!!" + end_text + "\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    EXPECT_EQ(bench_fuse_low(), 0xE1);
}

}  // namespace
