// A run that is refused leaves the chip as it was: no erase and no fuse write
// before the chip is identified and both images are known to fit. For every
// chip, the state file the bench keeps must be byte for byte the same after the
// run as before it.
#include <gtest/gtest.h>

#include "tests/platform/spawn.h"

namespace spawn_test {
namespace {

struct ChipCase {
    const char* name;
    size_t flash_size;
    size_t eeprom_size;
    uint8_t low_fuse;  // clock select away from the one the fuse policy sets
    uint8_t high_fuse;
    // Another Atmel part whose second signature byte is this chip's.
    const char* look_alike;
};

const ChipCase chips[] = {
    {"AT90S1200", 1024, 64, 0xFF, 0xFF, "1E9005"},
    {"AT90S2313", 2048, 128, 0xFF, 0xFF, "1E910A"},
    {"AT90S4414", 4096, 256, 0xFF, 0xFF, "1E9205"},
    {"AT90S8515", 8192, 512, 0xFF, 0xFF, "1E9307"},
    {"ATmega161", 16384, 512, 0xD1, 0xFF, "1E9406"},
    {"ATmega162", 16384, 512, 0x61, 0x99, "1E9406"},
    {"ATmega163", 16384, 512, 0xF1, 0xFF, "1E9406"},
    {"ATmega16", 16384, 512, 0xE1, 0x99, "1E9406"},
    {"ATmega323", 32768, 1024, 0xF1, 0x99, "1E9503"},
    {"ATmega32", 32768, 1024, 0xE1, 0x99, "1E9503"},
};

enum class Refusal { flash_too_big, eeprom_too_big, unknown_signature, look_alike, not_atmel };

struct RefusedCase {
    const char* program;
    ChipCase chip;
    Refusal refusal;
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.chip.name;
}

std::string case_name(const ::testing::TestParamInfo<RefusedCase>& info) {
    static const char* const refusals[] = {"FlashTooBig", "EepromTooBig", "UnknownSignature",
                                           "LookAlike", "NotAtmel"};
    std::string program = info.param.program == std::string(PINSMITH_BINARY) ? "linux" : "dos";
    return std::string(info.param.chip.name) + "_" +
           refusals[static_cast<int>(info.param.refusal)] + "_" + program;
}

std::vector<RefusedCase> all_cases() {
    std::vector<RefusedCase> cases;
    for (const char* program : {PINSMITH_BINARY, PINSMITH_DOS_BINARY}) {
        for (const ChipCase& chip : chips) {
            for (Refusal refusal :
                 {Refusal::flash_too_big, Refusal::eeprom_too_big, Refusal::unknown_signature,
                  Refusal::look_alike, Refusal::not_atmel}) {
                cases.push_back({program, chip, refusal});
            }
        }
    }
    return cases;
}

class RefusedRun : public ::testing::TestWithParam<RefusedCase> {
   protected:
    void SetUp() override {
        directory =
            scratch_directory(std::string("refused-") +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { fs::remove_all(directory); }
    fs::path directory;
};

TEST_P(RefusedRun, LeavesTheChipAsItWas) {
    const RefusedCase& c = GetParam();
    // A chip that holds a program, data and its own fuses.
    std::string state = pattern(c.chip.flash_size, 11) + pattern(c.chip.eeprom_size, 12);
    state += static_cast<char>(c.chip.low_fuse);
    state += static_cast<char>(c.chip.high_fuse);
    state += '\xFF';
    write_file(directory / "chip.bin", state);

    size_t flash_bytes = c.refusal == Refusal::flash_too_big ? c.chip.flash_size + 1 : 200;
    size_t eeprom_bytes = c.refusal == Refusal::eeprom_too_big ? c.chip.eeprom_size + 1 : 20;
    write_hex(directory / "f.hex", pattern(flash_bytes, 13));
    write_hex(directory / "e.hex", pattern(eeprom_bytes, 14));
    std::string bench = std::string(c.chip.name) + ",state=chip.bin,wait=none";
    if (c.refusal == Refusal::unknown_signature) {
        bench += ",sig=1E9601";
    } else if (c.refusal == Refusal::look_alike) {
        bench += std::string(",sig=") + c.chip.look_alike;
    } else if (c.refusal == Refusal::not_atmel) {
        bench += ",sig=3B9502";
    }

    std::string output;
    int status =
        run({c.program, {"LPT1", "f.hex", "e.hex"}, directory, bench, Input::none, {}}, &output);

    EXPECT_EQ(status, 1) << output;
    EXPECT_TRUE(read_file(directory / "chip.bin") == state) << output;
    // No fuse was written, so none is reported.
    EXPECT_EQ(output.find("FB = 0x"), std::string::npos) << output;
    std::string expected;
    switch (c.refusal) {
        case Refusal::flash_too_big:
            expected = c.chip.flash_size < 32768
                           ? "\nProgram too big " + std::to_string(flash_bytes) + " Bytes!!!"
                           : "\nERROR FLASH image too long";
            break;
        case Refusal::eeprom_too_big:
            expected = c.chip.eeprom_size < 1024
                           ? "\nEEPROM image too big " + std::to_string(eeprom_bytes) + " Bytes!!!"
                           : "\nERROR EEPROM image too long";
            break;
        case Refusal::unknown_signature:
        case Refusal::look_alike:
            expected = "OK (1) (unknow device !!!)";
            break;
        case Refusal::not_atmel:
            expected = "\nAVR Init Error (on LPT1) !!!";
            break;
    }
    EXPECT_NE(output.find(expected), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Chips, RefusedRun, ::testing::ValuesIn(all_cases()), case_name);

}  // namespace
}  // namespace spawn_test
