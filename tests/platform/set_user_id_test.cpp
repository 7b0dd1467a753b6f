// The DOS build started set-user-ID root by an ordinary user: root is given up
// for good before any file is opened. Needs root to set the scene; skipped
// otherwise.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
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

// A refused ioperm names the kernel's reason, and sends the operator to root
// only when the program does not already run as root.
struct RefusalCase {
    const char* name;
    int error;
    bool as_root;
    const char* advice;
};

const RefusalCase refusal_cases[] = {
    {"user", EPERM, false, "run it as root, or install it set-user-ID root"},
    {"root_without_capability", EPERM, true, "CAP_SYS_RAWIO"},
    {"root_without_ioperm", ENOSYS, true, "offers no ioperm"},
    {"root_other", EINVAL, true, "refused ioperm even to root"},
};

class PortRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(PortRefusal, NamesTheKernelsReasonAndWhatToDo) {
    const RefusalCase& c = GetParam();
    char text[320];
    dos_port_refusal(text, sizeof text, c.error, c.as_root);
    const std::string message = text;
    EXPECT_EQ(message.rfind("\npinsmith-dos: no access to the parallel port registers (", 0), 0u);
    EXPECT_NE(message.find(std::string("(") + std::strerror(c.error) + "): "), std::string::npos)
        << message;
    EXPECT_NE(message.find(c.advice), std::string::npos) << message;
    EXPECT_EQ(message.find("run it as root") == std::string::npos, c.as_root) << message;
    EXPECT_EQ(message.back(), '\n');
    EXPECT_LT(message.size(), 320u - 1) << "cut short";
}

INSTANTIATE_TEST_SUITE_P(SetUserId, PortRefusal, ::testing::ValuesIn(refusal_cases),
                         [](const auto& info) { return std::string(info.param.name); });

std::string read_output(const fs::path& dir) {
    std::ifstream in(dir / "out.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Copies `from` to the new file `to` and gives it `owner` and `mode` on the
// open descriptor, so no other name can be slipped in between the steps.
bool copy_with(const fs::path& from, const fs::path& to, uid_t owner, gid_t owner_group,
               mode_t mode) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return false;
    }
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool copied = out >= 0;
    char buffer[65536];
    for (ssize_t got; copied && (got = ::read(in, buffer, sizeof buffer)) != 0;) {
        copied = got > 0 && ::write(out, buffer, static_cast<size_t>(got)) == got;
    }
    copied = copied && ::fchown(out, owner, owner_group) == 0 && ::fchmod(out, mode) == 0;
    ::close(in);
    if (out >= 0) {
        copied = ::close(out) == 0 && copied;
        if (!copied) {
            ::unlink(to.c_str());  // ours: the name was new
        }
    }
    return copied;
}

// Whether no one but root can change `path` or any folder above it (a sticky
// folder such as /tmp lets others add names, but not touch ours), and whether
// every user may pass through them to reach what lies below.
bool only_root_controls(const fs::path& path, std::string* why) {
    for (fs::path at = path;; at = at.parent_path()) {
        struct stat info {};
        if (::lstat(at.c_str(), &info) != 0) {
            *why = at.string() + ": cannot be examined";
            return false;
        }
        const bool others_write = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        if (info.st_uid != 0 || (others_write && (info.st_mode & S_ISVTX) == 0)) {
            *why = at.string() + " can be changed by users other than root";
            return false;
        }
        if ((info.st_mode & S_IXOTH) == 0) {
            *why = at.string() + " cannot be passed through by other users";
            return false;
        }
        if (at == at.parent_path()) {
            return true;
        }
    }
}

// The scene of a set-user-ID run, in a private folder of the temporary folder:
//   <private>/        root, 0711: only root can write; others pass through
//   <private>/bin/    root, 0755: the set-user-ID root copies
//   <private>/work/   the user's, 0700: the run's current folder and its input
// Everything goes again when the scene goes, however the test ended; the
// set-user-ID copies go first.
class SetUserIdScene {
   public:
    SetUserIdScene() {
        std::string pattern = (fs::temp_directory_path() / "pinsmith-set-user-id-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            problem_ = "mkdtemp: " + pattern;
            return;
        }
        root_ = pattern;
        // The folders as they really are: a TMPDIR given through a symbolic
        // link is judged by where it leads.
        std::error_code unresolved;
        const fs::path real = fs::canonical(root_, unresolved);
        if (unresolved) {
            problem_ = root_.string() + ": " + unresolved.message();
            return;
        }
        if (!only_root_controls(real.parent_path(), &problem_)) {
            return;
        }
        if (::chmod(root_.c_str(), 0711) != 0 || ::mkdir(bin().c_str(), 0755) != 0 ||
            ::mkdir(work().c_str(), 0700) != 0 || ::chown(work().c_str(), user, group) != 0) {
            problem_ = "cannot make the folders in " + root_.string();
        }
    }
    ~SetUserIdScene() {
        if (root_.empty()) {
            return;
        }
        for (const fs::path& raised : raised_) {
            ::unlink(raised.c_str());
        }
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    SetUserIdScene(const SetUserIdScene&) = delete;
    SetUserIdScene& operator=(const SetUserIdScene&) = delete;

    // Empty when the scene is ready, else why not.
    const std::string& problem() const { return problem_; }
    const fs::path& root() const { return root_; }
    fs::path bin() const { return root_ / "bin"; }
    fs::path work() const { return root_ / "work"; }

    // A set-user-ID root copy of `program` in bin/, or an empty path.
    fs::path raised_copy(const fs::path& program) {
        fs::path copy = bin() / program.filename();
        if (!copy_with(program, copy, 0, 0, 04755)) {
            return {};
        }
        raised_.push_back(copy);
        return copy;
    }
    // A copy of `file` in work/ that belongs to the user.
    fs::path users_copy(const fs::path& file) {
        fs::path copy = work() / file.filename();
        return copy_with(file, copy, user, group, 0644) ? copy : fs::path{};
    }

   private:
    fs::path root_;
    std::string problem_;
    std::vector<fs::path> raised_;
};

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

class SetUserIdRun : public ::testing::Test {
   protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "needs root to install a set-user-ID root copy";
        }
        scene_ = std::make_unique<SetUserIdScene>();
        if (!scene_->problem().empty()) {
            GTEST_SKIP() << "no safe place for set-user-ID root copies: " << scene_->problem();
        }
    }
    void TearDown() override { scene_.reset(); }
    std::unique_ptr<SetUserIdScene> scene_;
};

// The whole program, installed set-user-ID root and run by `user`: the files it
// writes (the bench's state, the temporary flash.bin) belong to the user.
TEST_F(SetUserIdRun, FilesOfTheRunBelongToTheUserWhoStartedIt) {
    const fs::path program = scene_->raised_copy(PINSMITH_DOS_BINARY);
    ASSERT_FALSE(program.empty());

    // A container may start set-user-ID programs without their owner's IDs;
    // then there is nothing to see here.
    const fs::path id = scene_->raised_copy("/usr/bin/id");
    ASSERT_FALSE(id.empty());
    const fs::path work = scene_->work();
    ASSERT_EQ(run_as_user(work, id, {"-u"}), 0);
    if (read_output(work).rfind("0\n", 0) != 0) {
        GTEST_SKIP() << "set-user-ID root does not take effect here";
    }

    // The user's input lies in the user's folder: the source tree may be
    // closed to other users.
    const fs::path hex = scene_->users_copy(std::string(PINSMITH_EXAMPLES) + "/blink/blink.hex");
    ASSERT_FALSE(hex.empty());
    EXPECT_EQ(run_as_user(work, program, {"LPT1", hex.filename().string()}), 0)
        << read_output(work);
    for (const char* name : {"chip.bin", "flash.bin"}) {
        struct stat info {};
        ASSERT_EQ(::stat((work / name).c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_uid, user) << name << " belongs to root";
        EXPECT_EQ(info.st_gid, group) << name;
    }
}

// The scene itself: the set-user-ID copies sit where only root can write, and
// nothing of it is left once it goes, also after a failed test.
TEST_F(SetUserIdRun, CopiesSitWhereOnlyRootWritesAndAllGoesWithTheScene) {
    const fs::path program = scene_->raised_copy(PINSMITH_DOS_BINARY);
    ASSERT_FALSE(program.empty());
    struct stat info {};
    ASSERT_EQ(::stat(program.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_mode & 07777, 04755u);
    std::string why;
    EXPECT_TRUE(only_root_controls(fs::canonical(scene_->bin()), &why)) << why;
    EXPECT_EQ(::stat(scene_->work().c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, user);
    // A second copy under a name already taken is refused, not written through.
    EXPECT_TRUE(scene_->raised_copy(PINSMITH_DOS_BINARY).empty());

    const fs::path root = scene_->root();
    scene_.reset();
    EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
}

}  // namespace
