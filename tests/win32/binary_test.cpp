// What the cross build hands over, read with the cross objdump: a 32-bit PE
// console program that imports the four WinIo functions by name from
// WINIO.dll and needs no DLL beyond Windows itself, and WinIo DLLs whose
// exports carry no stdcall decoration.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "tests/win32/wine_run.h"

namespace win32_test {
namespace {

using Names = std::set<std::string>;

// The DLLs a PE file imports ("DLL Name: X" lines of objdump -p).
Names imported_dlls(const std::string& dump) {
    Names names;
    std::istringstream lines(dump);
    std::string line;
    while (std::getline(lines, line)) {
        size_t at = line.find("DLL Name: ");
        if (at != std::string::npos) {
            names.insert(line.substr(at + 10));
        }
    }
    return names;
}

// The functions imported from `dll`: the table that follows its "DLL Name" line.
Names imports_from(const std::string& dump, const std::string& dll) {
    Names names;
    std::istringstream lines(dump);
    std::string line;
    bool inside = false;
    while (std::getline(lines, line)) {
        if (line.find("DLL Name: ") != std::string::npos) {
            inside = line.find("DLL Name: " + dll) != std::string::npos;
            continue;
        }
        if (!inside || line.find("Hint/Ord") != std::string::npos) {
            continue;
        }
        std::istringstream fields(line);
        std::string vma, hint, name;
        if (!(fields >> vma >> hint >> name)) {
            inside = false;  // the blank line that ends the table
            continue;
        }
        names.insert(name);
    }
    return names;
}

// The export names of a DLL (the "[Ordinal/Name Pointer] Table" of objdump -p).
Names exports_of(const std::string& dump) {
    Names names;
    std::istringstream lines(dump);
    std::string line;
    bool inside = false;
    while (std::getline(lines, line)) {
        if (line.find("[Ordinal/Name Pointer] Table") != std::string::npos) {
            inside = true;
            continue;
        }
        size_t close = line.find(']');
        if (!inside || close == std::string::npos) {
            if (inside && line.find_first_not_of(" \t") == std::string::npos) {
                break;
            }
            continue;
        }
        names.insert(line.substr(close + 2));
    }
    return names;
}

const Names winio_functions = {"GetPortVal", "InitializeWinIo", "SetPortVal", "ShutdownWinIo"};

// Windows' own DLLs that a self-contained MinGW program may load.
bool windows_dll(std::string name) {
    for (char& c : name) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name == "kernel32.dll" || name == "msvcrt.dll" || name == "winmm.dll" ||
           name == "user32.dll" || name == "advapi32.dll";
}

TEST(Win32Binary, ProgramIsA32BitPeConsoleProgram) {
    EXPECT_NE(objdump("-f", program).find("file format pei-i386"), std::string::npos)
        << objdump("-f", program);
    EXPECT_NE(objdump("-p", program).find("(Windows CUI)"), std::string::npos)
        << "not a console program";
}

TEST(Win32Binary, ProgramImportsTheFourWinIoFunctionsByNameAndNothingElseFromWinIo) {
    std::string dump = objdump("-p", program);
    EXPECT_EQ(imports_from(dump, "WINIO.dll"), winio_functions) << dump;
}

struct PeFile {
    const char* name;
    fs::path path;
};

void PrintTo(const PeFile& file, std::ostream* out) {
    *out << file.name;
}

class SelfContained : public ::testing::TestWithParam<PeFile> {};

TEST_P(SelfContained, NeedsNoDllBeyondWindowsAndWinIo) {
    std::string dump = objdump("-p", GetParam().path);
    Names dlls = imported_dlls(dump);
    ASSERT_FALSE(dlls.empty()) << dump;
    for (const std::string& dll : dlls) {
        EXPECT_TRUE(windows_dll(dll) || dll == "WINIO.dll") << GetParam().path << " needs " << dll;
    }
}

INSTANTIATE_TEST_SUITE_P(Win32Binary, SelfContained,
                         ::testing::Values(PeFile{"program", program}, PeFile{"winio", winio},
                                           PeFile{"plain_winio", plain_winio}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DllExports {
    const char* name;
    fs::path path;
    Names exports;
};

void PrintTo(const DllExports& dll, std::ostream* out) {
    *out << dll.name;
}

class WinIoExports : public ::testing::TestWithParam<DllExports> {};

TEST_P(WinIoExports, AreUndecoratedStdcallNames) {
    const DllExports& dll = GetParam();
    std::string dump = objdump("-p", dll.path);
    EXPECT_NE(objdump("-f", dll.path).find("file format pei-i386"), std::string::npos);
    EXPECT_EQ(exports_of(dump), dll.exports) << dump;
}

INSTANTIATE_TEST_SUITE_P(Win32Binary, WinIoExports,
                         ::testing::Values(DllExports{"winio",
                                                      winio,
                                                      {"GetPortVal", "InitializeWinIo",
                                                       "PinsmithBenchWait", "SetPortVal",
                                                       "ShutdownWinIo"}},
                                           DllExports{"plain_winio", plain_winio, winio_functions}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace win32_test
