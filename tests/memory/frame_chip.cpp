// The frame-level chip of the memory tests.
#include "tests/memory/frame_chip.h"

#include "tests/support/test_platform.h"
#include "tests/support/wire.h"

namespace frame_chip {
namespace {

// One static chip serves every test; attach() resets it in place, so references from earlier calls
// stay valid but see the new state.
Chip chip;
wire::Decoder decoder;
uint8_t reply = 0x00;  // shifted out in byte 4 of the frame on the wire

// Bytes 2 and 3 form the address, high byte first: 0x28 0x01 0x00 reads word 256.
uint16_t address_of(const std::array<uint8_t, 4>& b) {
    return static_cast<uint16_t>(b[1] << 8 | b[2]);
}

// The stuck table is searched with the full address, before the wrap to 16384 words, and wins over
// whatever was written. Word 256 stuck at 0x1235 gives 0x12 as its high byte and 0x35 as its low.
uint8_t flash_byte(uint16_t address, bool high) {
    auto stuck = chip.stuck_flash.find(address);
    uint16_t word = stuck != chip.stuck_flash.end() ? stuck->second : chip.flash[address % 16384];
    return static_cast<uint8_t>(high ? word >> 8 : word & 0xFF);
}

// Replaces one half and keeps the other: 0xFFFF with high byte 0x12 becomes 0x12FF.
void set_byte(uint16_t& word, bool high, uint8_t value) {
    word = high ? static_cast<uint16_t>((word & 0x00FF) | value << 8)
                : static_cast<uint16_t>((word & 0xFF00) | value);
}

// Called when the first three bytes are in: the reply shifted out in byte 4.
uint8_t reply_for(const std::array<uint8_t, 4>& b) {
    switch (b[0]) {
        case 0x20:
        case 0x28:
            return flash_byte(address_of(b), b[0] == 0x28);
        case 0xA0: {
            uint16_t address = address_of(b);
            auto stuck = chip.stuck_eeprom.find(address);
            return stuck != chip.stuck_eeprom.end() ? stuck->second : chip.eeprom[address % 1024];
        }
        default:
            return 0x00;
    }
}

// The frame is logged before it is acted on, so codes without an effect here appear in the log
// too.
void execute(const std::array<uint8_t, 4>& b) {
    chip.events.push_back({true, b, 0});
    uint16_t address = address_of(b);
    switch (b[0]) {
        case 0x40:
        case 0x48:
            if (chip.paged) {
                // Only the low six address bits pick the slot; flash stays unchanged until 0x4C
                // names the page.
                set_byte(chip.page_buffer[b[2] & 0x3F], b[0] == 0x48, b[3]);
            } else {
                set_byte(chip.flash[address % 16384], b[0] == 0x48, b[3]);
            }
            break;
        case 0x4C: {
            // Clearing the low six bits gives the first word of the page: address 0x85 selects
            // words 0x80 to 0xBF.
            uint16_t page = static_cast<uint16_t>(address & ~0x3F);
            for (uint16_t i = 0; i < 64; ++i) {
                chip.flash[(page + i) % 16384] = chip.page_buffer[i];
            }
            // Slots not loaded before the next page write then count as erased, not as leftovers
            // of this page.
            chip.page_buffer.fill(0xFFFF);
            break;
        }
        case 0xC0:
            chip.eeprom[address % 1024] = b[3];
            break;
        default:
            break;
    }
}

void on_write(uint16_t port, uint8_t value) {
    if (port != 0x378 || !decoder.write(value)) {
        return;
    }
    const std::vector<uint8_t>& in = decoder.bytes;
    if (in.size() == 3) {
        // The reply must be ready before byte 4 is clocked, as it goes out during that byte. Byte
        // 4 is still unknown, hence the 0.
        reply = reply_for({in[0], in[1], in[2], 0});
    } else if (in.size() == 4) {
        execute({in[0], in[1], in[2], in[3]});
        // The byte count marks the position in the frame, so it must return to zero for the next
        // frame to be recognised.
        decoder.bytes.clear();
    }
}

uint8_t on_read(uint16_t port) {
    if (port == 0x378) {
        return decoder.level;
    }
    // MISO stays low except while byte 4 is being clocked.
    bool replying = decoder.bytes.size() == 3;
    return replying && wire::miso_high(reply, decoder.edges) ? wire::miso_bit : 0x00;
}

void on_delay(uint32_t ms) {
    chip.events.push_back({false, {}, ms});
}

}  // namespace

Chip& attach(bool paged) {
    chip = Chip{};
    chip.paged = paged;
    chip.flash.fill(0xFFFF);
    chip.eeprom.fill(0xFF);
    chip.page_buffer.fill(0xFFFF);
    decoder = wire::Decoder{};
    reply = 0x00;
    test_platform::attach_device({on_read, on_write, on_delay});
    return chip;
}

std::vector<std::array<uint8_t, 4>> frames() {
    std::vector<std::array<uint8_t, 4>> found;
    for (const Event& event : chip.events) {
        if (event.is_frame) {
            found.push_back(event.bytes);
        }
    }
    return found;
}

std::vector<std::array<uint8_t, 4>> frames_of(uint8_t code) {
    std::vector<std::array<uint8_t, 4>> found;
    for (const auto& frame : frames()) {
        if (frame[0] == code) {
            found.push_back(frame);
        }
    }
    return found;
}

std::vector<uint16_t> addresses_of(uint8_t code) {
    std::vector<uint16_t> found;
    for (const auto& frame : frames_of(code)) {
        found.push_back(address_of(frame));
    }
    return found;
}

}  // namespace frame_chip
