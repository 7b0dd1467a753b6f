// The bench attached to the test platform.
#include "tests/support/bench_device.h"

namespace test_platform {

std::string attach_bench(const std::string& spec, bool record_frames) {
    char error[512];
    if (bench_configure(spec.c_str(), error, sizeof error) == 0) {
        return error;
    }
    bench_record_frames(record_frames ? 1 : 0);
    attach_device(Device{bench_port_read, bench_port_write, bench_delay_ms});
    return "";
}

}  // namespace test_platform
