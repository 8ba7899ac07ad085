// Benchmark data: demo rolls written to a temporary file at benchmark time and mapped read-only
// through the same kernel services as the viewer.
#pragma once

#include "platform/win32_api.h"
#include "tools/velm/demo_scan.h"

#include <cstdint>
#include <string>

struct MappedScan {
    std::string path;
    HANDLE file;
    HANDLE mapping;
    const BYTE* view;
    std::uint32_t size;
};

// Writes the roll to a new temporary file and gives its path; false (with a message) when that
// fails. The caller removes the file.
bool writeDemoFile(const DemoSettings& settings, std::string& path);
// Writes the roll to a temporary file and maps it; false (with a message) when that fails.
bool makeMappedScan(const DemoSettings& settings, MappedScan& scan);
void releaseMappedScan(MappedScan& scan);
