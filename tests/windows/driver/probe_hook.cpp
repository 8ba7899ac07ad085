// Loaded into the viewer by the test driver as a window-procedure hook: a scroll bar's position
// cannot be read from another process under Wine, so on the driver's probe message the hook reads
// both bars inside the viewer and leaves them in memory shared with the driver. On the act message
// it does what needs the viewer's own process: finds the thumbs, makes a drop handle, or makes a
// large heap block impossible to have (by taking the 32-bit address space it would need; a 64-bit
// one is too large to fill, so there the viewer's own HeapAlloc refuses large blocks instead).
#include "tests/windows/driver/probe.h"

#include <cstring>

#include <shlobj.h>

namespace {

constexpr SIZE_T SQUEEZE_STEP = 4 << 20; // the smallest block made impossible to have

void readBars(HWND window, BarProbe* probe) {
    for (int bar = SB_HORZ; bar <= SB_VERT; ++bar) {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_ALL;
        BarReading& reading = probe->bars[bar];
        reading.read = GetScrollInfo(window, bar, &info) ? 1 : 0;
        reading.minimum = info.nMin;
        reading.maximum = info.nMax;
        reading.page = static_cast<int>(info.nPage);
        reading.position = info.nPos;
    }
}

bool findThumbs(HWND window, BarProbe* probe) {
    for (int bar = SB_HORZ; bar <= SB_VERT; ++bar) {
        SCROLLBARINFO info{};
        info.cbSize = sizeof info;
        POINT& thumb = probe->thumbs[bar];
        thumb = POINT{-1, -1};
        if (GetScrollBarInfo(window, bar == SB_VERT ? OBJID_VSCROLL : OBJID_HSCROLL, &info) &&
            (info.rgstate[0] & STATE_SYSTEM_INVISIBLE) == 0) {
            const RECT& area = info.rcScrollBar;
            const int along = (info.xyThumbTop + info.xyThumbBottom) / 2;
            thumb = bar == SB_VERT ? POINT{(area.left + area.right) / 2, area.top + along}
                                   : POINT{area.left + along, (area.top + area.bottom) / 2};
        }
    }
    return true;
}

// A drop handle as the shell makes one: global memory holding a DROPFILES record, then the
// path and two terminating zeros.
bool drop(HWND window, const char* path) {
    const std::size_t length = std::strlen(path);
    const HGLOBAL memory =
        GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + length + 2);
    auto* files = memory != nullptr ? static_cast<DROPFILES*>(GlobalLock(memory)) : nullptr;
    if (files == nullptr) {
        return false;
    }
    files->pFiles = sizeof(DROPFILES);
    files->pt = POINT{10, 10};
    std::memcpy(files + 1, path, length);
    GlobalUnlock(memory);
    return PostMessageA(window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0) != 0;
}

#ifdef _WIN64
using HeapAllocFunction = LPVOID(WINAPI*)(HANDLE, DWORD, SIZE_T);
HeapAllocFunction realHeapAlloc = nullptr;

LPVOID WINAPI refusingHeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
    return bytes >= SQUEEZE_STEP ? nullptr : realHeapAlloc(heap, flags, bytes);
}

// The slot of the viewer's import table through which it calls HeapAlloc; null when none.
void** heapAllocImport() {
    auto* const base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* module = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         module->Name != 0; ++module) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + module->Name), "kernel32.dll") != 0) {
            continue;
        }
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            const auto* named =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(named->Name), "HeapAlloc") == 0) {
                return reinterpret_cast<void**>(&slots->u1.Function);
            }
        }
    }
    return nullptr;
}

bool setHeapAllocImport(void* function) {
    void** const slot = heapAllocImport();
    DWORD was = 0;
    if (slot == nullptr || !VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &was)) {
        return false;
    }
    *slot = function;
    (void)VirtualProtect(slot, sizeof *slot, was, &was); // the slot is written already
    return true;
}

bool squeeze() {
    void** const slot = heapAllocImport();
    if (slot == nullptr || realHeapAlloc != nullptr) {
        return false;
    }
    realHeapAlloc = reinterpret_cast<HeapAllocFunction>(*slot);
    return setHeapAllocImport(reinterpret_cast<void*>(refusingHeapAlloc));
}

bool unsqueeze() {
    if (realHeapAlloc != nullptr && !setHeapAllocImport(reinterpret_cast<void*>(realHeapAlloc))) {
        return false;
    }
    realHeapAlloc = nullptr;
    return true;
}
#else
constexpr int SQUEEZE_MAX = 1100; // more than a 32-bit address space holds

void* squeezed[SQUEEZE_MAX];
int squeezedCount = 0;

// Reserves the address space in stretches of SQUEEZE_STEP for as long as the system gives them,
// so that no free stretch that long is left; smaller blocks can still be had.
bool squeeze() {
    while (squeezedCount < SQUEEZE_MAX) {
        void* taken = VirtualAlloc(nullptr, SQUEEZE_STEP, MEM_RESERVE, PAGE_NOACCESS);
        if (taken == nullptr) {
            break;
        }
        squeezed[squeezedCount++] = taken;
    }
    return squeezedCount > 0 && squeezedCount < SQUEEZE_MAX;
}

bool unsqueeze() {
    for (; squeezedCount > 0; --squeezedCount) {
        VirtualFree(squeezed[squeezedCount - 1], 0, MEM_RELEASE);
    }
    return true;
}
#endif

bool act(HWND window, int what, BarProbe* probe) {
    switch (what) {
    case ACT_FIND_THUMBS:
        return findThumbs(window, probe);
    case ACT_DROP:
        return drop(window, probe->path);
    case ACT_SQUEEZE:
        return squeeze();
    case ACT_UNSQUEEZE:
        return unsqueeze();
    default:
        return false;
    }
}

} // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    probeHook(int code, WPARAM wParam, LPARAM lParam) {
    static const UINT probeMessage = RegisterWindowMessageA(PROBE_MESSAGE_NAME);
    static const UINT actMessage = RegisterWindowMessageA(ACT_MESSAGE_NAME);
    const CWPSTRUCT* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && (sent->message == probeMessage || sent->message == actMessage)) {
        const HANDLE shared = OpenFileMappingA(FILE_MAP_WRITE, FALSE, PROBE_MAPPING_NAME);
        if (shared != nullptr) {
            auto* probe = static_cast<BarProbe*>(
                MapViewOfFile(shared, FILE_MAP_WRITE, 0, 0, sizeof(BarProbe)));
            if (probe != nullptr) {
                if (sent->message == probeMessage) {
                    readBars(sent->hwnd, probe);
                    probe->serial = static_cast<int>(sent->wParam);
                } else {
                    probe->acted = act(sent->hwnd, static_cast<int>(sent->wParam), probe) ? 1 : 0;
                }
                UnmapViewOfFile(probe);
            }
            CloseHandle(shared);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
