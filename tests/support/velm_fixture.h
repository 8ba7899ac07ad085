// The velm tests' fixture: velm run in a scratch folder of the test's own, and the scan it was
// given opened here, so that its pictures can be held against renderRows on the same scan.
#pragma once

#include "display/row_renderer.h"
#include "tests/support/scan_builder.h"
#include "tests/velm/velm_runner.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

class VelmTest : public ScanFixture, protected VelmFolder {
  protected:
    void SetUp() override {
        ScanFixture::SetUp();
        makeFolder("velm-test");
    }
    void TearDown() override {
        removeFolder();
        ScanFixture::TearDown();
    }

    // What renderRows draws for screen rows from .. from + rows - 1 in a ring of exactly that
    // height, in screen order, as grey levels.
    std::vector<std::uint8_t> renderDirectly(const ScanResult& scan, std::uint32_t zoom,
                                             std::uint32_t from, std::uint32_t rows,
                                             std::uint32_t width) {
        std::vector<std::uint32_t> ring(std::size_t{rows} * width, 0xDEADBEEF);
        renderRows(0, from, rows, width, rows, scan.lineLength, scan.lineCount, zoom, ring.data());
        std::vector<std::uint8_t> grey;
        std::size_t notGrey = 0; // the picture keeps one byte of each pixel: all three must agree
        for (std::uint32_t r = from; r < from + rows; ++r) {
            const std::uint32_t* row = ring.data() + std::size_t{width} * (r % rows);
            for (std::uint32_t x = 0; x < width; ++x) {
                notGrey += (row[x] >> 8 & 0xFFFF) != (row[x] & 0xFFFF);
                grey.push_back(static_cast<std::uint8_t>(row[x] & 0xFF));
            }
        }
        EXPECT_EQ(notGrey, 0u);
        return grey;
    }

    // The names in the test's folder but the run's own output files, sorted.
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            if (name != "stdout.txt" && name != "stderr.txt") {
                names.insert(name);
            }
        }
        return names;
    }
};
