// Private files on Windows. CREATE_NEW fails on any existing entry, a link
// included, so nothing planted under the temporary name is ever opened; the
// file is shared for deletion so that it can be renamed while this run still
// reads it back through its own handle, and MoveFileEx replaces the entry of
// the final name instead of writing through it.
#include "platform/win32/files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// Enough that another run's names do not collide; CREATE_NEW guards the rest.
uint32_t next_suffix() {
    static uint32_t counter = 0;
    ++counter;
    return (GetCurrentProcessId() * 2654435761u) ^ (GetTickCount() << 8) ^ (counter * 40503u);
}

// The private files not yet moved into place, by name; read by the console
// event thread, so a slot's name is complete before it is marked used.
struct PrivateFile {
    volatile LONG used;
    char name[MAX_PATH];
};
constexpr int private_file_slots = 8;
PrivateFile private_files[private_file_slots];

void remember(const char* name) {
    if (std::strlen(name) >= MAX_PATH) {
        return;
    }
    for (PrivateFile& file : private_files) {
        if (InterlockedCompareExchange(&file.used, 2, 0) == 0) {
            std::strcpy(file.name, name);
            InterlockedExchange(&file.used, 1);
            return;
        }
    }
}

void forget(const char* name) {
    for (PrivateFile& file : private_files) {
        if (file.used == 1 && std::strcmp(file.name, name) == 0) {
            InterlockedExchange(&file.used, 0);
        }
    }
}

}  // namespace

void win32_remove_private_files() {
    for (PrivateFile& file : private_files) {
        if (InterlockedCompareExchange(&file.used, 0, 1) == 1) {
            DeleteFileA(file.name);
        }
    }
}

std::FILE* win32_create_private_file(const char* final_name, char* temp_name, size_t size) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        int length = std::snprintf(temp_name, size, "%s.%06lX", final_name,
                                   static_cast<unsigned long>(next_suffix() & 0xFFFFFF));
        if (length < 0 || static_cast<size_t>(length) >= size) {
            return nullptr;
        }
        HANDLE handle = CreateFileA(temp_name, GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
                continue;
            }
            return nullptr;
        }
        int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
        if (fd < 0) {
            CloseHandle(handle);
            DeleteFileA(temp_name);
            return nullptr;
        }
        std::FILE* file = _fdopen(fd, "w+b");
        if (file == nullptr) {
            _close(fd);
            DeleteFileA(temp_name);
        } else {
            remember(temp_name);
        }
        return file;
    }
    return nullptr;
}

bool win32_replace_file(const char* temp_name, const char* final_name) {
    // The data on the disk before the name points at it; MOVEFILE_WRITE_THROUGH
    // returns only once the move itself is on the disk.
    HANDLE handle = CreateFileA(temp_name, GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool flushed = FlushFileBuffers(handle) != 0;
    CloseHandle(handle);
    if (!flushed || MoveFileExA(temp_name, final_name,
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        return false;
    }
    forget(temp_name);
    return true;
}

std::FILE* win32_open_input_file(const char* name, char* reason, size_t reason_size) {
    reason[0] = '\0';
    errno = 0;
    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr) {
        std::snprintf(reason, reason_size, "%s",
                      errno != 0 ? std::strerror(errno) : "cannot be read");
    }
    return file;
}

bool win32_same_file(const char* first, const char* second) {
    BY_HANDLE_FILE_INFORMATION info[2];
    const char* names[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        // No access asked: only the file's identity is read, and a folder opens too.
        HANDLE handle =
            CreateFileA(names[i], 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            return false;
        }
        bool known = GetFileInformationByHandle(handle, &info[i]) != 0;
        CloseHandle(handle);
        if (!known) {
            return false;
        }
    }
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh &&
           info[0].nFileIndexLow == info[1].nFileIndexLow;
}

void win32_fill_standard_streams() {
    static const DWORD handles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int fd = 0; fd <= 2; ++fd) {
        if (_get_osfhandle(fd) != -1) {
            continue;
        }
        int null_fd = _open("NUL", _O_RDWR | _O_BINARY);
        if (null_fd < 0) {
            continue;
        }
        if (null_fd != fd) {
            _dup2(null_fd, fd);
            _close(null_fd);
        }
        intptr_t handle = _get_osfhandle(fd);
        if (handle != -1) {
            SetStdHandle(handles[fd], reinterpret_cast<HANDLE>(handle));
        }
    }
}
