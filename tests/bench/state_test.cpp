// The state file that keeps a chip between runs, and the bench log.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "tests/bench/bench_fixture.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a temporary directory of its own for state and log files. A run here is attach
// or enter, some traffic, then finish, which saves the chip; a second attach with the same state
// item plays the next run. The bench is reset before the directory is deleted.
class BenchState : public BenchTest {
   protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "bench-state-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        BenchTest::TearDown();
        fs::remove_all(dir_);
    }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    // A file that cannot be opened reads as an empty vector, not as an error, so check the size
    // before indexing into the result.
    static std::vector<uint8_t> contents(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // The assertion returns only from this helper: after a failed save the calling test still runs
    // on.
    static void finish() {
        char error[256];
        ASSERT_EQ(bench_finish(error, sizeof error), 1) << error;
    }
    fs::path dir_;
};

// A chip with its factory fuses and the size of its state file: flash, then EEPROM, then three
// bytes for low fuse, high fuse and lock. For the ATmega32 that is 32768 + 1024 + 3 = 33795.
struct Factory {
    const char* spec;  // the chip
    uint8_t low;
    uint8_t high;
    size_t file_size;
};

const Factory factory_chips[] = {
    {"AT90S1200", 0xFF, 0xFF, 1024 + 64 + 3},    {"AT90S8515", 0xFF, 0xFF, 8192 + 512 + 3},
    {"ATmega161", 0xDA, 0xFF, 16384 + 512 + 3},  {"ATmega162", 0x62, 0x99, 16384 + 512 + 3},
    {"ATmega163", 0xF2, 0xFF, 16384 + 512 + 3},  {"ATmega16", 0xE1, 0x99, 16384 + 512 + 3},
    {"ATmega323", 0xF2, 0x99, 32768 + 1024 + 3}, {"ATmega32", 0xE1, 0x99, 32768 + 1024 + 3},
};

class FactoryNew : public BenchState, public ::testing::WithParamInterface<Factory> {};

TEST_P(FactoryNew, MissingStateFileIsAFactoryNewChipSavedAtTheCatalogueSize) {
    const Factory& c = GetParam();
    std::string file = path(c.spec);
    attach(std::string(c.spec) + ",state=" + file);
    EXPECT_EQ(bench_fuse_low(), c.low);
    EXPECT_EQ(bench_fuse_high(), c.high);
    finish();
    std::vector<uint8_t> saved = contents(file);
    ASSERT_EQ(saved.size(), c.file_size);
    // Erased flash, erased EEPROM and the unwritten lock byte are all 0xFF, so only the two fuse
    // bytes need filling in.
    std::vector<uint8_t> expected(c.file_size, 0xFF);
    expected[c.file_size - 3] = c.low;
    expected[c.file_size - 2] = c.high;
    EXPECT_EQ(saved, expected);
    EXPECT_FALSE(fs::exists(file + ".tmp"));
}

INSTANTIATE_TEST_SUITE_P(Chips, FactoryNew, ::testing::ValuesIn(factory_chips), SpecName{});

TEST_F(BenchState, ProgrammedMemoryAndFusesComeBackInTheNextRun) {
    std::string file = path("chip.bin");
    enter("ATmega32,state=" + file);
    // The two bytes of flash word 0 go into the page buffer, and the 0x4C frame then writes the
    // page. The waits let each write end before the next frame.
    wire::send(0x40, 0x00, 0x00, 0x0C);
    wire::send(0x48, 0x00, 0x00, 0x94);
    wire::send(0x4C, 0x00, 0x00, 0x94);
    delay_ms(5);
    wire::send(0xC0, 0x03, 0xFF, 0x42);  // last EEPROM byte
    delay_ms(10);
    wire::send(0xAC, 0xA8, 0x00, 0xCF);
    delay_ms(5);
    wire::send(0xAC, 0xA0, 0x00, 0xFF);
    delay_ms(5);
    isp_release();
    finish();

    std::vector<uint8_t> saved = contents(file);
    ASSERT_EQ(saved.size(), 33795u);
    EXPECT_EQ(saved[0], 0x0C);
    EXPECT_EQ(saved[1], 0x94);
    // EEPROM address 0x03FF is 1023, and the EEPROM follows the 32768 flash bytes, so the byte
    // stands at offset 33791.
    EXPECT_EQ(saved[32768 + 1023], 0x42);
    EXPECT_EQ(std::vector<uint8_t>(saved.end() - 3, saved.end()),
              (std::vector<uint8_t>{0xFF, 0xCF, 0xFF}));

    // The next run: same chip, same contents, fuses in effect (a crystal is fitted).
    enter("ATmega32,state=" + file);
    EXPECT_EQ(wire::read(0x28, 0x00, 0x00), 0x94);
    EXPECT_EQ(wire::read(0xA0, 0x03, 0xFF), 0x42);
    EXPECT_EQ(wire::read(0x58, 0x08, 0x00), 0xCF);
    EXPECT_EQ(wire::read(0x50, 0x00, 0x00), 0xFF);
    finish();
    EXPECT_EQ(contents(file), saved) << "a run that changes nothing saves the same chip";

    // On a board without a crystal the chip set to one no longer answers.
    attach("ATmega32,crystal=no,state=" + file);
    wire::power_up();
    // Low fuse 0xFF, kept in the file, selects the crystal as clock. Without one the chip has no
    // clock, so no factor from 1 to 99 brings an echo and the search gives 0.
    EXPECT_EQ(wire::search(), 0u);
}

TEST_F(BenchState, FuseItemsOverrideTheStateFile) {
    std::string file = path("chip.bin");
    attach("ATmega16,state=" + file);
    bench_preload_fuses(0x2A, 0xC9, 0x3C);
    finish();
    // The fuse item stands before the state item and still wins, but only for its own byte: the
    // low fuse becomes 0x3F instead of the saved 0x2A, while high fuse and lock come from the
    // file.
    attach("ATmega16,lfuse=0x3F,state=" + file);
    EXPECT_EQ(bench_fuse_low(), 0x3F);
    EXPECT_EQ(bench_fuse_high(), 0xC9);
    EXPECT_EQ(bench_lock(), 0x3C);
}

class OtherChipsState : public BenchState, public ::testing::WithParamInterface<const char*> {};

// The saved file has 16384 + 512 + 3 = 16899 bytes. One of the chips needs a larger file and the
// other a smaller one, so a size that differs either way is refused.
TEST_P(OtherChipsState, IsRefusedNamingTheItemAndItsSize) {
    std::string file = path("chip.bin");
    attach("ATmega16,state=" + file);
    finish();  // 16899 bytes: an ATmega16, not the chip asked for
    char error[512];
    std::string value = std::string(GetParam()) + ",state=" + file;
    EXPECT_EQ(bench_configure(value.c_str(), error, sizeof error), 0);
    EXPECT_NE(std::strstr(error, ("\"state=" + file + "\"").c_str()), nullptr) << error;
    EXPECT_NE(std::strstr(error, "16899"), nullptr) << error;
}

INSTANTIATE_TEST_SUITE_P(Chips, OtherChipsState, ::testing::Values("ATmega32", "AT90S2313"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

TEST_F(BenchState, StateFileCutShortIsRefused) {
    std::string file = path("chip.bin");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "short";
    char error[512];
    EXPECT_EQ(bench_configure(("ATmega16,state=" + file).c_str(), error, sizeof error), 0);
}

// The save goes through a private temporary file beside the state file: a
// link or a file that stands under the name it chose (planted, or another
// run's) is passed over, never written through, into or removed.
class TemporaryName : public BenchState, public ::testing::WithParamInterface<const char*> {};

TEST_P(TemporaryName, SavingNeverWritesThroughWhatStandsThere) {
    const std::string plant = GetParam();
    const std::string kept = "another user's file";
    std::ofstream(path("target.txt"), std::ios::binary) << kept;
    std::string file = path("chip.bin");
    attach("AT90S1200,state=" + file);
    // The name is already chosen once the bench is attached, so the plant can be put there before
    // finish saves.
    const std::string taken = bench_state_temp_path();
    ASSERT_EQ(taken.rfind(file + ".tmp", 0), 0u) << taken;
    if (plant == "link") {
        fs::create_symlink(path("target.txt"), taken);
    } else if (plant == "dangling") {
        fs::create_symlink(path("never-made.txt"), taken);
    } else {
        std::ofstream(taken, std::ios::binary) << "half a chip";
    }
    finish();
    EXPECT_EQ(contents(file).size(), 1024u + 64u + 3u);
    // symlink_status does not follow links, so this fails if the plant itself was renamed over the
    // state file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_FALSE(fs::exists(path("never-made.txt")));
    std::vector<uint8_t> target = contents(path("target.txt"));
    EXPECT_EQ(std::string(target.begin(), target.end()), kept);
    if (plant == "left_over") {
        std::vector<uint8_t> left = contents(taken);
        EXPECT_EQ(std::string(left.begin(), left.end()), "half a chip");
    } else {
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(taken)));
    }
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_)) {
        ++entries;
    }
    EXPECT_EQ(entries, 3) << "the state, the target and the plant: no temporary file left";
}

INSTANTIATE_TEST_SUITE_P(Plants, TemporaryName, ::testing::Values("link", "dangling", "left_over"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

struct EndCase {
    const char* name;
    bool supply_off;
    uint8_t saved;
};

class EndOfProcess : public BenchState, public ::testing::WithParamInterface<EndCase> {};

// No wait follows the EEPROM write, so it is still in progress when the run ends. With the supply
// on, finish completes it and 0x42 is saved; after isp_idle the byte stays at the erased 0xFF.
TEST_P(EndOfProcess, WriteInProgressIsFinishedOnlyIfTheChipKeepsPower) {
    const EndCase& c = GetParam();
    std::string file = path("chip.bin");
    enter("ATmega32,state=" + file);
    wire::send(0xC0, 0x00, 0x00, 0x42);
    if (c.supply_off) {
        isp_idle();
    }
    finish();
    EXPECT_EQ(contents(file)[32768], c.saved);
}

INSTANTIATE_TEST_SUITE_P(Supply, EndOfProcess,
                         ::testing::Values(EndCase{"kept_on", false, 0x42},
                                           EndCase{"switched_off", true, 0xFF}),
                         CaseName{});

TEST_F(BenchState, LogHasAFrameLineForEachFrameAndAnEventLineForEachChange) {
    std::string log = path("bench.log");
    attach("ATmega32,log=" + log);
    wire::power_up();
    ASSERT_EQ(wire::enable(), 0x53);
    EXPECT_EQ(wire::read(0x30, 0x00, 0x01), 0x95);
    isp_idle();
    uint64_t idle_at = bench_time_us() - 5;  // the group's write in isp_idle
    finish();
    ASSERT_EQ(bench_frame_count(), 2u);
    std::ostringstream expected;
    // Event and frame lines share one file in order of time, in microseconds. In a frame line the
    // bytes sent stand before the bar and those received after it: the echo 53 is the third, the
    // value read, 95, the fourth.
    expected << "1017 # reset 1\n"
             << "2019 # reset 0\n"
             << "32021 # enable 1\n"
             << bench_frames()[0].time_us << " AC 53 00 00 | FF FF 53 00\n"
             << bench_frames()[1].time_us << " 30 00 01 00 | 00 30 00 95\n"
             << idle_at << " # enable 0\n";
    std::vector<uint8_t> text = contents(log);
    EXPECT_EQ(std::string(text.begin(), text.end()), expected.str());
    // The 10 ms in power_up and the 50 ms in enable both lie between the enable 1 event and the
    // first frame.
    EXPECT_GT(bench_frames()[0].time_us, 32021u + 60000u);
}

}  // namespace
