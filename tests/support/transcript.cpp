// The transcript normaliser: the elapsed seconds replaced by one mark.
#include "tests/support/transcript.h"

#include <regex>

namespace transcript {

std::string without_elapsed_seconds(const std::string& text) {
    static const std::regex seconds("\\([0-9]+ sec\\)");
    return std::regex_replace(text, seconds, "(# sec)");
}

}  // namespace transcript
