// Bad files and bad places given to the whole program: folders, FIFOs and devices, a sparse file
// far too large, a shown file truncated, rewritten or deleted under the viewer, and paths that are
// long or hold spaces, quotes and bytes outside ASCII. The viewer never blocks, never crashes,
// and never writes: every file and the folder around it are the same afterwards.
#include "scan/scan_format.h"
#include "tests/app/app_harness.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Ends the test process when a program run does not finish in time, so that a viewer that blocks
// on opening fails instead of hanging.
class Watchdog {
  public:
    explicit Watchdog(const char* what, std::chrono::seconds limit = std::chrono::seconds{60})
        : thread_([this, what, limit] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!ended_.wait_for(lock, limit, [this] { return done_; })) {
                  std::fprintf(stderr, "watchdog: %s did not finish in %lld s\n", what,
                               static_cast<long long>(limit.count()));
                  std::_Exit(3);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

  private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;
};

// What a file looks like from outside: enough to see any write. Only the first MiB of a file is
// compared byte for byte, so that a sparse file of gibibytes is not read whole.
struct FileState {
    fs::file_type type;
    std::uintmax_t size;
    std::int64_t modified;
    std::int64_t changed;
    std::string head;
};

bool operator==(const FileState& a, const FileState& b) {
    return a.type == b.type && a.size == b.size && a.modified == b.modified &&
           a.changed == b.changed && a.head == b.head;
}

std::int64_t nanoseconds(const timespec& time) {
    return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

std::map<std::string, FileState> survey(const std::string& folder) {
    std::map<std::string, FileState> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        struct stat status {};
        if (lstat(entry.path().c_str(), &status) != 0) {
            continue;
        }
        FileState state{entry.symlink_status().type(), 0, nanoseconds(status.st_mtim),
                        nanoseconds(status.st_ctim), ""};
        if (S_ISREG(status.st_mode)) {
            state.size = static_cast<std::uintmax_t>(status.st_size);
            FILE* file = std::fopen(entry.path().c_str(), "rb");
            if (file != nullptr) {
                state.head.resize(1 << 20);
                state.head.resize(std::fread(state.head.data(), 1, state.head.size(), file));
                std::fclose(file);
            }
        }
        files[entry.path().string()] = state;
    }
    return files;
}

// Records the folder when made; on leaving, the folder must hold the same files, unchanged.
class UnchangedFolder {
  public:
    explicit UnchangedFolder(const std::string& folder)
        : folder_(folder), before_(survey(folder)) {}
    ~UnchangedFolder() {
        const std::map<std::string, FileState> after = survey(folder_);
        EXPECT_EQ(after.size(), before_.size()) << "files were made or removed in " << folder_;
        for (const auto& [path, state] : before_) {
            const auto found = after.find(path);
            EXPECT_TRUE(found != after.end() && found->second == state)
                << path << " was changed or removed";
        }
    }
    UnchangedFolder(const UnchangedFolder&) = delete;
    UnchangedFolder& operator=(const UnchangedFolder&) = delete;

  private:
    std::string folder_;
    std::map<std::string, FileState> before_;
};

void expectNothingHeld() {
    const headless::Counts held = headless::counts();
    EXPECT_EQ(held.files, 0u);
    EXPECT_EQ(held.mappings, 0u);
    EXPECT_EQ(held.views, 0u);
    EXPECT_EQ(held.heapBlocks, 0u);
    EXPECT_EQ(held.drops, 0u);
}

void expectEmptyWindow() {
    EXPECT_EQ(viewerState.imageWidth, 0u);
    EXPECT_EQ(viewerState.imageHeight, 0u);
    EXPECT_FALSE(headless::bar(SB_VERT).visible);
    expectNothingHeld();
    expectScreenIsAllGrey();
}

// Removes what a test made beside the scan files, deepest first.
struct ExtraPaths {
    std::vector<std::string> paths;
    ~ExtraPaths() {
        for (auto path = paths.rbegin(); path != paths.rend(); ++path) {
            std::error_code ignored;
            fs::remove(*path, ignored);
        }
    }
};

// ---- Places that are not files ---------------------------------------------------------------

struct PlaceCase {
    const char* name;
    // Makes the place inside the folder (or names one outside it) and gives its path.
    std::string (*make)(ScanFolder& folder, ExtraPaths& extra);
};

void PrintTo(const PlaceCase& row, std::ostream* out) {
    *out << row.name;
}

const PlaceCase PLACES[] = {
    {"Folder",
     [](ScanFolder& folder, ExtraPaths& extra) {
         const std::string path = folder.path("folder.velm");
         EXPECT_EQ(mkdir(path.c_str(), 0700), 0);
         extra.paths.push_back(path);
         return path;
     }},
    // No writer ever comes: opening it for reading the usual way would wait for ever.
    {"Fifo",
     [](ScanFolder& folder, ExtraPaths& extra) {
         const std::string path = folder.path("pipe.velm");
         EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
         extra.paths.push_back(path);
         return path;
     }},
    {"Device", [](ScanFolder&, ExtraPaths&) { return std::string("/dev/zero"); }},
};

class NotAFile : public ::testing::TestWithParam<PlaceCase> {
  protected:
    ScanFolder folder;
    ExtraPaths extra;
    std::string valid = folder.write("valid.velm", patternScan(400, 300));
    std::string place = GetParam().make(folder, extra);
};

// Refused at once, as a file that cannot be opened: no message, the first title, an empty window.
TEST_P(NotAFile, OnTheCommandLineIsRefusedAtOnce) {
    UnchangedFolder unchanged(folder.directory());
    Watchdog watchdog("opening a place that is not a file");
    const int code = runViewer({place}, {[] {
                                   EXPECT_TRUE(headless::messageBoxes().empty());
                                   EXPECT_EQ(headless::title(), FIRST_TITLE);
                                   expectEmptyWindow();
                               }});
    EXPECT_EQ(code, 0);
}

// Dropped on a shown scan: the scan is gone, the title stays, and the next drop opens normally.
TEST_P(NotAFile, DroppedIsRefusedAtOnceAndTheNextDropOpens) {
    UnchangedFolder unchanged(folder.directory());
    Watchdog watchdog("dropping a place that is not a file");
    runViewer({valid}, {[this] { headless::drop({place}); },
                        [this] {
                            EXPECT_TRUE(headless::messageBoxes().empty());
                            EXPECT_EQ(headless::title(), valid);
                            expectEmptyWindow();
                            headless::drop({valid});
                        },
                        [] {
                            EXPECT_EQ(viewerState.imageHeight, 300u);
                            expectScreenIsFreshRender();
                        }});
}

INSTANTIATE_TEST_SUITE_P(Robust, NotAFile, ::testing::ValuesIn(PLACES), CaseName{});

// ---- A file far too large --------------------------------------------------------------------

// 5 GiB, sparse, beginning with a valid scan: its low 32 bits of size alone (1 GiB) would look
// like a scan with data left over. It is refused before a byte is read.
TEST(RobustFiles, AFileOfFiveGibibytesCannotBeReadIntoMemory) {
    ScanFolder folder;
    const std::string path = folder.write("five.velm", patternScan(400, 300));
    if (truncate(path.c_str(), off_t{5} << 30) != 0) {
        GTEST_SKIP() << "this file system cannot hold a sparse 5 GiB file";
    }
    UnchangedFolder unchanged(folder.directory());
    const auto check = [&path] {
        ASSERT_EQ(headless::messageBoxes().size(), 1u);
        EXPECT_EQ(headless::messageBoxes()[0].text, "VELM file could not be read into memory");
        EXPECT_EQ(headless::title(), path);
        expectEmptyWindow();
    };
    runViewer({path}, {check});
    runViewer({}, {[&path] { headless::drop({path}); }, check});
}

// ---- A shown file changed by another program -------------------------------------------------

constexpr std::uint16_t CHANGED_WIDTH = 4000;
constexpr std::uint32_t CHANGED_LINES = 3000;

void overwrite(const std::string& path, BYTE value, off_t from) {
    const int descriptor = open(path.c_str(), O_WRONLY);
    ASSERT_GE(descriptor, 0);
    struct stat status {};
    ASSERT_EQ(fstat(descriptor, &status), 0);
    const std::vector<BYTE> bytes(static_cast<std::size_t>(status.st_size - from), value);
    EXPECT_EQ(pwrite(descriptor, bytes.data(), bytes.size(), from),
              static_cast<ssize_t>(bytes.size()));
    close(descriptor);
}

struct ChangeCase {
    const char* name;
    void (*change)(const std::string& path);
};

void PrintTo(const ChangeCase& row, std::ostream* out) {
    *out << row.name;
}

const ChangeCase CHANGES[] = {
    {"TruncatedToNothing",
     [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 0), 0); }},
    {"TruncatedInTheMiddleOfALine",
     [](const std::string& path) {
         ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(fs::file_size(path) / 2 + 1)), 0);
     }},
    // Every run word after the header becomes 0: runs that never add up to a line.
    {"RewrittenWithZeros", [](const std::string& path) { overwrite(path, 0, HEADER_SIZE); }},
    // Every run word becomes 0xFFFF: each run overshoots the line.
    {"RewrittenWithOnes", [](const std::string& path) { overwrite(path, 0xFF, HEADER_SIZE); }},
    // Saved again the usual way: emptied, then a smaller, different scan written.
    {"EmptiedAndWrittenAgain",
     [](const std::string& path) { writeBytes(path, patternScan(1000, 500)); }},
    {"ReplacedByRenaming",
     [](const std::string& path) {
         const std::string other = path + ".new";
         writeBytes(other, patternScan(1000, 500));
         ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
     }},
    {"Deleted", [](const std::string& path) { ASSERT_EQ(unlink(path.c_str()), 0); }},
};

// Where the walk over the scan stands.
struct Walk {
    std::string path;
    std::vector<std::uint32_t> before; // the screen just before the change
    int steps = 0;
};

bool atVerticalEnd() {
    const ScrollBarState bar = headless::bar(SB_VERT);
    return bar.pos >= bar.max - static_cast<int>(bar.page) + 1;
}
bool atHorizontalEnd() {
    const ScrollBarState bar = headless::bar(SB_HORZ);
    return !bar.visible || bar.pos >= bar.max - static_cast<int>(bar.page) + 1;
}

// Pages down to the last line, then right to the last column, checking the screen after every
// page; then goes on with next.
void walkToTheEnd(Walk& walk, headless::Step next) {
    EXPECT_EQ(headless::title(), walk.path);
    EXPECT_EQ(viewerState.imageHeight, CHANGED_LINES) << "the shown scan stays shown";
    expectScreenIsFreshRender();
    headless::clearMessages();
    ++walk.steps;
    if (!atVerticalEnd()) {
        headless::pressKey(VK_NEXT);
    } else if (!atHorizontalEnd()) {
        (void)PostMessageA(headless::window(), WM_HSCROLL, SB_PAGERIGHT, 0);
    } else {
        next();
        return;
    }
    headless::addStep([&walk, next] { walkToTheEnd(walk, next); });
}

class ChangedWhileShown : public ::testing::TestWithParam<ChangeCase> {};

// The mapping survives the change: scrolling over every line and column at zoom 3 and then
// zoom 1 draws whatever the file now reads as, with no crash and no hang, and the screen keeps
// its picture until then. A later drop opens a scan as usual.
TEST_P(ChangedWhileShown, ScrollingOverAllOfItKeepsAPicture) {
    ScanFolder folder;
    Walk walk;
    walk.path = folder.write("shown.velm", patternScan(CHANGED_WIDTH, CHANGED_LINES));
    const std::string next = folder.write("next.velm", patternScan(400, 300));
    ExtraPaths extra{{walk.path + ".new"}};
    Watchdog watchdog("scrolling over a changed file");

    const int code = runViewer(
        {walk.path}, {[] { headless::pressKey(VK_NEXT); },
                      [&walk] {
                          expectScreenIsFreshRender();
                          walk.before = headless::clientPixels();
                          GetParam().change(walk.path);
                      },
                      // Nothing has asked for a repaint: the same pixels are still on show.
                      [&walk] {
                          EXPECT_EQ(firstDifference(headless::clientPixels(), walk.before,
                                                    headless::clientWidth()),
                                    "");
                          // A zoom change renders the whole window from the file as it now reads.
                          headless::pressKey(VK_ADD);
                      },
                      [&walk, &next] {
                          EXPECT_EQ(viewerState.zoom, 3u);
                          walkToTheEnd(walk, [&walk, &next] {
                              headless::pressKey(VK_HOME);
                              headless::pressKey(VK_ADD);
                              headless::pressKey(VK_ADD);
                              headless::addStep([&walk, &next] {
                                  EXPECT_EQ(viewerState.zoom, 1u);
                                  walkToTheEnd(walk, [&next] {
                                      headless::drop({next});
                                      headless::addStep([&next] {
                                          EXPECT_EQ(headless::title(), next);
                                          EXPECT_EQ(viewerState.imageHeight, 300u);
                                          expectScreenIsFreshRender();
                                      });
                                  });
                              });
                          });
                      }});
    EXPECT_EQ(code, 0);
    // Three pages at zoom 3 and far more at zoom 1: the walk really went over the scan.
    EXPECT_GT(walk.steps, 20);
    EXPECT_TRUE(headless::messageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Robust, ChangedWhileShown, ::testing::ValuesIn(CHANGES), CaseName{});

// ---- Awkward paths ---------------------------------------------------------------------------

struct PathCase {
    const char* name;
    std::string (*make)(ScanFolder& folder, ExtraPaths& extra); // makes a valid scan there
    bool opensFromTheCommandLine;
    bool opensWhenDropped;
};

void PrintTo(const PathCase& row, std::ostream* out) {
    *out << row.name;
}

std::string scanNamed(ScanFolder& folder, const std::string& name) {
    return folder.write(name, patternScan(400, 300));
}

// A path of exactly 300 characters, through a folder of its own.
std::string longPath(ScanFolder& folder, ExtraPaths& extra) {
    const std::string inner = folder.path(std::string(120, 'd'));
    EXPECT_EQ(mkdir(inner.c_str(), 0700), 0);
    extra.paths.push_back(inner);
    const std::string path = inner + "/" + std::string(300 - inner.size() - 1 - 5, 'n') + ".velm";
    writeBytes(path, patternScan(400, 300));
    extra.paths.push_back(path);
    EXPECT_EQ(path.size(), 300u);
    return path;
}

const PathCase PATHS[] = {
    {"Spaces",
     [](ScanFolder& f, ExtraPaths&) { return scanNamed(f, " a roll  with spaces .velm"); }, true,
     true},
    // Quotes are taken out of a command-line argument, so there it names another (missing) file.
    {"DoubleQuotes",
     [](ScanFolder& f, ExtraPaths&) { return scanNamed(f, "the \"best\" roll.velm"); }, false,
     true},
    {"Apostrophes", [](ScanFolder& f, ExtraPaths&) { return scanNamed(f, "it's 'a' roll.velm"); },
     true, true},
    {"Utf8",
     [](ScanFolder& f, ExtraPaths&) { return scanNamed(f, "r\xC3\xB4le \xE2\x99\xAA.velm"); }, true,
     true},
    // Not text in any encoding: the bytes are passed on as they are.
    {"BytesOutsideAnyEncoding",
     [](ScanFolder& f, ExtraPaths&) { return scanNamed(f, "\xFF\xFE\x80 roll\x7F.velm"); }, true,
     true},
    // Too long for the path buffer: refused whole rather than cut.
    {"ThreeHundredCharacters", longPath, false, false},
};

class AwkwardPath : public ::testing::TestWithParam<PathCase> {
  protected:
    ScanFolder folder;
    ExtraPaths extra;
    std::string first = folder.write("first.velm", patternScan(1000, 2000));
    std::string path = GetParam().make(folder, extra);
};

// Only a path too long for the buffer is refused with a box, which says so.
void expectBoxOnlyWhenTooLong(const std::string& path) {
    const std::vector<MessageBoxRecord>& boxes = headless::messageBoxes();
    if (path.size() < PATH_CAPACITY) {
        EXPECT_TRUE(boxes.empty());
        return;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "VELM file path is too long to open (at most 259 characters)");
}

TEST_P(AwkwardPath, OnTheCommandLine) {
    UnchangedFolder unchanged(folder.directory());
    const bool opens = GetParam().opensFromTheCommandLine;
    runViewer({path}, {[this, opens] {
                  expectBoxOnlyWhenTooLong(path);
                  if (opens) {
                      EXPECT_EQ(headless::title(), path);
                      EXPECT_STREQ(viewerState.path, path.c_str());
                      EXPECT_EQ(viewerState.imageHeight, 300u);
                      expectScreenIsFreshRender();
                  } else {
                      EXPECT_EQ(headless::title(), FIRST_TITLE);
                      expectEmptyWindow();
                  }
              }});
}

TEST_P(AwkwardPath, Dropped) {
    UnchangedFolder unchanged(folder.directory());
    const bool opens = GetParam().opensWhenDropped;
    runViewer({first}, {[this] { headless::drop({path}); },
                        [this, opens] {
                            expectBoxOnlyWhenTooLong(path);
                            EXPECT_EQ(headless::title(), opens ? path : first);
                            EXPECT_EQ(viewerState.imageHeight, opens ? 300u : 2000u)
                                << "a path that is refused leaves the shown scan";
                            expectScreenIsFreshRender();
                        }});
}

INSTANTIATE_TEST_SUITE_P(Robust, AwkwardPath, ::testing::ValuesIn(PATHS), CaseName{});

} // namespace
