// The bench's Value Change Dump (vcd=PATH) read back as a logic analyser's
// decoder would: the frames decoded from its SCK, MOSI and MISO changes, by
// the rules the bench chip listens by, are the frames the chip took in, with
// the moments it took them. A name that is a link or a FIFO is refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/app/run_fixture.h"
#include "tests/support/bench_device.h"

namespace {

struct Dump {
    std::string timescale;
    std::map<char, std::string> names;  // code -> line name
    std::vector<std::string> header_errors;
    // Every change in order: time, line name, level.
    struct Change {
        uint64_t t;
        std::string line;
        bool high;
    };
    std::vector<Change> changes;
    bool times_rise = true;
};

Dump read_dump(const std::string& path) {
    Dump dump;
    std::ifstream in(path);
    std::string word;
    uint64_t now = 0;
    bool first_time = true;
    while (in >> word) {
        if (word == "$timescale") {
            in >> dump.timescale;
        } else if (word == "$var") {
            std::string type, width, code, name;
            in >> type >> width >> code >> name;
            dump.names[code[0]] = name;
        } else if (word[0] == '#') {
            uint64_t t = std::stoull(word.substr(1));
            if (!first_time && t <= now) {
                dump.times_rise = false;
            }
            first_time = false;
            now = t;
        } else if ((word[0] == '0' || word[0] == '1') && word.size() == 2) {
            dump.changes.push_back({now, dump.names[word[1]], word[0] == '1'});
        }
    }
    return dump;
}

// The bench chip's rules: it listens from 20 ms after the supply comes up or
// reset falls with SCK low, counts a pulse whose phases both last 4 us, takes
// bytes in from its first bit, enters programming mode at "AC 53" and then
// takes whole frames; MISO is what it drives at each rising edge.
std::vector<BenchFrame> decode(const Dump& dump) {
    std::map<std::string, bool> level = {
        {"RESET", false}, {"SCK", false}, {"MOSI", false}, {"MISO", false}, {"SUPPLY", false}};
    std::vector<BenchFrame> frames;
    bool listening = false;
    uint64_t listen_from = 0, rise = 0, fall = 0;
    int bits = 0;
    uint8_t in_byte = 0, out_byte = 0, previous = 0;
    bool mosi_at_rise = false, miso_at_rise = false;
    bool programming = false;
    BenchFrame frame{};
    int position = 0;
    for (const Dump::Change& change : dump.changes) {
        const bool was = level[change.line];
        level[change.line] = change.high;
        if (was == change.high) {
            continue;
        }
        const bool starts = (change.line == "SUPPLY" && change.high && !level["RESET"]) ||
                            (change.line == "RESET" && !change.high && level["SUPPLY"]);
        if (starts || change.line == "RESET" || (change.line == "SUPPLY" && !change.high)) {
            listening = starts && !level["SCK"];
            listen_from = change.t + 20000;
            fall = change.t;
            bits = 0;
            previous = 0;
            programming = false;
            continue;
        }
        if (change.line != "SCK" || !listening) {
            continue;
        }
        if (change.high) {
            rise = change.t;
            mosi_at_rise = level["MOSI"];
            miso_at_rise = level["MISO"];
            continue;
        }
        const uint64_t low = rise - fall, high = change.t - rise;
        fall = change.t;
        if (rise < listen_from || low < 4 || high < 4) {
            continue;
        }
        in_byte = static_cast<uint8_t>(in_byte << 1 | (mosi_at_rise ? 1 : 0));
        out_byte = static_cast<uint8_t>(out_byte << 1 | (miso_at_rise ? 1 : 0));
        if (++bits < 8) {
            continue;
        }
        bits = 0;
        if (!programming) {
            if (previous == 0xAC && in_byte == 0x53) {
                programming = true;
                frame = BenchFrame{0, {0xAC, 0x53, 0, 0}, {0xFF, 0xFF, 0, 0}};
                position = 2;
            }
            previous = in_byte;
            continue;
        }
        frame.in[position] = in_byte;
        frame.out[position] = out_byte;
        if (++position == 4) {
            frame.time_us = change.t;
            frames.push_back(frame);
            position = 0;
        }
    }
    return frames;
}

class VcdRun : public RunTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(VcdRun, DecodedFramesAreTheFramesTheChipTookIn) {
    start(Flavour::console);
    test_platform::environment("PINSMITH_SPEED", GetParam());
    ASSERT_EQ(test_platform::attach_bench("AT90S2313,vcd=run.vcd"), "");
    std::vector<std::string> arguments =
        prepare_programming({{0, pattern_bytes(100, 4)}}, true, {{0, pattern_bytes(20, 5)}});
    ASSERT_EQ(run(arguments), 0) << test_platform::output();
    const std::vector<BenchFrame> taken(bench_frames(), bench_frames() + bench_frame_count());
    bench_reset();  // closes the dump

    const Dump dump = read_dump("run.vcd");
    EXPECT_EQ(dump.timescale, "1us");
    EXPECT_EQ(dump.names.size(), 5u);
    EXPECT_TRUE(dump.times_rise) << "time stamps must rise";
    const std::vector<BenchFrame> decoded = decode(dump);
    ASSERT_EQ(decoded.size(), taken.size());
    ASSERT_GT(taken.size(), 300u);
    for (size_t i = 0; i < taken.size(); ++i) {
        for (int b = 0; b < 4; ++b) {
            ASSERT_EQ(decoded[i].in[b], taken[i].in[b]) << "frame " << i << " byte " << b;
            ASSERT_EQ(decoded[i].out[b], taken[i].out[b]) << "frame " << i << " reply " << b;
        }
        ASSERT_EQ(decoded[i].time_us, taken[i].time_us) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, VcdRun, ::testing::Values("standard", "fast"));

TEST_F(RunTest, VcdIsNeverWrittenThroughALinkNorWaitsAtAFifo) {
    namespace fs = std::filesystem;
    std::ofstream("precious.txt") << "keep";
    fs::create_symlink("precious.txt", "link.vcd");
    ASSERT_EQ(mkfifo("fifo.vcd", 0600), 0);
    fs::create_directory("folder.vcd");
    for (const char* name : {"link.vcd", "fifo.vcd", "folder.vcd"}) {
        std::string message = test_platform::attach_bench(std::string("ATmega32,vcd=") + name);
        EXPECT_NE(message.find(std::string("\"vcd=") + name + "\""), std::string::npos) << message;
        EXPECT_EQ(bench_cable(), BenchCable::none) << name;
    }
    std::ifstream precious("precious.txt");
    std::string kept;
    precious >> kept;
    EXPECT_EQ(kept, "keep");

    // A regular file of that name is made anew.
    std::ofstream("old.vcd") << std::string(100000, 'x');
    ASSERT_EQ(test_platform::attach_bench("ATmega32,vcd=old.vcd"), "");
    bench_reset();
    EXPECT_LT(fs::file_size("old.vcd"), 1000u);
}

}  // namespace
