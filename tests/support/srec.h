// The independent HEX converter the round-trip tests judge by: srec_cat (the
// Debian package srecord), run on a file, its flat binary read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace srec {

// Whether srec_cat can be run here.
bool available();
// What a test that needs it says when it is missing.
extern const char* const missing;
// The bytes srec_cat makes of an Intel HEX file, from address 0, 0xFF where
// the file has no data; false when srec_cat refuses the file (it refuses a
// file without any data record).
bool to_binary(const std::string& hex_path, std::vector<uint8_t>& bytes);

}  // namespace srec
