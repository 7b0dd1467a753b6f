// Helpers of the READ and VERIFY runs' tests: a strict reader of the HEX
// files the program writes, the bench's frames counted, the chip's state.
#include "tests/app/chip_read_fixture.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "tests/support/bench_device.h"

namespace {

// Upper case only: 'a' to 'f' give -1 like any other character, so parse_hex refuses lower-case
// digits.
int digit(char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

bool is_write(const BenchFrame& frame) {
    const uint8_t code = frame.in[0];
    // 0xAC begins the erase, fuse and lock writes, but also AC 53, the programming enable that a
    // reading run sends too; that one must not count.
    return code == 0x40 || code == 0x48 || code == 0x4C || code == 0xC0 ||
           (code == 0xAC && frame.in[1] != 0x53);
}

}  // namespace

std::string read_text(const std::string& path) {
    // Binary keeps CR LF as it stands for parse_hex. A file that cannot be opened gives an empty
    // string, which parse_hex refuses for want of an end record.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Nothing the tests read lies above 64 KiB: no address record is taken.
::testing::AssertionResult parse_hex(const std::string& text, std::vector<uint8_t>& bytes) {
    bytes.clear();
    size_t at = 0;
    bool ended = false;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        // A colon and whole digit pairs make an odd length: ":00000001FF" is 11 characters.
        if (ended || text[at] != ':' || end == std::string::npos || (end - at) % 2 == 0) {
            return ::testing::AssertionFailure() << "bad line at offset " << at;
        }
        std::vector<uint8_t> record;
        for (size_t i = at + 1; i < end; i += 2) {
            int high = digit(text[i]);
            int low = digit(text[i + 1]);
            if (high < 0 || low < 0) {
                return ::testing::AssertionFailure() << "bad digit at offset " << i;
            }
            record.push_back(static_cast<uint8_t>(high * 16 + low));
        }
        unsigned sum = 0;
        for (uint8_t byte : record) {
            sum += byte;
        }
        // Five bytes surround the data: count, two of address, type and checksum. All together add
        // up to a multiple of 256: 01 00 00 00 42 BD gives 0x100. The size test comes first
        // because the record may be empty.
        if (record.size() < 5 || record[0] + 5u != record.size() || (sum & 0xFF) != 0) {
            return ::testing::AssertionFailure() << "bad record at offset " << at;
        }
        uint32_t address = record[1] * 256u + record[2];
        if (record[3] == 0x01) {
            ended = true;
        } else if (record[3] != 0x00 || record[0] == 0 || record[0] > 16) {
            return ::testing::AssertionFailure() << "unexpected record at offset " << at;
        } else {
            // Only grows, so records may come in any order: 2 bytes at address 4 of an empty image
            // make 6 bytes, the first four 0xFF.
            if (bytes.size() < address + record[0]) {
                bytes.resize(address + record[0], 0xFF);
            }
            std::copy(record.begin() + 4, record.end() - 1, bytes.begin() + address);
        }
        at = end + 2;
    }
    if (!ended) {
        return ::testing::AssertionFailure() << "no end-of-file record";
    }
    return ::testing::AssertionSuccess();
}

std::vector<uint8_t> trimmed(std::vector<uint8_t> bytes) {
    while (!bytes.empty() && bytes.back() == 0xFF) {
        bytes.pop_back();
    }
    return bytes;
}

int write_frames() {
    return static_cast<int>(
        std::count_if(bench_frames(), bench_frames() + bench_frame_count(), is_write));
}

int frames_with(uint8_t code) {
    return static_cast<int>(std::count_if(bench_frames(), bench_frames() + bench_frame_count(),
                                          [code](const BenchFrame& f) { return f.in[0] == code; }));
}

ChipState chip_state() {
    // Filled by position: low, high and lock share a type, so a swapped order would still compile.
    return {chip_flash(), chip_eeprom(), bench_fuse_low(), bench_fuse_high(), bench_lock()};
}

void ChipReadTest::again(Flavour flavour, const char* speed) {
    start(flavour);
    test_platform::environment("PINSMITH_SPEED", speed);
    test_platform::attach_device({bench_port_read, bench_port_write, bench_delay_ms});
    bench_record_frames(1);
    bench_clear_frames();
}

int ChipReadTest::run_unchanging(const std::vector<std::string>& arguments) {
    ChipState before = chip_state();
    int status = run(arguments);
    // Writing a value that is already there leaves the state equal and shows only as a frame.
    // Frames count from the last clear, so a programming run before this one needs again() in
    // between.
    EXPECT_EQ(write_frames(), 0) << "a write instruction went out";
    EXPECT_TRUE(chip_state() == before) << "the chip changed";
    return status;
}
