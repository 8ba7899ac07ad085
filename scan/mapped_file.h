// Releasing what opening a scan acquires; shared by the viewer, velm and the benchmarks.
#pragma once

#include "platform/win32_api.h"

// Unmaps the view, then closes the mapping and the file; each may be absent (null, or the
// invalid handle a failed open leaves).
void releaseMappedFile(const BYTE* view, HANDLE mapping, HANDLE file);
// Takes the line index out of the state (leaving null), then frees it.
void releaseLineIndex();
