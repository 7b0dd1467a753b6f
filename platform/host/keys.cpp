// Where one key press ends in the bytes a terminal sends, and the key codes it
// gives, as a DOS keyboard would give them.
//
// A terminal sends a cursor or function key as an escape sequence: ESC "[" or
// ESC "O", parameter and intermediate bytes (0x20-0x3F), one final byte
// (0x40-0x7E). It writes a key's bytes together, so they come at once; a lone
// ESC is only known as one when nothing follows it within a short gap, which is
// why a cut can ask for more bytes. No clock here: the caller decides when the
// gap is over.
#include "platform/host/terminal.h"

namespace {

constexpr uint8_t escape = 0x1B;

bool in_range(uint8_t byte, uint8_t low, uint8_t high) {
    return byte >= low && byte <= high;
}

// Length of a CSI or SS3 sequence whose introducer ends at `from`, or 0 when
// it has not ended yet. A byte that fits neither a parameter nor a final ends
// the key without belonging to it.
size_t sequence_end(const uint8_t* bytes, size_t count, size_t from, bool more_may_follow) {
    size_t at = from;
    while (at < count && in_range(bytes[at], 0x20, 0x3F)) {
        ++at;
    }
    if (at < count) {
        return in_range(bytes[at], 0x40, 0x7E) ? at + 1 : at;
    }
    return more_may_follow ? 0 : at;
}

// Length of the key that starts with ESC, or 0 when it has not ended yet.
size_t escape_length(const uint8_t* bytes, size_t count, bool more_may_follow) {
    size_t at = 1;
    if (count > 1 && bytes[1] == escape) {
        // Alt with a key that sends a sequence itself (ESC ESC [ A); two ESCs
        // without one are two keys.
        if (count == 2) {
            return more_may_follow ? 0 : 1;
        }
        if (bytes[2] != '[' && bytes[2] != 'O') {
            return 1;
        }
        at = 2;
    }
    if (at >= count) {
        return more_may_follow ? 0 : 1;
    }
    uint8_t next = bytes[at];
    if (next == '[') {
        if (at + 1 < count && bytes[at + 1] == '[') {
            // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
            if (at + 2 < count) {
                return in_range(bytes[at + 2], 0x40, 0x7E) ? at + 3 : at + 2;
            }
            return more_may_follow ? 0 : at + 2;
        }
        return sequence_end(bytes, count, at + 1, more_may_follow);
    }
    if (next == 'O') {
        return sequence_end(bytes, count, at + 1, more_may_follow);
    }
    // Alt and a character; a control byte after ESC is a key of its own.
    return in_range(next, 0x20, 0x7E) ? 2 : 1;
}

// Length of a UTF-8 character: its lead byte and the continuation bytes that
// are there.
size_t character_length(const uint8_t* bytes, size_t count, bool more_may_follow) {
    uint8_t lead = bytes[0];
    size_t wanted = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    size_t at = 1;
    while (at < wanted && at < count && in_range(bytes[at], 0x80, 0xBF)) {
        ++at;
    }
    if (at < wanted && at == count && more_may_follow) {
        return 0;
    }
    return at;
}

}  // namespace

KeyCut key_cut(const uint8_t* bytes, size_t count, bool more_may_follow) {
    KeyCut cut{};
    if (count == 0) {
        return cut;
    }
    uint8_t first = bytes[0];
    if (first == escape) {
        cut.length = escape_length(bytes, count, more_may_follow);
    } else if (in_range(first, 0xC2, 0xF4)) {
        cut.length = character_length(bytes, count, more_may_follow);
    } else {
        cut.length = 1;
    }
    if (cut.length == 0) {
        return cut;
    }
    // The codes: a DOS keyboard gives 0 and then a second code for its extended
    // keys; here every key that came as a sequence is one of those, with the
    // sequence's last byte as its second code. Ctrl-@ (a NUL byte) is the DOS
    // keyboard's 0, 3. A code of 0 or 0xE0 is always followed by its second
    // code, so a character whose first byte is 0xE0 gives two codes as well.
    if (first == escape && cut.length > 1) {
        cut.codes[0] = 0x00;
        cut.codes[1] = bytes[cut.length - 1];
        cut.code_count = 2;
    } else if (first == 0x00) {
        cut.codes[0] = 0x00;
        cut.codes[1] = 0x03;
        cut.code_count = 2;
    } else if (first == 0xE0) {
        cut.codes[0] = 0xE0;
        cut.codes[1] = cut.length > 1 ? bytes[1] : 0x00;
        cut.code_count = 2;
    } else {
        cut.codes[0] = first;
        cut.code_count = 1;
    }
    return cut;
}
