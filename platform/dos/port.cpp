// Port access of the DOS build: one in or out instruction per access. Hosted on
// Linux, the instructions need the kernel's permission (ioperm, as root) first.
// When the bench is chosen its functions take the place of these.
#include "platform/dos/port.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define PINSMITH_PORT_INSTRUCTIONS 1
#endif

bool dos_claim_ports(char* error, unsigned error_size) {
#ifdef PINSMITH_PORT_INSTRUCTIONS
    // 0x278-0x27A, 0x378-0x37A and 0x3BC-0x3BE: data, status and control.
    if (ioperm(0x278, 3, 1) == 0 && ioperm(0x378, 3, 1) == 0 && ioperm(0x3BC, 3, 1) == 0) {
        return true;
    }
    std::snprintf(error, error_size,
                  "\npinsmith-dos: no access to the parallel port registers (%s)\n",
                  std::strerror(errno));
#else
    std::snprintf(error, error_size, "\npinsmith-dos: this processor has no port instructions\n");
#endif
    return false;
}

uint8_t dos_port_read(uint16_t port) {
#ifdef PINSMITH_PORT_INSTRUCTIONS
    return inb(port);
#else
    (void)port;
    return 0xFF;
#endif
}

void dos_port_write(uint16_t port, uint8_t value) {
#ifdef PINSMITH_PORT_INSTRUCTIONS
    outb(value, port);
#else
    (void)port;
    (void)value;
#endif
}
