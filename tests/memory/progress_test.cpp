// The percentage display: its two formats, the suppression above 100 and the
// true percentage for totals below 100.
#include "tests/memory/memory_fixture.h"

namespace {

struct ProgressCase {
    Flavour flavour;
    uint16_t done;
    uint16_t total;
    const char* shown;
};

const ProgressCase progress_cases[] = {
    {Flavour::console, 8, 128, "008%\b\b\b\b"},
    {Flavour::console, 108, 128, ""},  // 108 per cent is never shown
    {Flavour::console, 1004, 1024, "100%\b\b\b\b"},
    {Flavour::console, 1024, 1024, ""},
    {Flavour::console, 20, 200, "010%\b\b\b\b"},
    {Flavour::console, 0, 16384, "000%\b\b\b\b"},
    {Flavour::console, 16384, 16384, "100%\b\b\b\b"},
    {Flavour::dos, 45, 100, " 45%\b\b\b\b"},
    {Flavour::dos, 8, 128, "  8%\b\b\b\b"},
    {Flavour::dos, 100, 100, "100%\b\b\b\b"},
    // Totals below 100 would divide by zero in the hundredths formula.
    {Flavour::console, 4, 64, "006%\b\b\b\b"},
    {Flavour::console, 44, 64, "068%\b\b\b\b"},
    {Flavour::console, 64, 64, "100%\b\b\b\b"},
    {Flavour::console, 1, 1, "100%\b\b\b\b"},
    {Flavour::console, 1, 99, "001%\b\b\b\b"},
    {Flavour::dos, 24, 64, " 37%\b\b\b\b"},
    {Flavour::console, 0, 0, ""},
};

void PrintTo(const ProgressCase& c, std::ostream* out) {
    *out << c.done << " of " << c.total;
}

class ProgressTest : public MemoryTest, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(ProgressTest, ShowsTheShareInPlace) {
    const ProgressCase& c = GetParam();
    start(c.flavour, atmega32);
    show_progress(c.done, c.total);
    EXPECT_EQ(shown(), c.shown);
    EXPECT_EQ(test_platform::output(ConsolePath::window), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgressTest, ::testing::ValuesIn(progress_cases));

}  // namespace
