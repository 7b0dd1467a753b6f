// Reading a PINSMITH_BENCH value: items split at commas, each checked on its
// own, then the chip set up (new or from its state file) and the log opened.
// A bad item stops everything with a message that names it.
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "bench/model.h"

namespace {

// Holds what cannot go into bench while items are still being read: cell values and the signature
// are applied after bench_new_chip and bench_load_state, and files are opened last. The *_item
// views keep the whole text of an item for error messages. They point into the caller's spec, so
// they are valid only while that string lives.
struct Settings {
    std::string_view chip_item;
    std::string_view state_item;
    std::string_view log_item;
    std::string_view vcd_item;
    std::string state_path;
    std::string log_path;
    std::string vcd_path;
    uint8_t low = 0;
    uint8_t high = 0;
    // Separate flags are needed because every byte value is a legal fuse setting, 0x00 and 0xFF
    // included, so no value can stand for "not given".
    uint8_t low_given = 0;
    uint8_t high_given = 0;
    uint8_t lock = 0xFF;
    uint8_t lock_given = 0;
    uint8_t sig[3] = {0, 0, 0};
    uint8_t sig_given = 0;
    // The latest item that makes sense only for a chip; bench_configure uses it to refuse such an
    // item on loopback or open.
    std::string_view chip_only_item;
};

// The caller's message buffer, borrowed and not owned; snprintf cuts a longer message to size.
struct Failure {
    char* text;
    size_t size;
};

// Returns 0 so that a caller can report and fail in one statement. The item is a view without a
// terminating null, hence the explicit length in the format.
uint8_t fail(const Failure& failure, std::string_view item, const char* reason) {
    std::snprintf(failure.text, failure.size, "PINSMITH_BENCH item \"%.*s\": %s",
                  static_cast<int>(item.size()), item.data(), reason);
    return 0;
}

// Text of spaces only comes back empty, which bench_configure then refuses. The casts matter
// because isspace is undefined for negative char values.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

// Gives -1 for anything that is not a hexadecimal digit; 'B' is lowered to 'b' and gives 11.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Hexadecimal, "0x" optional, 1 to max_digits digits.
uint8_t parse_hex(std::string_view text, size_t max_digits, uint32_t* value) {
    // The prefix goes only when something follows it, so a bare "0x" stays whole and fails at its
    // 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    // The digit limit also rules out overflow: callers ask for 6 digits at most, which is 24 bits.
    // Leading zeros count as digits.
    if (text.empty() || text.size() > max_digits) {
        return 0;
    }
    uint32_t result = 0;
    for (char c : text) {
        int digit = hex_digit(c);
        if (digit < 0) {
            return 0;
        }
        result = result * 16 + static_cast<uint32_t>(digit);
    }
    *value = result;
    return 1;
}

// Plain digits only, no sign or space, with both bounds included. Four characters at most keep the
// sum at 9999 or below, so it cannot overflow; "00010" is refused for its length. The output is
// left alone on failure.
uint8_t parse_decimal(std::string_view text, uint32_t low, uint32_t high, uint32_t* value) {
    if (text.empty() || text.size() > 4) {
        return 0;
    }
    uint32_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return 0;
        }
        result = result * 10 + static_cast<uint32_t>(c - '0');
    }
    if (result < low || result > high) {
        return 0;
    }
    *value = result;
    return 1;
}

// For "chip=ATmega16" the item is the whole text, used in messages, and the name is just
// "ATmega16"; for a bare name both are the same. loopback and open must be in lower case, while
// chip names match in any case.
uint8_t set_cable(std::string_view item, std::string_view name, Settings& settings,
                  const Failure& failure) {
    // A filled chip_item marks the cable as taken, so a second chip, loopback or open is refused
    // even if it repeats the first.
    if (!settings.chip_item.empty()) {
        return fail(failure, item, "the cable already has something on it");
    }
    settings.chip_item = item;
    if (name == "loopback" || name == "open") {
        bench.cable = name == "loopback" ? BenchCable::loopback : BenchCable::open;
        return 1;
    }
    bench.chip = bench_find_chip(name.data(), name.size());
    if (bench.chip == nullptr) {
        return fail(failure, item,
                    "not a chip the bench knows (AT90S1200 ... ATmega32), "
                    "loopback or open");
    }
    bench.cable = BenchCable::chip;
    return 1;
}

// Splits at the first '=', so a file name may contain more of them. Spaces around the '=' are not
// removed and make the key unknown or become part of the value. When a key is repeated, the later
// value replaces the earlier one, except for the cable, which is refused, and for faults, which
// add up.
uint8_t take_item(std::string_view item, Settings& settings, const Failure& failure) {
    size_t equals = item.find('=');
    if (equals == std::string_view::npos) {
        return set_cable(item, item, settings, failure);
    }
    std::string_view key = item.substr(0, equals);
    std::string_view value = item.substr(equals + 1);
    uint32_t number = 0;
    if (key == "chip") {
        return set_cable(item, value, settings, failure);
    }
    if (key == "port") {
        // The number is compared only after a successful parse; "378" and "0x378" both give 0x378.
        if (parse_hex(value, 4, &number) == 0 ||
            (number != 0x378 && number != 0x3BC && number != 0x278)) {
            return fail(failure, item, "the port must be 0x378, 0x3BC or 0x278");
        }
        bench.base = static_cast<uint16_t>(number);
        return 1;
    }
    if (key == "log") {
        if (value.empty()) {
            return fail(failure, item, "no file named");
        }
        settings.log_item = item;
        settings.log_path = std::string(value);
        return 1;
    }
    if (key == "vcd") {
        if (value.empty()) {
            return fail(failure, item, "no file named");
        }
        settings.vcd_item = item;
        settings.vcd_path = std::string(value);
        return 1;
    }
    if (key == "wait") {
        if (value != "real" && value != "none") {
            return fail(failure, item, "wait must be real or none");
        }
        bench.real_waits = value == "real" ? 1 : 0;
        return 1;
    }
    // Everything below describes the chip.
    settings.chip_only_item = item;
    if (key == "state") {
        if (value.empty()) {
            return fail(failure, item, "no file named");
        }
        settings.state_item = item;
        settings.state_path = std::string(value);
    } else if (key == "sig") {
        if (value.size() != 6 || parse_hex(value, 6, &number) == 0) {
            return fail(failure, item, "the signature must be six hexadecimal digits (1E9502)");
        }
        // Most significant byte first: 1E9502 becomes 0x1E, 0x95, 0x02, the ATmega32's signature.
        settings.sig[0] = static_cast<uint8_t>(number >> 16);
        settings.sig[1] = static_cast<uint8_t>(number >> 8);
        settings.sig[2] = static_cast<uint8_t>(number);
        settings.sig_given = 1;
    } else if (key == "lfuse" || key == "hfuse") {
        if (parse_hex(value, 2, &number) == 0) {
            return fail(failure, item, "a fuse must be one byte in hexadecimal (0xNN)");
        }
        (key == "lfuse" ? settings.low : settings.high) = static_cast<uint8_t>(number);
        (key == "lfuse" ? settings.low_given : settings.high_given) = 1;
    } else if (key == "lock") {
        if (parse_hex(value, 2, &number) == 0) {
            return fail(failure, item, "the lock byte must be one byte in hexadecimal (0xNN)");
        }
        settings.lock = static_cast<uint8_t>(number);
        settings.lock_given = 1;
    } else if (key == "min-factor") {
        if (parse_decimal(value, 1, 1000, &number) == 0) {
            return fail(failure, item, "min-factor must be a whole number from 1 to 1000");
        }
        // A factor of 1 gives 4 us, the default in BenchState; 1000 gives 2002 us.
        bench.min_phase_us = 2 * number + 2;
    } else if (key == "drift") {
        if (parse_decimal(value, 0, 1000, &number) == 0) {
            return fail(failure, item, "drift must be a percentage from 0 to 1000");
        }
        bench.drift_percent = number;
    } else if (key == "jitter") {
        if (parse_decimal(value, 0, 1000, &number) == 0) {
            return fail(failure, item, "jitter must be a number of pulses in 1000, 0 to 1000");
        }
        bench.jitter_per_mille = number;
    } else if (key == "drift-after") {
        if (parse_decimal(value, 0, 9999, &number) == 0) {
            return fail(failure, item, "drift-after must be a frame count from 0 to 9999");
        }
        bench.drift_after = number;
    } else if (key == "writes") {
        if (value != "slow" && value != "normal") {
            return fail(failure, item, "writes must be normal or slow");
        }
        bench.slow_writes = value == "slow" ? 1 : 0;
    } else if (key == "out-of-step") {
        if (parse_decimal(value, 0, 7, &number) == 0) {
            return fail(failure, item, "out-of-step must be a number of bits from 0 to 7");
        }
        bench.out_of_step = static_cast<uint8_t>(number);
    } else if (key == "crystal") {
        if (value != "yes" && value != "no") {
            return fail(failure, item, "crystal must be yes or no");
        }
        bench.crystal = value == "yes" ? 1 : 0;
    } else if (key == "fault") {
        // Each fault sets its own flag and clears none, so several fault items can be combined.
        if (value == "flash-stuck") {
            bench.flash_stuck = 1;
        } else if (value == "eeprom-stuck") {
            bench.eeprom_stuck = 1;
        } else if (value == "fuse-locked") {
            bench.fuse_locked = 1;
        } else {
            return fail(failure, item, "the faults are flash-stuck, eeprom-stuck, fuse-locked");
        }
    } else {
        return fail(failure, item, "unknown item");
    }
    return 1;
}

}  // namespace

// Returns 1 when the bench is ready, or 0 with a message in error. Items write partly into bench
// itself, so each failure path resets it and no half-made setup is left behind.
uint8_t bench_configure(const char* spec, char* error, size_t error_size) {
    bench_reset();
    Failure failure{error, error_size};
    Settings settings;
    std::string_view rest(spec);
    for (;;) {
        size_t comma = rest.find(',');
        // Without a comma, find gives npos and substr takes all that remains. An empty spec, two
        // commas in a row and a trailing comma each yield an empty item and fail.
        std::string_view item = trimmed(rest.substr(0, comma));
        if (item.empty()) {
            bench_reset();
            return fail(failure, item, "empty item; items are separated by single commas");
        }
        if (take_item(item, settings, failure) == 0) {
            bench_reset();
            return 0;
        }
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    if (bench.cable == BenchCable::none) {
        bench_reset();
        return fail(failure, spec, "nothing on the cable: name a chip, loopback or open");
    }
    // Checked after the loop because items may come in any order: "lfuse=E1,chip=ATmega32" is as
    // good as the reverse.
    if (bench.cable != BenchCable::chip && !settings.chip_only_item.empty()) {
        bench_reset();
        return fail(failure, settings.chip_only_item, "only a chip has this");
    }
    if (bench.cable == BenchCable::chip) {
        // The order decides who wins: the new chip first, then its state file, then the values
        // given in items, which override both.
        bench_new_chip();
        if (!settings.state_path.empty()) {
            bench.state_path = settings.state_path;
            bench.temp_path = bench_private_name(settings.state_path);
            std::string item(settings.state_item);
            // bench_load_state receives the error buffer itself, so fail is not called here. It
            // takes a C string, hence the copy of the view.
            if (bench_load_state(error, error_size, item.c_str()) == 0) {
                bench_reset();
                return 0;
            }
        }
        if (settings.sig_given != 0) {
            std::memcpy(bench.signature, settings.sig, sizeof settings.sig);
        }
        // Low fuse, high fuse and lock follow flash and EEPROM in the image, at offset 33792 on
        // the ATmega32. These values are stored directly and not through keep_fixed, so they can
        // set bits that a serial fuse write leaves alone.
        uint8_t* fuses = bench_fuse_cells();
        fuses[0] = settings.low_given != 0 ? settings.low : fuses[0];
        fuses[1] = settings.high_given != 0 ? settings.high : fuses[1];
        fuses[2] = settings.lock_given != 0 ? settings.lock : fuses[2];
        // Must follow the overrides, since chip_has_clock judges this copy and not the cell. With
        // lfuse=E1 and crystal=no, an ATmega32 has CKSEL 1, within its 1..4, and runs.
        bench.effective_low = fuses[0];
    }
    // Opened only after the items and the state file are accepted, because the standard hook opens
    // with "w" and empties an existing log.
    if (!settings.log_path.empty()) {
        char reason[256] = "";
        bench.log = bench_file_hooks().open_log(settings.log_path.c_str(), reason, sizeof reason);
        if (bench.log == nullptr) {
            std::string item(settings.log_item);
            bench_reset();
            // The joined string is a temporary that lives until the end of this statement, long
            // enough for fail to copy it into the buffer.
            return fail(failure, item,
                        (std::string("cannot write the log file: ") + reason).c_str());
        }
    }
    if (!settings.vcd_path.empty()) {
        char reason[256] = "";
        if (bench_open_vcd(settings.vcd_path.c_str(), reason, sizeof reason) == 0) {
            std::string item(settings.vcd_item);
            bench_reset();
            return fail(failure, item,
                        (std::string("cannot write the VCD file: ") + reason).c_str());
        }
    }
    return 1;
}
