// Runs that share their directory with other runs and with what others left
// there: each run programs exactly its own HEX files, and the converted images
// never go through a link or into a file the run did not create.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/platform/spawn.h"

namespace spawn_test {
namespace {

class SharedDirectory : public ::testing::TestWithParam<const char*> {
   protected:
    void SetUp() override {
        directory =
            scratch_directory(std::string("shared-") +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { fs::remove_all(directory); }

    Launch launch(const std::string& bench, std::vector<std::string> arguments) const {
        return Launch{GetParam(), std::move(arguments), directory, bench, Input::none, {}};
    }

    fs::path directory;
};

// A chip's memories from its state file: flash, then EEPROM.
struct Chip {
    const char* bench;
    const char* port;
    size_t flash_size;
    size_t eeprom_size;
    std::string flash;   // the image programmed
    std::string eeprom;  // the image programmed
};

// flash and EEPROM as the state file keeps them must be the image, erased beyond it.
void expect_holds(const fs::path& state_file, const Chip& chip, const std::string& run_output) {
    std::string state = read_file(state_file);
    ASSERT_EQ(state.size(), chip.flash_size + chip.eeprom_size + 3) << run_output;
    std::string flash = chip.flash + std::string(chip.flash_size - chip.flash.size(), '\xFF');
    std::string eeprom = chip.eeprom + std::string(chip.eeprom_size - chip.eeprom.size(), '\xFF');
    EXPECT_TRUE(state.substr(0, chip.flash_size) == flash) << chip.bench << run_output;
    EXPECT_TRUE(state.substr(chip.flash_size, chip.eeprom_size) == eeprom)
        << chip.bench << run_output;
}

// LPT1 and LPT2 from one folder at once: two chips, two images of different
// sizes, the same names flash.bin and eeprom.bin for both runs. Repeated, since
// a run reading the other run's half-written file needs the two to meet.
TEST_P(SharedDirectory, TwoRunsAtOnceEachProgramTheirOwnImages) {
    Chip chips[] = {
        {"ATmega32,state=a.bin,wait=none", "LPT1", 32768, 1024, pattern(24000, 1), pattern(900, 2)},
        {"ATmega16,port=0x278,state=b.bin,wait=none", "LPT2", 16384, 512, pattern(3000, 3),
         pattern(100, 4)},
    };
    write_hex(directory / "a.hex", chips[0].flash);
    write_hex(directory / "a.eep.hex", chips[0].eeprom);
    write_hex(directory / "b.hex", chips[1].flash);
    write_hex(directory / "b.eep.hex", chips[1].eeprom);
    const char* names[][3] = {{"a.hex", "a.eep.hex", "a.bin"}, {"b.hex", "b.eep.hex", "b.bin"}};
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Child children[2];
        for (int i = 0; i < 2; ++i) {
            fs::remove(directory / names[i][2]);
            children[i] = start(launch(chips[i].bench, {chips[i].port, names[i][0], names[i][1]}));
        }
        for (int i = 0; i < 2; ++i) {
            std::string output;
            int status = finish(children[i], &output);
            ASSERT_EQ(status, 0) << output;
            ASSERT_NE(output.find("AVR ISP done."), std::string::npos) << output;
            expect_holds(directory / names[i][2], chips[i], output);
        }
        if (HasFailure()) {
            return;
        }
    }
    // What stays behind is the image of one of the two runs, whole.
    std::string flash = read_file(directory / "flash.bin");
    EXPECT_TRUE(flash == chips[0].flash || flash == chips[1].flash) << flash.size();
}

// flash.bin planted as a link to a file that must not change, eeprom.bin as a
// dangling link: the run replaces both links with its own files.
TEST_P(SharedDirectory, ConvertedImagesReplaceLinksAndNeverWriteThroughThem) {
    const std::string precious = "root-only settings\n";
    write_file(directory / "precious.txt", precious);
    fs::create_symlink(directory / "precious.txt", directory / "flash.bin");
    fs::create_symlink(directory / "created-through-link", directory / "eeprom.bin");
    Chip chip = {
        "AT90S2313,state=chip.bin,wait=none", "LPT1", 2048, 128, pattern(700, 5), pattern(40, 6)};
    write_hex(directory / "f.hex", chip.flash);
    write_hex(directory / "e.hex", chip.eeprom);

    std::string output;
    ASSERT_EQ(run(launch(chip.bench, {"LPT1", "f.hex", "e.hex"}), &output), 0) << output;

    EXPECT_EQ(read_file(directory / "precious.txt"), precious);
    EXPECT_FALSE(fs::exists(fs::symlink_status(directory / "created-through-link")));
    for (const char* name : {"flash.bin", "eeprom.bin"}) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(directory / name))) << name;
    }
    EXPECT_EQ(read_file(directory / "flash.bin"), chip.flash);
    EXPECT_EQ(read_file(directory / "eeprom.bin"), chip.eeprom);
    expect_holds(directory / "chip.bin", chip, output);
    // No temporary file is left behind.
    int entries = 0;
    for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        ++entries;
    }
    EXPECT_EQ(entries, 6);  // precious.txt, f.hex, e.hex, chip.bin, flash.bin, eeprom.bin
}

INSTANTIATE_TEST_SUITE_P(Programs, SharedDirectory,
                         ::testing::Values(PINSMITH_BINARY, PINSMITH_DOS_BINARY),
                         [](const auto& info) { return info.index == 0 ? "linux" : "dos"; });

}  // namespace
}  // namespace spawn_test
