// Complete transcripts kept as files: the exact console bytes of whole runs in
// all three builds (the DOS build's standard-output share on its own as well), each
// run's exit status, and the bench's wire log of one small run. A change to any
// output shows as a diff against tests/app/golden/.
//
// PINSMITH_UPDATE_GOLDEN=1 writes the files anew from the current program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/app/run_fixture.h"
#include "tests/support/bench_device.h"

namespace {

const std::string golden_dir = PINSMITH_GOLDEN;
const std::string examples = std::string(PINSMITH_EXAMPLES) + "/blink/";

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool updating() {
    const char* value = std::getenv("PINSMITH_UPDATE_GOLDEN");
    return value != nullptr && std::string(value) == "1";
}

void compare_with_golden(const std::string& name, const std::string& actual) {
    const std::string path = golden_dir + "/" + name;
    if (updating()) {
        std::ofstream(path, std::ios::binary) << actual;
    }
    std::string expected = read_file(path);
    ASSERT_FALSE(expected.empty()) << "missing golden file " << path;
    EXPECT_TRUE(actual == expected) << "differs from " << path << "; the run printed:\n" << actual;
}

struct GoldenCase {
    const char* name;
    const char* bench;
    std::vector<std::string> arguments;  // after the port keyword
    int status;                          // 0 when the chip was programmed, 1 when the run failed
    // A programming run on the same chip first, its transcript not kept.
    std::vector<std::string> programmed_with = {};
};

const GoldenCase golden_cases[] = {
    {"atmega32_both", "ATmega32", {examples + "blink.hex", examples + "blink.eep.hex"}, 0},
    {"at90s2313_flash", "AT90S2313", {examples + "blink2313.hex"}, 0},
    {"no_chip_lpt1", "open", {examples + "blink.hex"}, 1},
    {"unknown_device", "ATmega32,sig=1E9503", {examples + "blink.hex"}, 1},
    {"program_too_big", "AT90S1200", {"big.hex"}, 1},
    {"flash_verify_failure", "ATmega16,fault=flash-stuck", {examples + "blink.hex"}, 1},
    {"read_atmega32",
     "ATmega32",
     {"READ", "read.hex", "read.eep.hex"},
     0,
     {examples + "blink.hex", examples + "blink.eep.hex"}},
    {"read_erased_at90s2313", "AT90S2313", {"read", "read.hex", "read.eep.hex"}, 0},
    {"read_locked", "ATmega32,lock=0xFC", {"READ", "read.hex"}, 1},
    {"verify_atmega32",
     "ATmega32",
     {"VERIFY", examples + "blink.hex", examples + "blink.eep.hex"},
     0,
     {examples + "blink.hex", examples + "blink.eep.hex"}},
    {"verify_differences",
     "AT90S2313",
     {"VERIFY", examples + "blink.hex", examples + "blink2313.eep.hex"},
     1,
     {examples + "blink2313.hex", examples + "blink2313.eep.hex"}},
};

void PrintTo(const GoldenCase& c, std::ostream* out) {
    *out << c.name;
}

class GoldenTest : public RunTest, public ::testing::WithParamInterface<GoldenCase> {};

struct Build {
    const BuildProfile* profile;
    const char* name;  // the golden files' second name
};

const Build builds[] = {
    {&win32_profile, "win32"},
    {&linux_profile, "linux"},
    {&dos_profile, "dos"},
};

TEST_P(GoldenTest, TranscriptIsUnchanged) {
    const GoldenCase& c = GetParam();
    for (const Build& build : builds) {
        start(*build.profile);
        attach(c.bench);
        if (!c.programmed_with.empty()) {
            std::vector<std::string> programming = {"LPT1"};
            programming.insert(programming.end(), c.programmed_with.begin(),
                               c.programmed_with.end());
            ASSERT_EQ(run(programming), 0) << test_platform::output();
            start(*build.profile);
            test_platform::attach_device({bench_port_read, bench_port_write, bench_delay_ms});
        }
        write_hex("big.hex", {{0, pattern_bytes(2000, 7)}});
        std::vector<std::string> arguments = {"LPT1"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(run(arguments), c.status) << build.name << " build";
        std::string golden = std::string(c.name) + "." + build.name;
        compare_with_golden(golden + ".txt", test_platform::output());
        if (build.profile == &win32_profile && c.status == 0 && c.arguments[0] == "READ") {
            // The file itself, as the Windows build writes it.
            compare_with_golden(std::string(c.name) + ".hex", read_file("read.hex"));
        }
        if (build.profile->draws_screen) {
            compare_with_golden(golden + "-stdout.txt",
                                test_platform::output(ConsolePath::standard));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, GoldenTest, ::testing::ValuesIn(golden_cases),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) {
                             return std::string(info.param.name);
                         });

// The wire-level record of a small run: every frame with what the chip drove
// back, and every change of the reset line and the enable group.
TEST_F(RunTest, BenchLogOfASmallRunIsUnchanged) {
    start(Flavour::console);
    attach("AT90S1200,log=bench.log");
    write_hex("flash.hex", {{0, {0x0C, 0x94, 0x7F, 0x00, 0xFF, 0x12}}});
    write_hex("eeprom.hex", {{0, {0x50, 0xFF, 0x42}}});
    EXPECT_EQ(run({"LPT1", "flash.hex", "eeprom.hex"}), 0);
    char error[256];
    ASSERT_EQ(bench_finish(error, sizeof error), 1) << error;
    compare_with_golden("at90s1200_small.bench.log", read_file("bench.log"));
}

// The wire-level record of a VERIFY: the programming run's entry without its
// erase, then nothing but reads.
TEST_F(RunTest, BenchLogOfAVerifyShowsOnlyReads) {
    start(Flavour::console);
    attach("AT90S1200,log=bench.log");
    write_hex("flash.hex", {{0, {0x0C, 0x94, 0x7F, 0x00, 0xFF, 0x12}}});
    write_hex("eeprom.hex", {{0, {0x50, 0xFF, 0x42}}});
    EXPECT_EQ(run({"LPT1", "VERIFY", "flash.hex", "eeprom.hex"}), 1);
    char error[256];
    ASSERT_EQ(bench_finish(error, sizeof error), 1) << error;
    const std::string log = read_file("bench.log");
    compare_with_golden("at90s1200_verify.bench.log", log);
    for (const char* write : {" AC 80 ", " 40 ", " 48 ", " 4C ", " C0 "}) {
        EXPECT_EQ(log.find(write), std::string::npos) << write;
    }
}

}  // namespace
