// The Windows build's key presses among its console events: one press per
// key however long it is held, no press from a modifier alone, and held keys
// forgotten when the window loses the focus (their key-ups go elsewhere).
#include "platform/win32/key_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A letter's virtual-key code is that of its capital, so 'a' and 'A' below both arrive with 0x41
// and differ only in the character.
constexpr uint16_t vk_a = 0x41;
constexpr uint16_t vk_up = 0x26;
constexpr uint16_t vk_return = 0x0D;

// The character stays 0 for keys that produce none, such as the arrow and the modifiers.
KeyEvent down(uint16_t key, char character = 0) {
    return {KeyEvent::Kind::key, true, key, static_cast<uint8_t>(character)};
}
KeyEvent up(uint16_t key, char character = 0) {
    return {KeyEvent::Kind::key, false, key, static_cast<uint8_t>(character)};
}
// Neither event concerns a key, so key and character are 0 and only the kind tells them apart.
const KeyEvent focus = {KeyEvent::Kind::focus, false, 0, 0};
const KeyEvent mouse = {KeyEvent::Kind::other, false, 0, 0};

struct EventsCase {
    const char* name;
    std::vector<KeyEvent> events;
    std::string presses;  // one letter per event: 'p' a press, '.' none
};

// GoogleTest finds this by argument type and prints the case name in place of the struct's raw
// bytes.
void PrintTo(const EventsCase& c, std::ostream* out) {
    *out << c.name;
}

class KeyEvents : public ::testing::TestWithParam<EventsCase> {};

TEST_P(KeyEvents, PressesAreTheKeyDownsOfNewKeys) {
    const EventsCase& c = GetParam();
    // Starts with no key held and is passed to every call of the case, so each answer depends on
    // the events before it. A fresh one per case keeps the cases independent.
    HeldKeys keys{};
    std::string presses;
    for (const KeyEvent& event : c.events) {
        // Collecting one letter per event lets a failure show the whole sequence, and the position
        // of the wrong letter names the event.
        presses += is_key_press(keys, event) ? 'p' : '.';
    }
    EXPECT_EQ(presses, c.presses);
}

// In held_key_repeats the first down is a press, its two repeats and the key-up are not, and the
// down after the key-up is one again: "p...p". In two_keys_held_together the repeat of A gives
// none although Return went down in between, so each key must be remembered separately, not just
// the latest. In focus_forgets_held_keys the second down of A counts without a key-up, because the
// focus event cleared it, while the third is a repeat again. The mouse event in other_events must
// not clear anything.
INSTANTIATE_TEST_SUITE_P(
    Console, KeyEvents,
    ::testing::Values(
        EventsCase{"letter", {down(vk_a, 'a'), up(vk_a, 'a')}, "p."},
        EventsCase{
            "held_key_repeats",
            {down(vk_a, 'a'), down(vk_a, 'a'), down(vk_a, 'a'), up(vk_a, 'a'), down(vk_a, 'a')},
            "p...p"},
        EventsCase{"extended_key", {down(vk_up), down(vk_up), up(vk_up), down(vk_up)}, "p..p"},
        EventsCase{"two_keys_held_together",
                   {down(vk_a, 'a'), down(vk_return, '\r'), down(vk_a, 'a'), up(vk_return, '\r'),
                    down(vk_return, '\r')},
                   "pp..p"},
        EventsCase{"shift_alone",
                   {down(virtual_key::shift), down(virtual_key::shift), up(virtual_key::shift),
                    down(virtual_key::left_shift), down(virtual_key::right_shift)},
                   "....."},
        EventsCase{
            "shift_and_a_letter",
            {down(virtual_key::shift), down(vk_a, 'A'), up(vk_a, 'A'), up(virtual_key::shift)},
            ".p.."},
        EventsCase{
            "other_modifiers_alone",
            {down(virtual_key::control), down(virtual_key::menu), down(virtual_key::left_control),
             down(virtual_key::right_menu), down(virtual_key::left_windows),
             down(virtual_key::capital), down(virtual_key::num_lock), down(virtual_key::scroll)},
            "........"},
        EventsCase{"focus_forgets_held_keys",
                   {down(vk_a, 'a'), focus, down(vk_a, 'a'), down(vk_a, 'a')},
                   "p.p."},
        EventsCase{"other_events", {mouse, down(vk_a, 'a'), mouse, down(vk_a, 'a')}, ".p.."}),
    [](const ::testing::TestParamInfo<EventsCase>& info) { return std::string(info.param.name); });

}  // namespace
