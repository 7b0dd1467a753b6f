// srec_cat as a judge: a flat binary of a HEX file, written into a scratch
// file beside it and removed again.
#include "tests/support/srec.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace srec {

const char* const missing = "srec_cat is not installed (Debian: apt-get install srecord)";

bool available() {
    return std::system("srec_cat -VERSion >/dev/null 2>&1") == 0;
}

bool to_binary(const std::string& hex_path, std::vector<uint8_t>& bytes) {
    const std::string binary = hex_path + ".srec.bin";
    // -fill puts 0xFF in the gaps below the highest byte; the output starts at 0.
    const std::string command = "srec_cat '" + hex_path +
                                "' -intel -fill 0xFF 0 -maximum-address '" + hex_path +
                                "' -intel -o '" + binary + "' -binary 2>/dev/null";
    bool converted = std::system(command.c_str()) == 0;
    std::ifstream in(binary, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::remove(binary.c_str());
    return converted;
}

}  // namespace srec
