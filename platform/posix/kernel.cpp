// Kernel services over POSIX: files, read-only mappings, the heap and the command line. Handles
// are records with a kind, so CloseHandle knows what it closes; views and heap blocks are kept in
// registries so they can be released by address and counted.
#include "platform/posix/kernel_control.h"
#include "platform/posix/posix_platform.h"
#include "platform/win32_api.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace {

enum class HandleKind : std::uint8_t { File, Mapping };

struct KernelHandle {
    HandleKind kind;
    int descriptor;
    std::uint64_t size;
};

// A view as the SIGBUS handler sees it: plain words in a fixed table, since the handler may not
// allocate or take locks.
struct ViewRecord {
    std::uintptr_t start;
    std::size_t length;
};

constexpr std::size_t MAX_VIEWS = 64;

// Everything the kernel services hold. The SIGBUS handler reads the views, their count and the
// previous action, and counts its answers, so those are plain words.
struct KernelState {
    std::string commandLine; // rebuilt once from argv
    int processHeapToken;    // its address is the process heap's handle
    std::unordered_set<KernelHandle*> liveHandles;
    std::unordered_set<void*> heapBlocks;
    std::array<ViewRecord, MAX_VIEWS> views;
    volatile std::sig_atomic_t viewCount;      // entries of views in use (the rest are zero)
    volatile std::sig_atomic_t faultsAnswered; // views given zero pages, for readers that must know
    struct sigaction previousBusAction;
    bool busHandlerInstalled;
    bool heapFault; // the next HeapAlloc, mapping or view fails (tests' fault injection)
    bool mappingFault;
    bool viewFault;
};

KernelState kernel;

KernelHandle* handleOf(HANDLE handle, HandleKind kind) {
    auto* record = static_cast<KernelHandle*>(handle);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        !kernel.liveHandles.contains(record) || record->kind != kind) {
        return nullptr;
    }
    return record;
}

std::size_t pageSize() {
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

// Another program truncated a mapped file: the pages past its new end fault. Map zero pages over
// the rest of the view and return, so the access is retried and reads zeros instead of killing
// the process. A fault anywhere else goes to whoever handled SIGBUS before.
void onBusError(int signal, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (std::sig_atomic_t i = 0; i < kernel.viewCount; ++i) {
        const ViewRecord view = kernel.views[static_cast<std::size_t>(i)];
        if (address >= view.start && address - view.start < view.length) {
            const std::uintptr_t page = address & ~(static_cast<std::uintptr_t>(pageSize()) - 1);
            const std::size_t lost = view.start + view.length - page;
            void* zeros = mmap(reinterpret_cast<void*>(page), lost, PROT_READ,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
            if (zeros != MAP_FAILED) {
                kernel.faultsAnswered = kernel.faultsAnswered + 1;
                return;
            }
            break;
        }
    }
    if ((kernel.previousBusAction.sa_flags & SA_SIGINFO) != 0 &&
        kernel.previousBusAction.sa_sigaction) {
        kernel.previousBusAction.sa_sigaction(signal, info, context);
        return;
    }
    if (kernel.previousBusAction.sa_handler != SIG_DFL &&
        kernel.previousBusAction.sa_handler != SIG_IGN &&
        kernel.previousBusAction.sa_handler != nullptr) {
        kernel.previousBusAction.sa_handler(signal);
        return;
    }
    // Nothing else wants it: the default action ends the process when the access is retried.
    std::signal(SIGBUS, SIG_DFL);
}

void installBusHandler() {
    if (kernel.busHandlerInstalled) {
        return;
    }
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGBUS, &action, &kernel.previousBusAction) == 0) {
        kernel.busHandlerInstalled = true;
    }
}

bool addView(void* start, std::size_t length) {
    if (static_cast<std::size_t>(kernel.viewCount) == MAX_VIEWS) {
        return false;
    }
    kernel.views[static_cast<std::size_t>(kernel.viewCount)] = {
        reinterpret_cast<std::uintptr_t>(start), length};
    kernel.viewCount = kernel.viewCount + 1;
    return true;
}

// The index of the view starting at start, or MAX_VIEWS.
std::size_t findView(const void* start) {
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    for (std::size_t i = 0; i < static_cast<std::size_t>(kernel.viewCount); ++i) {
        if (kernel.views[i].start == address) {
            return i;
        }
    }
    return MAX_VIEWS;
}

void removeView(std::size_t index) {
    const std::size_t last = static_cast<std::size_t>(kernel.viewCount) - 1;
    // Shrink the count first, so the handler never reads a half-moved entry as live.
    const ViewRecord moved = kernel.views[last];
    kernel.viewCount = kernel.viewCount - 1;
    if (index != last) {
        kernel.views[index] = moved;
    }
    kernel.views[last] = {};
}

bool takeFault(bool& fault) {
    const bool fire = fault;
    fault = false;
    return fire;
}

} // namespace

// ---- Command line and process --------------------------------------------------------------

void setCommandLine(int argc, const char* const* argv) {
    kernel.commandLine.clear();
    for (int i = 0; i < argc; ++i) {
        if (i > 0) {
            kernel.commandLine += ' ';
        }
        const bool quote = std::strchr(argv[i], ' ') != nullptr;
        if (quote) {
            kernel.commandLine += '"';
        }
        kernel.commandLine += argv[i];
        if (quote) {
            kernel.commandLine += '"';
        }
    }
}

LPSTR GetCommandLineA() {
    return kernel.commandLine.data();
}

HMODULE GetModuleHandleA(LPCSTR name) {
    static int moduleToken;
    return name == nullptr ? reinterpret_cast<HMODULE>(&moduleToken) : nullptr;
}

void ExitProcess(UINT exitCode) {
    std::exit(static_cast<int>(exitCode));
}

// ---- Files and mappings --------------------------------------------------------------------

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
    auto* record =
        new KernelHandle{HandleKind::File, descriptor, static_cast<std::uint64_t>(status.st_size)};
    kernel.liveHandles.insert(record);
    return record;
}

DWORD GetFileSize(HANDLE file, DWORD* high) {
    const KernelHandle* record = handleOf(file, HandleKind::File);
    if (record == nullptr) {
        return INVALID_FILE_SIZE;
    }
    if (high != nullptr) {
        *high = static_cast<DWORD>(record->size >> 32);
    }
    return static_cast<DWORD>(record->size);
}

HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect,
                          DWORD sizeHigh, DWORD sizeLow, LPCSTR name) {
    (void)security, (void)name;
    const KernelHandle* record = handleOf(file, HandleKind::File);
    if (record == nullptr || protect != PAGE_READONLY || sizeHigh != 0 || sizeLow != 0) {
        return nullptr;
    }
    // An empty file cannot be mapped, as on Windows.
    if (record->size == 0 || takeFault(kernel.mappingFault)) {
        return nullptr;
    }
    // The mapping holds its own descriptor: it outlives the file handle, as on Windows.
    const int descriptor = fcntl(record->descriptor, F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0) {
        return nullptr;
    }
    auto* mapping = new KernelHandle{HandleKind::Mapping, descriptor, record->size};
    kernel.liveHandles.insert(mapping);
    return mapping;
}

LPVOID MapViewOfFileEx(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T size,
                       LPVOID address) {
    const KernelHandle* record = handleOf(mapping, HandleKind::Mapping);
    if (record == nullptr || access != FILE_MAP_READ || offsetHigh != 0 || offsetLow != 0 ||
        address != nullptr) {
        return nullptr;
    }
    // Size 0 means the whole mapping, as on Windows.
    const SIZE_T length = size == 0 ? static_cast<SIZE_T>(record->size) : size;
    if (length == 0 || length > record->size || takeFault(kernel.viewFault) ||
        static_cast<std::size_t>(kernel.viewCount) == MAX_VIEWS) {
        return nullptr;
    }
    installBusHandler();
    void* view = mmap(nullptr, length, PROT_READ, MAP_SHARED, record->descriptor, 0);
    if (view == MAP_FAILED) {
        return nullptr;
    }
    (void)addView(view, length); // room was checked above
    return view;
}

long answeredViewFaults() {
    return kernel.faultsAnswered;
}

BOOL UnmapViewOfFile(LPCVOID view) {
    const std::size_t index = findView(view);
    if (index == MAX_VIEWS) {
        return FALSE;
    }
    const ViewRecord record = kernel.views[index];
    removeView(index);
    (void)munmap(reinterpret_cast<void*>(record.start), record.length); // cannot fail here
    return TRUE;
}

// Only inside a view: the file gives its pages back when they are next touched, where the same
// call on private memory would lose what it holds. A range the SIGBUS handler has covered with
// zeros reads as zeros again.
BOOL VirtualUnlock(LPVOID address, SIZE_T size) {
    const auto start = reinterpret_cast<std::uintptr_t>(address);
    for (std::sig_atomic_t i = 0; i < kernel.viewCount; ++i) {
        const ViewRecord view = kernel.views[static_cast<std::size_t>(i)];
        if (size == 0 || start < view.start || start - view.start >= view.length ||
            size > view.length - (start - view.start)) {
            continue;
        }
        // Every page holding a byte of the range; the view's own pages all start inside it.
        const std::uintptr_t mask = static_cast<std::uintptr_t>(pageSize()) - 1;
        const std::uintptr_t first = start & ~mask;
        const std::uintptr_t end = (start + size + mask) & ~mask;
        (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED); // cannot fail
        return TRUE;
    }
    return FALSE;
}

BOOL CloseHandle(HANDLE handle) {
    auto* record = static_cast<KernelHandle*>(handle);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        !kernel.liveHandles.contains(record)) {
        return FALSE;
    }
    kernel.liveHandles.erase(record);
    close(record->descriptor);
    delete record;
    return TRUE;
}

// ---- Heap ----------------------------------------------------------------------------------

HANDLE GetProcessHeap() {
    return &kernel.processHeapToken;
}

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
    if (heap != &kernel.processHeapToken || takeFault(kernel.heapFault)) {
        return nullptr;
    }
    const SIZE_T size = bytes == 0 ? 1 : bytes;
    void* block = (flags & HEAP_ZERO_MEMORY) != 0 ? std::calloc(1, size) : std::malloc(size);
    if (block != nullptr) {
        kernel.heapBlocks.insert(block);
    }
    return block;
}

BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block) {
    (void)flags;
    if (heap != &kernel.processHeapToken) {
        return FALSE;
    }
    if (block == nullptr) {
        return TRUE;
    }
    if (kernel.heapBlocks.erase(block) == 0) {
        return FALSE; // not ours: refusing is safer than freeing it
    }
    std::free(block);
    return TRUE;
}

// ---- Control -------------------------------------------------------------------------------

KernelCounts kernelCounts() {
    KernelCounts counts{};
    for (const KernelHandle* record : kernel.liveHandles) {
        ++(record->kind == HandleKind::File ? counts.files : counts.mappings);
    }
    counts.views = static_cast<std::size_t>(kernel.viewCount);
    counts.heapBlocks = kernel.heapBlocks.size();
    return counts;
}

void failNextHeapAlloc() {
    kernel.heapFault = true;
}
void failNextMapping() {
    kernel.mappingFault = true;
}
void failNextView() {
    kernel.viewFault = true;
}

void resetKernel() {
    while (kernel.viewCount > 0) {
        (void)UnmapViewOfFile(reinterpret_cast<void*>(kernel.views[0].start));
    }
    while (!kernel.liveHandles.empty()) {
        (void)CloseHandle(*kernel.liveHandles.begin());
    }
    for (void* block : kernel.heapBlocks) {
        std::free(block);
    }
    kernel.heapBlocks.clear();
    kernel.heapFault = false;
    kernel.mappingFault = false;
    kernel.viewFault = false;
}
