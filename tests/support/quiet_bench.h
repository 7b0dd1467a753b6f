// A platform with the bench as the only thing behind it, for the benchmarks:
// port access always opens, the console and the keys are silent (every key
// wait finds its input ended), the clock stands still, and the waits go to
// the bench's clock alone. A benchmark changes the services it measures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/services.h"

PlatformServices quiet_bench_services();

// The quiet platform with the host's own files (the converted images, the
// files a run writes) and PINSMITH_SPEED reading `speed` (nullptr: unset),
// installed. For benchmarks of whole runs in a scratch folder.
void quiet_bench_install_with_files(const char* speed);

// A benchmark's image: pseudo-random bytes from a seed, none of them 0xFF, so
// that every byte must be written and read.
std::vector<uint8_t> quiet_bench_random_bytes(size_t size, uint32_t seed);
