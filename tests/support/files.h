// Files the tests make and read back: one byte buffer, one reader and one writer, one scratch
// folder per test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <stdlib.h>

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

inline std::string readText(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

inline Bytes readBytes(const fs::path& path) {
    const std::string text = readText(path);
    return Bytes(text.begin(), text.end());
}

// Writes bytes to path, replacing what was there; a file that cannot be written fails the test.
inline void writeBytes(const fs::path& path, const Bytes& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    // An empty buffer may have no storage at all, and fwrite must not be handed a null pointer.
    if (!bytes.empty()) {
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size()) << path;
    }
    std::fclose(file);
}

// The names in a folder, sorted.
inline std::vector<std::string> listFolder(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A new folder of the test's own, its name starting with prefix ("/tmp/dulcivane-viewer");
// "" when none can be made.
inline std::string makeScratchFolder(const std::string& prefix) {
    std::string pattern = prefix + "-XXXXXX";
    return mkdtemp(pattern.data()) == nullptr ? std::string() : pattern;
}

// Removes the folder and everything in it; harmless when it is gone or was never made.
inline void removeScratchFolder(const std::string& folder) {
    if (!folder.empty()) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
}
