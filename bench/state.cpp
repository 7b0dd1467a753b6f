// The bench's state in one place: the chip's memory, the state file that keeps
// it between runs, and what tests read and preload.
//
//   state file:  flash (catalogue size) | EEPROM | low fuse | high fuse | lock
//
// Saving writes a private temporary file beside the state file, syncs it and
// renames it over, so a run that dies halfway never leaves half a chip behind
// and runs sharing one state file never write into each other's save.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "bench/model.h"

// Holds the one global state that the port, serial and waveform code work on, and carries the
// chip's memory into and out of a run. A run calls bench_new_chip first, to size and fill the
// image, then bench_load_state to lay a saved chip over it, and bench_finish at the end to write
// it back. In between, the readers bring the chip up to bench time before they show its memory,
// and the preload functions write straight into the image. Without a chip on the cable the
// preloads do nothing and the sizes read 0.
BenchState bench;

namespace {

void close_log() {
    if (bench.log != nullptr) {
        std::fclose(bench.log);
        bench.log = nullptr;
    }
    bench_close_vcd();
}

uint8_t has_chip() {
    return bench.cable == BenchCable::chip ? 1 : 0;
}

void settle_now() {
    if (has_chip() != 0) {
        chip_settle(bench.now_us);
    }
}

// Clips to what fits: with size 128, address 120 and length 20, only 8 bytes are copied.
void copy_into(uint8_t* cells, uint32_t size, uint32_t address, const uint8_t* data,
               uint32_t length) {
    // Must come before the subtraction below, which is unsigned and would wrap for an address past
    // the end.
    if (address >= size) {
        return;
    }
    uint32_t count = length < size - address ? length : size - address;
    std::memcpy(cells + address, data, count);
}

}  // namespace

// Closes the files first, because the assignment overwrites their only handles.
void bench_reset() {
    close_log();
    bench = BenchState{};
}

// Needs bench.chip set. The extra 3 bytes are the two fuses and the lock: 2048 bytes of flash and
// 128 of EEPROM make an image of 2179.
void bench_new_chip() {
    const BenchChipModel& chip = *bench.chip;
    bench.image_size = static_cast<uint32_t>(chip.flash_size) + chip.eeprom_size + 3;
    std::memset(bench.image, 0xFF, sizeof bench.image);
    std::memset(bench.page_buffer, 0xFF, sizeof bench.page_buffer);
    uint8_t* fuses = bench_fuse_cells();
    fuses[0] = chip.low_default;
    fuses[1] = chip.high_default;
    fuses[2] = 0xFF;
    // Kept outside the image, so the signature follows the chosen model and never the state file.
    std::memcpy(bench.signature, chip.signature, sizeof bench.signature);
}

// Returns 1 to go on, 0 with a message in error. A missing file leaves the image as bench_new_chip
// filled it, so that call must come first; it also sets the size compared here.
uint8_t bench_load_state(char* error, size_t error_size, const char* item) {
    std::error_code failure;
    const std::string& path = bench.state_path;
    if (!std::filesystem::exists(path, failure)) {
        return 1;  // a new chip, as it left the factory
    }
    uintmax_t size = std::filesystem::file_size(path, failure);
    if (failure) {
        std::snprintf(error, error_size, "PINSMITH_BENCH item \"%s\": cannot read %s", item,
                      path.c_str());
        return 0;
    }
    if (size != bench.image_size) {
        std::snprintf(error, error_size,
                      "PINSMITH_BENCH item \"%s\": %s has %ju bytes, a %s state file has %u", item,
                      path.c_str(), size, bench.chip->name, bench.image_size);
        return 0;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    size_t got = file != nullptr ? std::fread(bench.image, 1, bench.image_size, file) : 0;
    if (file != nullptr) {
        std::fclose(file);
    }
    // Also catches a failed open, which counts as 0 bytes read. After a short read the image is
    // partly overwritten.
    if (got != bench.image_size) {
        std::snprintf(error, error_size, "PINSMITH_BENCH item \"%s\": cannot read %s", item,
                      path.c_str());
        return 0;
    }
    return 1;
}

// Returns 1 when saved or when there is nothing to save; the log and the waveform are closed
// either way.
uint8_t bench_finish(char* error, size_t error_size) {
    close_log();
    if (has_chip() == 0 || bench.state_path.empty()) {
        return 1;
    }
    // Both steps can still change the image, so they come before it is written.
    settle_now();
    chip_finish_on_own_supply();
    // A fresh private name for every save: a name taken meanwhile (by chance,
    // or by another run) is passed over, never opened.
    std::FILE* file = nullptr;
    for (int attempt = 0; attempt < 16 && file == nullptr; ++attempt) {
        if (attempt > 0) {
            bench.temp_path = bench_private_name(bench.state_path);
        }
        errno = 0;
        // The "x" makes the open fail with EEXIST if the name is taken; only that failure is worth
        // another name, any other ends the loop.
        file = std::fopen(bench.temp_path.c_str(), "wbx");
        if (file == nullptr && errno != EEXIST) {
            break;
        }
    }
    int reason = errno;
    bool written = file != nullptr &&
                   std::fwrite(bench.image, 1, bench.image_size, file) == bench.image_size &&
                   bench_file_hooks().sync(file);
    if (file != nullptr) {
        // Taken before fclose, which may change errno.
        reason = errno;
        // Buffered data can still fail to reach the file here, so a failed close counts as a
        // failed save.
        if (std::fclose(file) != 0) {
            written = false;
            reason = errno;
        }
    }
    std::error_code failure;
    if (written) {
        std::filesystem::rename(bench.temp_path, bench.state_path, failure);
        reason = failure.value();
    }
    if (!written || failure) {
        // With no file opened, the name may belong to another run and must not be removed.
        if (file != nullptr) {
            std::remove(bench.temp_path.c_str());  // nothing half written stays
        }
        std::snprintf(error, error_size, "PINSMITH_BENCH: cannot save the chip's state to %s (%s)",
                      bench.state_path.c_str(),
                      reason != 0 ? std::strerror(reason) : "the system gave no reason");
        return 0;
    }
    // The rename changes the folder, not the file's contents, so syncing the file alone does not
    // cover it.
    bench_file_hooks().sync_folder_of(bench.state_path.c_str());
    return 1;
}

void bench_flush_log() {
    if (bench.log != nullptr) {
        std::fflush(bench.log);
    }
}

BenchCable bench_cable() {
    return bench.cable;
}
uint16_t bench_base() {
    return bench.base;
}
const char* bench_chip_name() {
    return has_chip() != 0 ? bench.chip->name : "";
}

uint32_t bench_flash_size() {
    return has_chip() != 0 ? bench.chip->flash_size : 0;
}
uint32_t bench_eeprom_size() {
    return has_chip() != 0 ? bench.chip->eeprom_size : 0;
}
const uint8_t* bench_flash() {
    settle_now();
    return bench.image;
}
// Without a chip this still gives a valid pointer, but bench_eeprom_size is then 0.
const uint8_t* bench_eeprom() {
    settle_now();
    return has_chip() != 0 ? bench_eeprom_cells() : bench.image;
}
uint8_t bench_real_waits() {
    return bench.real_waits;
}
uint8_t bench_fuse_low() {
    settle_now();
    return has_chip() != 0 ? bench_fuse_cells()[0] : 0xFF;
}
uint8_t bench_fuse_high() {
    settle_now();
    return has_chip() != 0 ? bench_fuse_cells()[1] : 0xFF;
}
uint8_t bench_lock() {
    settle_now();
    return has_chip() != 0 ? bench_fuse_cells()[2] : 0xFF;
}
uint8_t bench_powered() {
    return bench.powered;
}
uint8_t bench_in_programming_mode() {
    return bench.programming;
}
// Settles first, so that the answer holds for the present bench time.
uint8_t bench_busy() {
    settle_now();
    return bench.pending != BenchPending::none ? 1 : 0;
}

BenchCounts bench_counts() {
    return bench.counts;
}
void bench_record_frames(uint8_t on) {
    bench.recording = on != 0 ? 1 : 0;
}
// Leaves bench.counts.frames alone, which the drift and jitter start goes by.
void bench_clear_frames() {
    bench.frames.clear();
}
size_t bench_frame_count() {
    return bench.frames.size();
}
// Valid only until the next frame is recorded or the list is cleared.
const BenchFrame* bench_frames() {
    return bench.frames.data();
}

void bench_preload_flash(uint32_t address, const uint8_t* data, uint32_t length) {
    if (has_chip() != 0) {
        copy_into(bench_flash_cells(), bench.chip->flash_size, address, data, length);
    }
}
void bench_preload_eeprom(uint32_t address, const uint8_t* data, uint32_t length) {
    if (has_chip() != 0) {
        copy_into(bench_eeprom_cells(), bench.chip->eeprom_size, address, data, length);
    }
}
// Changes the cells only: the serial side takes up the low fuse when the chip next starts, by
// power-up or a reset edge.
void bench_preload_fuses(uint8_t low, uint8_t high, uint8_t lock) {
    if (has_chip() != 0) {
        uint8_t* fuses = bench_fuse_cells();
        fuses[0] = low;
        fuses[1] = high;
        fuses[2] = lock;
    }
}

// A size of 0 means bench_finish would save nothing; the pointer is valid regardless.
const uint8_t* bench_state_image(size_t* size) {
    *size = has_chip() != 0 && !bench.state_path.empty() ? bench.image_size : 0;
    return bench.image;
}
const char* bench_state_path() {
    return bench.state_path.c_str();
}
// The name can change during bench_finish, when a taken one is replaced, so fetch it again
// afterwards.
const char* bench_state_temp_path() {
    return bench.temp_path.c_str();
}
