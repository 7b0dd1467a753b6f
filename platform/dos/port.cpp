// Port access of the DOS build: one in or out instruction per access. Hosted on
// Linux, the instructions need the kernel's permission (ioperm, as root) first.
// When the bench is chosen its functions take the place of these.
#include "platform/dos/port.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/host/signals.h"
#include "platform/services.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define PINSMITH_PORT_INSTRUCTIONS 1
#endif

void dos_port_refusal(char* text, unsigned text_size, int error, bool as_root) {
    const char* advice = "run it as root, or install it set-user-ID root";
    if (as_root) {
        // Root was refused: saying "run it as root" would send the operator in
        // circles. Name what stands in the way instead.
        switch (error) {
            case EPERM:
                advice =
                    "the kernel refuses port access even to root here: a container or "
                    "sandbox without the CAP_SYS_RAWIO capability, or a kernel locked down "
                    "(Secure Boot); use pinsmith (ppdev) instead";
                break;
            case ENOSYS:
                advice =
                    "this kernel or sandbox offers no ioperm at all; use pinsmith (ppdev) "
                    "instead";
                break;
            default:
                advice = "the kernel refused ioperm even to root";
                break;
        }
    }
    std::snprintf(text, text_size,
                  "\npinsmith-dos: no access to the parallel port registers (%s): %s\n",
                  std::strerror(error), advice);
}

bool dos_claim_ports(char* error, unsigned error_size) {
#ifdef PINSMITH_PORT_INSTRUCTIONS
    // The three registers of each port the program knows, and nothing else.
    if (ioperm(lpt2_base, lpt_register_count, 1) == 0 &&
        ioperm(lpt1_base, lpt_register_count, 1) == 0 &&
        ioperm(lpt1_alt_base, lpt_register_count, 1) == 0) {
        return true;
    }
    dos_port_refusal(error, error_size, errno, geteuid() == 0);
#else
    std::snprintf(error, error_size, "\npinsmith-dos: this processor has no port instructions\n");
#endif
    return false;
}

bool dos_drop_privileges(char* error, unsigned error_size) {
    uid_t real_uid = 0, effective_uid = 0, saved_uid = 0;
    gid_t real_gid = 0, effective_gid = 0, saved_gid = 0;
    if (getresuid(&real_uid, &effective_uid, &saved_uid) != 0 ||
        getresgid(&real_gid, &effective_gid, &saved_gid) != 0) {
        std::snprintf(error, error_size, "\npinsmith-dos: cannot read the user IDs (%s)\n",
                      std::strerror(errno));
        return false;
    }
    const bool raised = effective_uid != real_uid || saved_uid != real_uid ||
                        effective_gid != real_gid || saved_gid != real_gid;
    if (!raised) {
        return true;  // started by root itself, or without set-user-ID: nothing to give up
    }
    // The supplementary groups are the caller's own (a set-user-ID start does
    // not change them), so they stay. The group IDs go first, while the
    // effective user may still change them; then the user IDs.
    if (setresgid(real_gid, real_gid, real_gid) != 0 ||
        setresuid(real_uid, real_uid, real_uid) != 0) {
        std::snprintf(error, error_size,
                      "\npinsmith-dos: cannot drop to the real user's IDs (%s)\n",
                      std::strerror(errno));
        return false;
    }
    // Checked: every ID is the real one, and the old user cannot be taken back.
    if (getresuid(&real_uid, &effective_uid, &saved_uid) != 0 ||
        getresgid(&real_gid, &effective_gid, &saved_gid) != 0 || effective_uid != real_uid ||
        saved_uid != real_uid || effective_gid != real_gid || saved_gid != real_gid ||
        (real_uid != 0 && setuid(0) == 0)) {
        std::snprintf(error, error_size, "\npinsmith-dos: the real user's IDs did not hold\n");
        return false;
    }
    return true;
}

uint8_t dos_port_read(uint16_t port) {
#ifdef PINSMITH_PORT_INSTRUCTIONS
    return inb(port);
#else
    (void)port;
    return 0xFF;
#endif
}

namespace {

// Hooked once for the process. The signal path reads `driven_base` (the last
// data register written, 0: none yet) and `previous`, each entry filled in by
// the call that installs its handler.
struct DosPortState {
    volatile sig_atomic_t driven_base;
    bool hooked;
    struct sigaction previous[NSIG];
};
DosPortState dos_port = {0, false, {}};

// One out instruction is whole when a handler runs, so the rest can follow
// any access of the run.
void rest_on_signal(int signal_number) {
    uint16_t base = static_cast<uint16_t>(dos_port.driven_base);
    if (base != 0) {
        uint8_t data = dos_port_read(base);
        for (uint8_t keep : rest_keep_masks) {
            data = static_cast<uint8_t>(data & keep);
#ifdef PINSMITH_PORT_INSTRUCTIONS
            outb(data, base);
#endif
        }
    }
    ::sigaction(signal_number, &dos_port.previous[signal_number], nullptr);
    ::raise(signal_number);
}

}  // namespace

void dos_rest_lines_on_signals() {
    if (dos_port.hooked) {
        return;
    }
    dos_port.hooked = true;
    for (int signal_number : host_ending_signals) {
        host_catch_signal(signal_number, rest_on_signal, &dos_port.previous[signal_number]);
    }
}

void dos_port_write(uint16_t port, uint8_t value) {
    dos_port.driven_base = port;
#ifdef PINSMITH_PORT_INSTRUCTIONS
    outb(value, port);
#else
    (void)port;
    (void)value;
#endif
}
