// Whole-program runs on the test platform.
#include "tests/support/run_program.h"

#include "app/app.h"

namespace test_platform {

// Calls pinsmith_main inside the test process with a writable, null-terminated argv; an exit
// requested through the platform arrives as a ProcessExit exception, whose status is returned like
// a normal result.
int run_program(const std::vector<std::string>& arguments) {
    std::vector<std::string> words = {"pinsmith"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    try {
        return pinsmith_main(static_cast<int>(words.size()), argv.data());
    } catch (const ProcessExit& ended) {
        return ended.status;
    }
}

}  // namespace test_platform
