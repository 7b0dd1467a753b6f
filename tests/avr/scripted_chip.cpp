// The scripted chip of the instruction tests.
#include "tests/avr/scripted_chip.h"

#include <cstdio>

namespace scripted {

namespace {

// Gives upper-case pairs with single spaces and none at the ends: {0xAC, 0x53} becomes "AC 53",
// and no bytes give an empty string.
std::string hex_bytes(const std::vector<uint8_t>& bytes) {
    std::string text;
    for (uint8_t value : bytes) {
        char piece[4];
        std::snprintf(piece, sizeof piece, "%02X", value);
        if (!text.empty()) {
            text += ' ';
        }
        text += piece;
    }
    return text;
}

}  // namespace

uint8_t echo_late(const std::vector<uint8_t>& sent) {
    return sent.empty() ? 0x00 : sent.back();
}

Reply answer(uint8_t data) {
    return [data](const std::vector<uint8_t>& sent) {
        return sent.size() == 3 ? data : echo_late(sent);
    };
}

// The starting level is what the first write is compared with, so a wrong one would put a false
// reset change on the timeline.
Chip::Chip(uint8_t data_start, uint16_t base) : data_port(base) {
    decoder.level = data_start;
}

// The callbacks hold this object's address, so it must outlive their use. They look up the reply
// rule at each call, so a test may replace it after attaching.
void Chip::attach() {
    test_platform::attach_device({
        [this](uint16_t port) { return read(port); },
        [this](uint16_t port, uint8_t value) { write(port, value); },
        [this](uint32_t ms) { delay(ms); },
    });
}

int Chip::frames_with_code(uint8_t code) const {
    int count = 0;
    for (const std::vector<uint8_t>& sent : frames) {
        // Indexing is valid because only complete frames of four bytes are stored; a frame still
        // being sent is not counted.
        if (sent[0] == code) {
            ++count;
        }
    }
    return count;
}

uint8_t Chip::read(uint16_t port) {
    if (port == data_port) {
        return decoder.level;
    }
    if (port != data_port + 1) {
        return 0xFF;  // an empty slot
    }
    // The reply of a byte position is asked for once, however often the status
    // register is read while that byte is on the wire.
    uint64_t byte_number = decoder.edges / 8;
    // The number runs on across frames: edges 0 to 7 are byte 0, edge 8 starts byte 1. The initial
    // value matches no real byte, so the first read asks the rule.
    if (cached_for != byte_number) {
        cached_for = byte_number;
        cached_reply = reply(frame);
    }
    return static_cast<uint8_t>(
        0x87 | (wire::miso_high(cached_reply, decoder.edges) ? wire::miso_bit : 0x00));
}

void Chip::write(uint16_t port, uint8_t value) {
    if (port != data_port) {
        return;
    }
    // Taken before the decoder moves on to the new level; afterwards no reset change could be
    // seen.
    uint8_t before = decoder.level;
    if (decoder.write(value)) {
        add_byte(decoder.bytes.back());
    }
    if (((before ^ value) & wire::reset_bit) != 0) {
        bool high = (value & wire::reset_bit) != 0;
        raises += high ? 1 : 0;
        events.push_back(high ? "reset 1" : "reset 0");
        bytes_open = false;
    }
}

void Chip::delay(uint32_t ms) {
    events.push_back("wait " + std::to_string(ms));
    // Closes only the timeline entry. The frame keeps its bytes, so one with waits inside still
    // counts as a single frame.
    bytes_open = false;
}

void Chip::add_byte(uint8_t value) {
    frame.push_back(value);
    if (bytes_open) {
        events.back() += ' ' + hex_bytes({value});
    } else {
        events.push_back(hex_bytes({value}));
    }
    // Computed before the frame is cleared below; an empty frame would leave the entry open and
    // join the next frame to it.
    bytes_open = frame.size() < 4;
    if (frame.size() == 4) {
        frames.push_back(frame);
        frame.clear();
    }
}

}  // namespace scripted
