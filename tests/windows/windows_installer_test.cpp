// The Windows installer's round trip under Wine, in a prefix made for it alone: a silent install
// for the current user puts both programs, the Start menu entry and the .velm association in
// place with the drawing's icon, velm.exe's folder on the user's PATH, a .velm file opened through
// the shell brings up the viewer titled with its path, and a silent uninstall leaves no file and no
// key behind and the user's PATH as it was.
#include "tests/windows/wine_prefix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string PREFIX = std::string(WORK_DIR) + "/installer-prefix";
const std::string CLASSES = "HKCU\\Software\\Classes\\";
const std::string UNINSTALL_KEY =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Dulcivane";
const std::string ENVIRONMENT = "HKCU\\Environment";
// A folder the user had on PATH before, which must stay there, in its place.
const std::string USER_PATH = "C:\\tools;%USERPROFILE%\\bin";

XvfbSession server;
std::string unavailable; // why the layer does not run here (a skip); empty when it can
std::string broken;      // why the layer could not be started here (a failure)

struct WineEnvironment : ::testing::Environment {
    void SetUp() override {
        unavailable = windowsLayerUnavailable();
        if (!unavailable.empty()) {
            return;
        }
        if (!fileExists(INSTALLER)) {
            unavailable = std::string("the ") + WINDOWS_LAYER +
                          " Windows layer did not run: there is no installer at " + INSTALLER +
                          " (build the " WINDOWS_PRESET " preset with NSIS installed)";
            return;
        }
        // Each step's programs end before the next is looked at, so no server is kept up here.
        broken = startWinePrefix(&server, PREFIX, true, false);
    }
    void TearDown() override { stopWinePrefix(&server); }
};

const ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new WineEnvironment);

// Each step here ends with its server (the prefix's programs must be seen to end), so a step first
// waits for the last one's server to be gone: a new one must not meet it shutting down.
std::string wine(const std::string& arguments, int* exitCode = nullptr) {
    std::string output = runTool("wineserver -w >/dev/null 2>&1; " + wineCommand() + " " +
                                     arguments + " </dev/null 2>/dev/null",
                                 exitCode);
    std::erase(output, '\r');
    return output;
}

// One value of a key as reg prints it ("" for the default value); empty when there is none.
std::string registryValue(const std::string& key, const std::string& name) {
    const std::string which = name.empty() ? "/ve" : "/v '" + name + "'";
    std::istringstream lines(wine("reg query '" + key + "' " + which));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t type = line.find("    REG_");
        if (type != std::string::npos) {
            return line.substr(line.find("    ", type + 4) + 4);
        }
    }
    return {};
}

// Until every program of the prefix has ended: the uninstaller goes on in a copy of itself.
void waitForWine() {
    runTool("wineserver -w >/dev/null 2>&1");
}

bool keyExists(const std::string& key) {
    int status = -1;
    wine("reg query '" + key + "'", &status);
    return status == 0;
}

// Every path in the prefix's drive C but the temporary folders: the uninstaller runs from a copy
// of itself there, as it does on Windows, which clears them itself.
std::vector<std::string> driveContents() {
    std::istringstream lines(runTool("cd '" + PREFIX +
                                     "/drive_c' && find . -path './users/*/Temp' " +
                                     "-prune -o -path './windows/temp' -prune -o -print | sort"));
    std::vector<std::string> paths;
    for (std::string line; std::getline(lines, line);) {
        paths.push_back(line);
    }
    return paths;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Windows reads HKCR as the user's classes over the machine's; Wine's HKCR is the machine's
// alone, so for the shell to see the association here the test copies the user's keys there.
void copyClassesToMachine(const std::string& name) {
    const std::string exported = PREFIX + "/export.reg";
    wine("reg export '" + CLASSES + name + "' '" + exported + "' /y");
    runTool("iconv -f UTF-16 -t UTF-8 '" + exported +
            "' | sed 's/^\\[HKEY_CURRENT_USER\\\\/[HKEY_LOCAL_MACHINE\\\\/' | iconv -f UTF-8 -t " +
            "UTF-16 >'" + exported + ".machine'");
    wine("reg import '" + exported + ".machine'");
}

TEST(WindowsInstaller, InstallsOpensAndUninstallsWithoutATrace) {
    if (!unavailable.empty()) {
        GTEST_SKIP() << unavailable;
    }
    ASSERT_EQ(broken, "") << "the Wine prefix did not start";
    const std::vector<std::string> before = driveContents();
    ASSERT_FALSE(keyExists(CLASSES + ".velm"));
    wine("reg add '" + ENVIRONMENT + "' /v Path /t REG_EXPAND_SZ /d '" + USER_PATH + "' /f");
    ASSERT_EQ(registryValue(ENVIRONMENT, "Path"), USER_PATH);

    // Installed silently, for this user only.
    int status = -1;
    wine("'" + std::string(INSTALLER) + "' /S", &status);
    waitForWine();
    ASSERT_EQ(status, 0);
    const std::string folder = registryValue(UNINSTALL_KEY, "InstallLocation");
    ASSERT_EQ(folder.rfind("C:\\users\\", 0), 0u) << folder;
    ASSERT_TRUE(folder.ends_with("\\AppData\\Local\\Programs\\Dulcivane")) << folder;
    const std::string unixFolder = wine("winepath -u '" + folder + "'");
    EXPECT_EQ(readAll(unixFolder + "/dulcivane.exe"), readAll(WINDOWS_VIEWER));
    EXPECT_EQ(readAll(unixFolder + "/velm.exe"), readAll(WINDOWS_VELM));
    EXPECT_EQ(readAll(unixFolder + "/dulcivane.ico"), readAll(DESKTOP_ICON));
    const std::string shortcut =
        runTool("cd '" + PREFIX + "/drive_c/users' && find . -name Dulcivane.lnk");
    ASSERT_EQ(std::count(shortcut.begin(), shortcut.end(), '\n'), 0) << shortcut;
    std::string link = readAll(PREFIX + "/drive_c/users/" + shortcut);
    std::erase(link, '\0');
    EXPECT_NE(link.find("dulcivane.ico"), std::string::npos)
        << "the shortcut has the drawing's icon";

    // The registry read back.
    const std::string viewer = folder + "\\dulcivane.exe";
    EXPECT_EQ(registryValue(CLASSES + ".velm", ""), "Dulcivane.VelmScan");
    EXPECT_EQ(registryValue(CLASSES + "Dulcivane.VelmScan\\DefaultIcon", ""),
              folder + "\\dulcivane.ico");
    EXPECT_EQ(registryValue(CLASSES + "Dulcivane.VelmScan\\shell\\open\\command", ""),
              "\"" + viewer + "\" \"%1\"");
    EXPECT_EQ(registryValue(UNINSTALL_KEY, "DisplayVersion"), DULCIVANE_VERSION);
    EXPECT_EQ(registryValue(UNINSTALL_KEY, "UninstallString"), "\"" + folder + "\\uninstall.exe\"");
    EXPECT_EQ(registryValue(ENVIRONMENT, "Path"), USER_PATH + ";" + folder);
    // A new session's programs find velm by name.
    endWineServer();
    EXPECT_EQ(wine("cmd /c velm --version"), std::string("velm ") + DULCIVANE_VERSION);

    // Opened through the shell, as a double-click does.
    const std::string rolls = std::string(WORK_DIR) + "/installer run";
    const std::string roll = rolls + "/my roll.velm";
    runTool("rm -rf '" + rolls + "' && mkdir -p '" + rolls + "' && '" VELM_EXECUTABLE "' demo '" +
            roll + "' --lines 400 >/dev/null 2>&1");
    copyClassesToMachine(".velm");
    copyClassesToMachine("Dulcivane.VelmScan");
    runTool("(wineserver -w >/dev/null 2>&1; " + wineCommand() + " start /unix '" + roll +
            "' </dev/null >/dev/null 2>&1 &)");
    EXPECT_FALSE(findWindow(windowsPath(roll), 30000).empty())
        << "no window titled " << windowsPath(roll);
    endWineServer();
    wine("reg delete 'HKLM\\Software\\Classes\\.velm' /f");
    wine("reg delete 'HKLM\\Software\\Classes\\Dulcivane.VelmScan' /f");

    // Uninstalled silently: nothing of it is left in the files or the registry.
    wine("'" + folder + "\\uninstall.exe' /S", &status);
    waitForWine();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(driveContents(), before);
    EXPECT_EQ(registryValue(ENVIRONMENT, "Path"), USER_PATH);
    for (const char* hive : {"/user.reg", "/system.reg"}) {
        std::string registry = readAll(PREFIX + hive);
        std::transform(registry.begin(), registry.end(), registry.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        EXPECT_EQ(registry.find("dulcivane"), std::string::npos) << hive;
        EXPECT_EQ(registry.find(".velm"), std::string::npos) << hive;
    }
}

} // namespace
