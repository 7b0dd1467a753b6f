// The programming run: prompts, image loading, entry, identification, flash and
// EEPROM writing and verification, release and the elapsed time.
#include "driver/driver.h"
#include "platform/services.h"

int programming_run(int, char**) {
    // Programming is not built into this version yet; say so and fail the run.
    console_text(ConsolePath::window, "\nProgramming is not available in this version");
    return exit_failed;
}
