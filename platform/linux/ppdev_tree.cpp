// The kernel's parallel-port tree (/proc/sys/dev/parport): its ports listed
// in parportN order with their base addresses, and mapped to the program's
// three base addresses.
#include <dirent.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/linux/ppdev.h"
#include "platform/services.h"

namespace {

// Reads the first number of a base-addr file: decimal as the kernel writes it
// (a 0x prefix is read as hexadecimal); -1 when there is none.
long read_base(const char* tree, const char* name) {
    char path[4096];
    std::snprintf(path, sizeof path, "%s/%s/base-addr", tree, name);
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        return -1;
    }
    char text[64] = {};
    size_t got = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[got] = '\0';
    const char* start = text;
    while (*start == ' ' || *start == '\t' || *start == '\n') {
        ++start;
    }
    int radix = 10;
    if (start[0] == '0' && (start[1] == 'x' || start[1] == 'X')) {
        radix = 16;
        start += 2;
    }
    if (!(radix == 16 ? std::isxdigit(static_cast<unsigned char>(*start))
                      : std::isdigit(static_cast<unsigned char>(*start)))) {
        return -1;
    }
    errno = 0;
    char* end = nullptr;
    unsigned long value = std::strtoul(start, &end, radix);
    if (errno != 0 || value > 0xFFFFFFFFUL) {
        return -1;
    }
    return static_cast<long>(value);
}

// "parport12" -> 12; -1 for any other name.
int port_number(const char* name) {
    if (std::strncmp(name, "parport", 7) != 0 || name[7] == '\0') {
        return -1;
    }
    long number = 0;
    for (const char* c = name + 7; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9' || number > 100000) {
            return -1;
        }
        number = number * 10 + (*c - '0');
    }
    return static_cast<int>(number);
}

}  // namespace

const PpdevPaths ppdev_default_paths = {"/proc/sys/dev/parport", "/dev"};

const uint16_t ppdev_slot_bases[ppdev_slot_count] = {lpt1_base, lpt2_base, lpt1_alt_base};

int ppdev_list_ports(const char* tree, PpdevPort* ports, int capacity) {
    DIR* directory = ::opendir(tree);
    if (directory == nullptr) {
        return 0;
    }
    int count = 0;
    while (const struct dirent* entry = ::readdir(directory)) {
        int number = port_number(entry->d_name);
        if (number < 0) {
            continue;
        }
        // Kept in parportN order; past the capacity only lower numbers get in.
        int at = count;
        while (at > 0 && ports[at - 1].number > number) {
            --at;
        }
        if (at >= capacity) {
            continue;
        }
        int last = count < capacity ? count : capacity - 1;
        for (int i = last; i > at; --i) {
            ports[i] = ports[i - 1];
        }
        ports[at] = {number, read_base(tree, entry->d_name)};
        if (count < capacity) {
            ++count;
        }
    }
    ::closedir(directory);
    return count;
}

void ppdev_map_ports(const PpdevPort* ports, int count, int numbers[ppdev_slot_count]) {
    constexpr int most = 64;
    bool used[most] = {};
    if (count > most) {
        count = most;
    }
    for (int slot = 0; slot < ppdev_slot_count; ++slot) {
        numbers[slot] = -1;
        for (int i = 0; i < count; ++i) {
            if (!used[i] && ports[i].base == ppdev_slot_bases[slot]) {
                numbers[slot] = ports[i].number;
                used[i] = true;
                break;
            }
        }
    }
    // The other ports stand in for the addresses still free, in slot order.
    int next = 0;
    for (int slot = 0; slot < ppdev_slot_count; ++slot) {
        if (numbers[slot] >= 0) {
            continue;
        }
        while (next < count && used[next]) {
            ++next;
        }
        if (next == count) {
            break;
        }
        numbers[slot] = ports[next].number;
        used[next] = true;
    }
}
