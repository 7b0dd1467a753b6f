// The DOS build started set-user-ID root by an ordinary user: root is given up
// for good before any file is opened. Needs root to set the scene; skipped
// otherwise.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/dos/port.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t user = 65534;  // nobody
constexpr gid_t group = 65534;

// Runs `body` in a child whose IDs are those of a set-user-ID (and
// set-group-ID) root program started by `user`; its result is the exit status.
int in_raised_child(int (*body)()) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(group, 0, 0) != 0 ||
            ::setresuid(user, 0, 0) != 0) {
            _exit(100);
        }
        _exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

TEST(SetUserId, DroppingLeavesOnlyTheRealUsersIdsAndRootCannotBeTakenBack) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to play a set-user-ID start";
    }
    int result = in_raised_child([] {
        char error[160];
        if (!dos_drop_privileges(error, sizeof error)) {
            return 1;
        }
        uid_t r = 0, e = 0, s = 0;
        gid_t rg = 0, eg = 0, sg = 0;
        if (::getresuid(&r, &e, &s) != 0 || r != user || e != user || s != user) {
            return 2;
        }
        if (::getresgid(&rg, &eg, &sg) != 0 || rg != group || eg != group || sg != group) {
            return 3;
        }
        if (::setuid(0) == 0 || ::seteuid(0) == 0 || ::setegid(0) == 0) {
            return 4;  // the saved IDs still held root
        }
        return 0;
    });
    EXPECT_EQ(result, 0) << "1: refused, 2: user IDs, 3: group IDs, 4: root came back";
}

TEST(SetUserId, ProgramStartedByRootItselfKeepsItsIds) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root";
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        char error[160];
        uid_t r = 1, e = 1, s = 1;
        _exit(dos_drop_privileges(error, sizeof error) && ::getresuid(&r, &e, &s) == 0 && r == 0 &&
                      e == 0 && s == 0
                  ? 0
                  : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

std::string read_output(const fs::path& dir) {
    std::ifstream in(dir / "out.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs `program` in `dir` as `user`, keyboard at end of file, the output in
// out.txt; the exit status, or -1.
int run_as_user(const fs::path& dir, const fs::path& program,
                const std::vector<std::string>& arguments) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int out = ::open((dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || in < 0 || ::chdir(dir.c_str()) != 0) {
            _exit(126);
        }
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0 ||
            ::setresuid(user, user, user) != 0) {
            _exit(125);
        }
        ::setenv("PINSMITH_BENCH", "ATmega32,state=chip.bin,wait=none", 1);
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The whole program, installed set-user-ID root and run by `user`: the files it
// writes (the bench's state, the temporary flash.bin) belong to the user.
TEST(SetUserId, FilesOfTheRunBelongToTheUserWhoStartedIt) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to install a set-user-ID root copy";
    }
    const fs::path dir =
        fs::temp_directory_path() / ("pinsmith-set-user-id-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::all);
    const fs::path program = dir / "pinsmith-dos";
    fs::copy_file(PINSMITH_DOS_BINARY, program);
    ASSERT_EQ(::chown(program.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(program.c_str(), 04755), 0);

    // A container may start set-user-ID programs without their owner's IDs;
    // then there is nothing to see here.
    const fs::path id = dir / "id";
    fs::copy_file("/usr/bin/id", id);
    ASSERT_EQ(::chmod(id.c_str(), 04755), 0);
    ASSERT_EQ(run_as_user(dir, id, {"-u"}), 0);
    if (read_output(dir).rfind("0\n", 0) != 0) {
        fs::remove_all(dir);
        GTEST_SKIP() << "set-user-ID root does not take effect here";
    }

    const std::string hex = std::string(PINSMITH_EXAMPLES) + "/blink/blink.hex";
    EXPECT_EQ(run_as_user(dir, program, {"LPT1", hex}), 0) << read_output(dir);
    for (const char* name : {"chip.bin", "flash.bin"}) {
        struct stat info {};
        ASSERT_EQ(::stat((dir / name).c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_uid, user) << name << " belongs to root";
        EXPECT_EQ(info.st_gid, group) << name;
    }
    if (!HasFailure()) {
        fs::remove_all(dir);
    }
}

}  // namespace
