// The project's own WINIO.dll: the bench behind the four WinIo functions. It
// has no driver for real ports; a real WinIo DLL takes its place for those.
//
//   InitializeWinIo   PINSMITH_BENCH unset: false (no real ports here); a
//                     value that does not parse: its message, then false;
//                     else the bench is set up from it and port access opens
//   GetPortVal        1, 2 or 4 bytes from consecutive bench ports, low first
//   SetPortVal        likewise
//   ShutdownWinIo     saves the bench's state file; if that fails the message
//                     is printed and the process ends with status 1, so that
//                     a lost chip never looks like a success
//   PinsmithBenchWait the program's waits on the bench clock (winio.h)
//
// The state is also saved when the process ends without ShutdownWinIo, as the
// DLL is unloaded: after a run aborted by the data-polling time-out (the
// program returns to its main with port access still open and then exits
// normally, status 1), on Ctrl-C and when the console is closed. When the
// thread that opened port access ends the process (that normal exit), the
// bench is finished as at ShutdownWinIo. Any other thread ending it (the
// system's Ctrl-C and close handling) has stopped that thread wherever it
// was, so then only the raw state bytes are written, with Win32 calls alone.
#define PINSMITH_WINIO_EXPORTS
#include "platform/win32/winio.h"

#include <cstring>
#include <string>

#include "bench/bench.h"

// The hand-over's definition (winio.h names its type and export name).
extern "C" BOOL __stdcall PinsmithBenchWait(DWORD ms);

namespace {

// Port access as the program opened it, and whether the bench's state has
// been saved since; InitializeWinIo starts each opening afresh.
struct WinIoState {
    bool port_open;
    bool saved;
    DWORD opening_thread;
};
WinIoState dll_state = {false, false, 0};

// Straight to standard output, "\n" as CR LF, as the program writes.
void print(const char* text) {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE) {
        return;
    }
    for (const char* c = text; *c != '\0'; ++c) {
        const char* bytes = *c == '\n' ? "\r\n" : c;
        DWORD length = *c == '\n' ? 2 : 1;
        DWORD written = 0;
        if (WriteFile(output, bytes, length, &written, nullptr) == FALSE) {
            return;
        }
    }
}

void print_line(const char* text) {
    print("\n");
    print(text);
}

bool bench_value(std::string* value) {
    DWORD size = GetEnvironmentVariableA("PINSMITH_BENCH", nullptr, 0);
    if (size == 0) {
        return false;
    }
    value->assign(size, '\0');
    DWORD got = GetEnvironmentVariableA("PINSMITH_BENCH", value->data(), size);
    if (got >= size) {
        return false;
    }
    value->resize(got);
    return true;
}

// The bench finished as at the end of a run; false with its message printed.
bool finish() {
    dll_state.saved = true;
    char error[512];
    if (bench_finish(error, sizeof error) == 0) {
        print_line(error);
        print("\n");
        return false;
    }
    return true;
}

// The last-moment save: the state image as it stands, this process's own
// temporary file (never one planted under the name), flushed to the disk, then
// moved into place written through; nothing half written stays, and a save
// that fails says so.
void save_raw() {
    dll_state.saved = true;
    size_t size = 0;
    const uint8_t* image = bench_state_image(&size);
    if (size == 0) {
        return;
    }
    HANDLE file = CreateFileA(bench_state_temp_path(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    bool saved = false;
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        BOOL ok = WriteFile(file, image, static_cast<DWORD>(size), &written, nullptr);
        ok = ok != FALSE && written == size && FlushFileBuffers(file) != FALSE;
        if (CloseHandle(file) != FALSE && ok != FALSE) {
            saved = MoveFileExA(bench_state_temp_path(), bench_state_path(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
        }
        if (!saved) {
            DeleteFileA(bench_state_temp_path());
        }
    }
    if (!saved) {
        print_line("PINSMITH_BENCH: cannot save the chip's state to ");
        print(bench_state_path());
        print("\n");
    }
}

}  // namespace

bool __stdcall InitializeWinIo() {
    if (dll_state.port_open) {
        return true;
    }
    std::string value;
    if (!bench_value(&value)) {
        return false;
    }
    char error[512];
    if (bench_configure(value.c_str(), error, sizeof error) == 0) {
        print_line(error);
        return false;
    }
    dll_state.port_open = true;
    dll_state.saved = false;
    dll_state.opening_thread = GetCurrentThreadId();
    return true;
}

void __stdcall ShutdownWinIo() {
    if (!dll_state.port_open) {
        return;
    }
    dll_state.port_open = false;
    if (!finish()) {
        // WinIo's ShutdownWinIo has no result to carry this to the program
        // (see the program's main): the lost chip must not end as a success.
        ExitProcess(1);
    }
}

bool __stdcall GetPortVal(WORD port, DWORD* value, BYTE size) {
    if (!dll_state.port_open || value == nullptr || (size != 1 && size != 2 && size != 4)) {
        return false;
    }
    DWORD result = 0;
    for (BYTE i = 0; i < size; ++i) {
        result |= static_cast<DWORD>(bench_port_read(static_cast<uint16_t>(port + i))) << (8 * i);
    }
    *value = result;
    return true;
}

bool __stdcall SetPortVal(WORD port, DWORD value, BYTE size) {
    if (!dll_state.port_open || (size != 1 && size != 2 && size != 4)) {
        return false;
    }
    for (BYTE i = 0; i < size; ++i) {
        bench_port_write(static_cast<uint16_t>(port + i), static_cast<uint8_t>(value >> (8 * i)));
    }
    return true;
}

BOOL __stdcall PinsmithBenchWait(DWORD ms) {
    if (!dll_state.port_open) {
        return TRUE;
    }
    bench_delay_ms(ms);
    return bench_real_waits() != 0 ? TRUE : FALSE;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_DETACH && !dll_state.saved && dll_state.port_open) {
        dll_state.port_open = false;
        if (GetCurrentThreadId() == dll_state.opening_thread) {
            (void)finish();
        } else {
            save_raw();
        }
    }
    return TRUE;
}
