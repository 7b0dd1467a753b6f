// Private files on Windows. CREATE_NEW fails on any existing entry, a link
// included, so nothing planted under the temporary name is ever opened; the
// file is shared for deletion so that it can be renamed while this run still
// reads it back through its own handle, and MoveFileEx replaces the entry of
// the final name instead of writing through it.
#include "platform/win32/files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>

namespace {

// Enough that another run's names do not collide; CREATE_NEW guards the rest.
uint32_t next_suffix() {
    static uint32_t counter = 0;
    ++counter;
    return (GetCurrentProcessId() * 2654435761u) ^ (GetTickCount() << 8) ^ (counter * 40503u);
}

}  // namespace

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
        }
        return file;
    }
    return nullptr;
}

bool win32_replace_file(const char* temp_name, const char* final_name) {
    return MoveFileExA(temp_name, final_name, MOVEFILE_REPLACE_EXISTING) != 0;
}
