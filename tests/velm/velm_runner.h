// Running the built velm from a test as a user would, in a scratch folder of the test's own, and
// reading back what it wrote.
#pragma once

#include "tests/support/files.h"
#include "tests/support/png_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

struct RunResult {
    int exitCode;
    std::string out;
    std::string err;
};

// A scratch folder of the test's own, and velm run in it as a user would.
struct VelmFolder {
    // Makes the folder under the tests' temporary folder, its name starting with name.
    void makeFolder(const std::string& name) {
        dir = makeScratchFolder((fs::path(::testing::TempDir()) / name).string());
        ASSERT_FALSE(dir.empty());
    }
    void removeFolder() const { removeScratchFolder(dir); }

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
