// Running the built velm from a test as a user would, in a scratch folder of the test's own, and
// reading back what it wrote.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

struct RunResult {
    int exitCode;
    std::string out;
    std::string err;
};

inline std::string readText(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

inline Bytes readBytes(const fs::path& path) {
    const std::string text = readText(path);
    return Bytes(text.begin(), text.end());
}

inline void writeBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream stream(path, std::ios::binary);
    stream.write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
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

struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> grey;
};

// Any PNG as 8-bit grey (a colour one is converted); an unreadable file gives an empty picture.
inline Picture readPng(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Picture picture;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return picture;
    }
    image.format = PNG_FORMAT_GRAY;
    picture.grey.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, picture.grey.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return Picture{};
    }
    picture.width = image.width;
    picture.height = image.height;
    return picture;
}

// A scratch folder of the test's own, and velm run in it as a user would.
struct VelmFolder {
    // Makes the folder under the tests' temporary folder, its name starting with name.
    void makeFolder(const std::string& name) {
        std::string pattern = (fs::path(::testing::TempDir()) / (name + "-XXXXXX")).string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void removeFolder() const {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    std::string file(const std::string& name) const { return (dir / name).string(); }

    // Runs velm through the shell with the arguments, each quoted; shellPrefix goes before it (to
    // set limits, for one).
    RunResult velm(const std::vector<std::string>& arguments,
                   const std::string& shellPrefix = "") const {
        std::string command = shellPrefix + "'" VELM_EXECUTABLE "'";
        for (const std::string& argument : arguments) {
            command += " '" + argument + "'";
        }
        const fs::path out = dir / "stdout.txt";
        const fs::path err = dir / "stderr.txt";
        command += " >'" + out.string() + "' 2>'" + err.string() + "'";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readText(out), readText(err)};
    }

    // A demo roll made by velm, replacing one of the same name; fails the test if velm refuses.
    std::string demo(const std::string& name, const std::vector<std::string>& options) const {
        std::vector<std::string> arguments = {"demo", file(name), "--force"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const RunResult result = velm(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return file(name);
    }

    fs::path dir;
};

class VelmRunner : public ::testing::Test, protected VelmFolder {
  protected:
    void SetUp() override { makeFolder("velm-tiles"); }
    void TearDown() override { removeFolder(); }
};
