// Loaded into the viewer by the test driver as a window-procedure hook: a scroll bar's position
// cannot be read from another process under Wine, so on the driver's probe message the hook reads
// both bars inside the viewer and leaves them in memory shared with the driver.
#include "tests/windows/driver/probe.h"

extern "C" __declspec(dllexport) LRESULT CALLBACK
    probeHook(int code, WPARAM wParam, LPARAM lParam) {
    static const UINT probeMessage = RegisterWindowMessageA(PROBE_MESSAGE_NAME);
    const CWPSTRUCT* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && sent->message == probeMessage) {
        const HANDLE shared = OpenFileMappingA(FILE_MAP_WRITE, FALSE, PROBE_MAPPING_NAME);
        if (shared != nullptr) {
            auto* probe = static_cast<BarProbe*>(
                MapViewOfFile(shared, FILE_MAP_WRITE, 0, 0, sizeof(BarProbe)));
            if (probe != nullptr) {
                for (int bar = SB_HORZ; bar <= SB_VERT; ++bar) {
                    SCROLLINFO info{};
                    info.cbSize = sizeof info;
                    info.fMask = SIF_ALL;
                    BarReading& reading = probe->bars[bar];
                    reading.read = GetScrollInfo(sent->hwnd, bar, &info) ? 1 : 0;
                    reading.minimum = info.nMin;
                    reading.maximum = info.nMax;
                    reading.page = static_cast<int>(info.nPage);
                    reading.position = info.nPos;
                }
                probe->serial = static_cast<int>(sent->wParam);
                UnmapViewOfFile(probe);
            }
            CloseHandle(shared);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
