// libFuzzer target for the HEX converter: any bytes as a HEX file.
//
// Besides what the sanitizers catch it holds the converter to its promise:
//   size 0  -> no output file
//   size n  -> the file is image_state.hex_scratch[0 .. min(n, 65536) - 1], nothing else
// Run it in a scratch directory: the output file lands in the current one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/image.h"
#include "platform/host/files.h"
#include "platform/services.h"

namespace {

constexpr const char* output_name = "fuzz.bin";

void discard(ConsolePath, const char*, uint32_t) {}

const PlatformServices services = {
    .profile = &win32_profile,
    .open_port_access = nullptr,
    .close_port_access = nullptr,
    .port_read = nullptr,
    .port_write = nullptr,
    .delay_ms = nullptr,
    .console_write = discard,
    .key_state = nullptr,
    .key_read = nullptr,
    .clock_seconds = nullptr,
    .exit_process = nullptr,
    .set_window = nullptr,
    .set_colour = nullptr,
    .clear_window = nullptr,
    .create_private_file = host_create_private_file,
    .replace_file = host_replace_file,
};

std::vector<uint8_t> read_output() {
    std::vector<uint8_t> bytes;
    std::FILE* file = std::fopen(output_name, "rb");
    if (file == nullptr) {
        std::abort();
    }
    uint8_t block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
        bytes.insert(bytes.end(), block, block + got);
    }
    std::fclose(file);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool installed = (platform_install(&services), true);
    (void)installed;

    std::remove(output_name);
    // fmemopen refuses an empty buffer; an empty file is what that input means.
    std::FILE* input = size == 0 ? std::fopen("/dev/null", "rb")
                                 : fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (input == nullptr) {
        std::abort();
    }
    uint32_t result = hex_to_bin(input, "fuzz.hex", output_name);
    if (result == 0) {
        std::FILE* stray = std::fopen(output_name, "rb");
        if (stray != nullptr) {
            std::abort();  // a failed conversion wrote a file
        }
        return 0;
    }
    std::vector<uint8_t> written = read_output();
    size_t expected = result < hex_scratch_bytes ? result : hex_scratch_bytes;
    if (written.size() != expected ||
        std::memcmp(written.data(), image_state.hex_scratch, expected) != 0) {
        std::abort();
    }
    return 0;
}
