// What may differ between two transcripts of the same run: the elapsed
// seconds of "AVR ISP done. (N sec)". Every comparison of whole transcripts
// goes through here, so none depends on how long the machine took.
#pragma once

#include <string>

namespace transcript {

// Every "(N sec)" as "(# sec)".
std::string without_elapsed_seconds(const std::string& text);

}  // namespace transcript
