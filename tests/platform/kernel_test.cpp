// Kernel services: the command line, files, mappings that survive truncation, releasing
// handles and views, and the heap.
#include "platform/posix/kernel_control.h"
#include "platform/posix/posix_platform.h"
#include "platform/win32_api.h"
#include "tests/support/files.h"
#include "tests/support/present_pages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct CommandLineCase {
    std::vector<const char*> arguments;
    const char* expected;
};

TEST(CommandLine, IsTheArgumentsJoinedWithSpacedOnesQuoted) {
    const CommandLineCase cases[] = {
        {{"dulcivane"}, "dulcivane"},
        {{"dulcivane", "/tmp/roll.velm"}, "dulcivane /tmp/roll.velm"},
        {{"/opt/my tools/dulcivane", "my roll.velm"},
         "\"/opt/my tools/dulcivane\" \"my roll.velm\""},
        {{"dulcivane", "a\tb"}, "dulcivane a\tb"}, // a tab is an ordinary character
    };
    for (const CommandLineCase& row : cases) {
        setCommandLine(static_cast<int>(row.arguments.size()), row.arguments.data());
        EXPECT_STREQ(GetCommandLineA(), row.expected);
    }
}

class Kernel : public ::testing::Test {
  protected:
    void SetUp() override {
        resetKernel();
        folder = makeScratchFolder("/tmp/platform_kernel");
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override {
        resetKernel();
        removeScratchFolder(folder);
    }
    std::string write(const char* name, std::size_t bytes, char fill) {
        const std::string path = folder + "/" + name;
        std::FILE* file = std::fopen(path.c_str(), "wb");
        const std::string contents(bytes, fill);
        std::fwrite(contents.data(), 1, contents.size(), file);
        std::fclose(file);
        return path;
    }
    static HANDLE open(const std::string& path) {
        return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    }
    std::string folder;
};

TEST_F(Kernel, OnlyRegularFilesOpenAndNothingBlocks) {
    EXPECT_EQ(open(folder), INVALID_HANDLE_VALUE);
    EXPECT_EQ(open(folder + "/missing"), INVALID_HANDLE_VALUE);
    const std::string fifo = folder + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(open(fifo), INVALID_HANDLE_VALUE); // returns at once, no writer needed
    EXPECT_EQ(open("/dev/null"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(kernelCounts().files, 0u);
}

TEST_F(Kernel, FileSizeGivesTheHighPartAndAnEmptyFileCannotBeMapped) {
    const std::string path = folder + "/large";
    const int descriptor = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(ftruncate(descriptor, (std::int64_t{5} << 30) + 7), 0); // sparse: no disk used
    ::close(descriptor);
    HANDLE file = open(path);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD high = 0;
    EXPECT_EQ(GetFileSize(file, &high), (DWORD{1} << 30) + 7);
    EXPECT_EQ(high, 1u);
    EXPECT_EQ(GetFileSize(file, nullptr), (DWORD{1} << 30) + 7);
    EXPECT_TRUE(CloseHandle(file));

    HANDLE empty = open(write("empty", 0, 0));
    EXPECT_EQ(CreateFileMappingA(empty, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
    EXPECT_TRUE(CloseHandle(empty));
}

TEST_F(Kernel, AFileTruncatedWhileMappedReadsAsZerosBeyondItsNewEnd) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::string path = write("shrinks", 3 * page, 'v');
    HANDLE file = open(path);
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    const auto* view = static_cast<const volatile char*>(
        MapViewOfFileEx(mapping, FILE_MAP_READ, 0, 0, 3 * page, nullptr));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view[3 * page - 1], 'v');
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(page / 2)), 0);
    // Past the new end: zeros, no crash. Before it: still the file's bytes.
    EXPECT_EQ(view[3 * page - 1], 0);
    EXPECT_EQ(view[page + 5], 0);
    EXPECT_EQ(view[10], 'v');
    EXPECT_TRUE(UnmapViewOfFile(const_cast<const char*>(view)));
    EXPECT_TRUE(CloseHandle(mapping));
    EXPECT_TRUE(CloseHandle(file));
}

// The pages of a view go and come back from the file; a file cut after they went still reads as
// zeros past its new end. Memory that is not a view keeps what it holds.
TEST_F(Kernel, UnlockingAViewGivesItsPagesBackAndTheyReadTheFileAgain) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::string path = write("given", 8 * page, 'g');
    HANDLE file = open(path);
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    auto* view = static_cast<char*>(MapViewOfFileEx(mapping, FILE_MAP_READ, 0, 0, 0, nullptr));
    ASSERT_NE(view, nullptr);
    const auto* bytes = static_cast<const volatile char*>(view);
    for (std::size_t at = 0; at < 8 * page; at += page) {
        ASSERT_EQ(bytes[at], 'g');
    }
    ASSERT_EQ(presentPages(view, 8 * page), 8u);

    // From inside page 1 to inside page 3: the three pages holding those bytes go.
    EXPECT_TRUE(VirtualUnlock(view + page + 1, 2 * page));
    EXPECT_EQ(presentPages(view + page, 3 * page), 0u);
    EXPECT_EQ(presentPages(view, page) + presentPages(view + 4 * page, 4 * page), 5u);
    EXPECT_EQ(bytes[2 * page + 7], 'g');

    EXPECT_TRUE(VirtualUnlock(view, 8 * page));
    EXPECT_EQ(presentPages(view, 8 * page), 0u);
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(page / 2)), 0);
    EXPECT_EQ(bytes[10], 'g');
    EXPECT_EQ(bytes[5 * page], 0);
    EXPECT_TRUE(VirtualUnlock(view, 8 * page)); // over the zeros too
    EXPECT_EQ(bytes[5 * page], 0);
    EXPECT_FALSE(VirtualUnlock(view, 8 * page + 1)) << "past the view's end";
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_TRUE(CloseHandle(mapping));
    EXPECT_TRUE(CloseHandle(file));

    // Private memory given back would read as zeros: it is left alone.
    void* own = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(own, MAP_FAILED);
    std::memset(own, 'p', 2 * page);
    EXPECT_FALSE(VirtualUnlock(own, 2 * page));
    EXPECT_EQ(static_cast<const char*>(own)[page + 3], 'p');
    EXPECT_EQ(presentPages(own, 2 * page), 2u);
    munmap(own, 2 * page);
}

TEST_F(Kernel, ClosingAndUnmappingReleaseEveryRecord) {
    HANDLE file = open(write("roll", 100, 'r'));
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    // A mapping outlives its file handle, and a view its mapping, as on Windows.
    EXPECT_TRUE(CloseHandle(file));
    const void* view = MapViewOfFileEx(mapping, FILE_MAP_READ, 0, 0, 100, nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(CloseHandle(mapping));
    EXPECT_EQ(static_cast<const char*>(view)[99], 'r');
    const KernelCounts live = kernelCounts();
    EXPECT_EQ(live.files + live.mappings, 0u);
    EXPECT_EQ(live.views, 1u);
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_EQ(kernelCounts().views, 0u);
    // Releasing twice, or what was never made, is refused.
    EXPECT_FALSE(UnmapViewOfFile(view));
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(CloseHandle(nullptr));
}

TEST_F(Kernel, InjectedFaultsFailOneCallEach) {
    HANDLE file = open(write("roll", 100, 'r'));
    failNextMapping();
    EXPECT_EQ(CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    failNextView();
    EXPECT_EQ(MapViewOfFileEx(mapping, FILE_MAP_READ, 0, 0, 100, nullptr), nullptr);
    EXPECT_EQ(MapViewOfFileEx(mapping, FILE_MAP_READ, 0, 0, 101, nullptr), nullptr); // too long
    const HANDLE heap = GetProcessHeap();
    failNextHeapAlloc();
    EXPECT_EQ(HeapAlloc(heap, 0, 64), nullptr);
    void* block = HeapAlloc(heap, HEAP_ZERO_MEMORY, 64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<const char*>(block)[63], 0);
    EXPECT_EQ(kernelCounts().heapBlocks, 1u);
    EXPECT_TRUE(HeapFree(heap, 0, block));
    EXPECT_EQ(kernelCounts().heapBlocks, 0u);
    resetKernel(); // releases the file and mapping left open
    const KernelCounts after = kernelCounts();
    EXPECT_EQ(after.files + after.mappings + after.views + after.heapBlocks, 0u);
}

} // namespace
