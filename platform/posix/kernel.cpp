// Kernel services over POSIX: files, read-only mappings, the heap and the command line.
#include "platform/posix/posix_platform.h"
#include "platform/win32_api.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct FileRecord {
    int descriptor;
    std::uint64_t size;
};

struct MappingRecord {
    int descriptor;
    std::uint64_t size;
};

std::string commandLine;
int processHeapToken;

} // namespace

void setCommandLine(int argc, const char* const* argv) {
    commandLine.clear();
    for (int i = 0; i < argc; ++i) {
        if (i > 0) {
            commandLine += ' ';
        }
        const bool quote = std::strchr(argv[i], ' ') != nullptr;
        if (quote) {
            commandLine += '"';
        }
        commandLine += argv[i];
        if (quote) {
            commandLine += '"';
        }
    }
}

LPSTR GetCommandLineA() { return commandLine.data(); }

HMODULE GetModuleHandleA(LPCSTR name) {
    static int moduleToken;
    return name == nullptr ? reinterpret_cast<HMODULE>(&moduleToken) : nullptr;
}

void ExitProcess(UINT exitCode) { std::exit(static_cast<int>(exitCode)); }

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags, HANDLE templateFile) {
    (void)shareMode, (void)security, (void)flags, (void)templateFile;
    if (path == nullptr || access != GENERIC_READ || disposition != OPEN_EXISTING) {
        return INVALID_HANDLE_VALUE;
    }
    // O_NONBLOCK so that a FIFO never blocks the open; only regular files are kept.
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        return INVALID_HANDLE_VALUE;
    }
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        return INVALID_HANDLE_VALUE;
    }
    return new FileRecord{descriptor, static_cast<std::uint64_t>(status.st_size)};
}

DWORD GetFileSize(HANDLE file, DWORD* high) {
    if (file == nullptr || file == INVALID_HANDLE_VALUE) {
        return INVALID_FILE_SIZE;
    }
    const auto* record = static_cast<FileRecord*>(file);
    if (high != nullptr) {
        *high = static_cast<DWORD>(record->size >> 32);
    }
    return static_cast<DWORD>(record->size);
}

HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect,
                          DWORD sizeHigh, DWORD sizeLow, LPCSTR name) {
    (void)security, (void)name;
    if (file == nullptr || file == INVALID_HANDLE_VALUE || protect != PAGE_READONLY ||
        sizeHigh != 0 || sizeLow != 0) {
        return nullptr;
    }
    const auto* record = static_cast<FileRecord*>(file);
    if (record->size == 0) {
        return nullptr;
    }
    const int descriptor = dup(record->descriptor);
    if (descriptor < 0) {
        return nullptr;
    }
    return new MappingRecord{descriptor, record->size};
}

LPVOID MapViewOfFileEx(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow,
                       SIZE_T size, LPVOID address) {
    if (mapping == nullptr || access != FILE_MAP_READ || offsetHigh != 0 || offsetLow != 0 ||
        address != nullptr) {
        return nullptr;
    }
    const auto* record = static_cast<MappingRecord*>(mapping);
    const SIZE_T length = size == 0 ? static_cast<SIZE_T>(record->size) : size;
    if (length == 0 || length > record->size) {
        return nullptr;
    }
    void* view = mmap(nullptr, length, PROT_READ, MAP_SHARED, record->descriptor, 0);
    return view == MAP_FAILED ? nullptr : view;
}

BOOL UnmapViewOfFile(LPCVOID view) {
    (void)view;
    // The length is not known here; views are released when their mapping closes.
    return view != nullptr;
}

BOOL CloseHandle(HANDLE handle) {
    (void)handle;
    return FALSE;
}

HANDLE GetProcessHeap() { return &processHeapToken; }

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
    (void)flags;
    if (heap != &processHeapToken) {
        return nullptr;
    }
    return std::malloc(bytes == 0 ? 1 : bytes);
}

BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block) {
    (void)flags;
    if (heap != &processHeapToken) {
        return FALSE;
    }
    std::free(block);
    return TRUE;
}
