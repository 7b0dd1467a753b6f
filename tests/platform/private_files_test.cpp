// The host's private files and standard descriptors on their own: what the
// end of a run by a signal removes (only this run's files not yet renamed),
// and the null device put on a descriptor the program started without.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/host/files.h"
#include "platform/host/signals.h"

namespace {

namespace fs = std::filesystem;

class PrivateFiles : public ::testing::Test {
   protected:
    void SetUp() override {
        directory = fs::temp_directory_path() /
                    ("pinsmith-private-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(directory);
        fs::create_directories(directory);
        final_name = (directory / "flash.bin").string();
    }
    void TearDown() override {
        host_remove_private_files();
        fs::remove_all(directory);
    }
    std::FILE* create(char* temp_name, size_t size) {
        std::FILE* file = host_create_private_file(final_name.c_str(), temp_name, size);
        EXPECT_NE(file, nullptr);
        return file;
    }

    fs::path directory;
    std::string final_name;
};

TEST_F(PrivateFiles, OnesNotYetRenamedAreRemovedAndRenamedOnesStay) {
    char kept[512];
    char pending[512];
    std::FILE* first = create(kept, sizeof kept);
    std::FILE* second = create(pending, sizeof pending);
    ASSERT_TRUE(first != nullptr && second != nullptr);
    ASSERT_GE(std::fputs("image", first), 0);
    ASSERT_EQ(std::fflush(first), 0);
    ASSERT_TRUE(host_replace_file(kept, final_name.c_str()));

    host_remove_private_files();

    EXPECT_FALSE(fs::exists(fs::symlink_status(pending)));
    EXPECT_TRUE(fs::is_regular_file(final_name));
    EXPECT_EQ(fs::file_size(final_name), 5u);
    std::fclose(first);
    std::fclose(second);
}

// Another file put under the name meanwhile (renamed there by someone else)
// is not this run's to remove: only the very file it created goes.
TEST_F(PrivateFiles, AFileThatHasTakenTheNameSinceIsLeftAlone) {
    const std::string other = (directory / "other").string();
    std::ofstream(other) << "another run's";
    char temp_name[512];
    std::FILE* file = create(temp_name, sizeof temp_name);
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    ASSERT_EQ(std::rename(other.c_str(), temp_name), 0);

    host_remove_private_files();

    EXPECT_TRUE(fs::is_regular_file(temp_name));
}

// The way a run takes at a signal: the handler removes the file, then the
// signal ends the process as it would have.
TEST_F(PrivateFiles, ACaughtSignalRemovesThemAndStillEndsTheProcess) {
    char temp_name[512] = "";
    pid_t child = ::fork();
    if (child == 0) {
        host_remove_private_files_at_every_end();
        std::FILE* file = host_create_private_file(final_name.c_str(), temp_name, sizeof temp_name);
        if (file == nullptr) {
            _exit(3);
        }
        std::ofstream(directory / "name.txt") << temp_name;
        ::raise(SIGTERM);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    std::ifstream in(directory / "name.txt");
    std::string created;
    std::getline(in, created);
    ASSERT_FALSE(created.empty());
    EXPECT_FALSE(fs::exists(fs::symlink_status(created))) << created;
}

TEST(StandardStreams, AClosedDescriptorGetsTheNullDeviceBeforeAnythingElseOpens) {
    for (int closed : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        pid_t child = ::fork();
        if (child == 0) {
            ::close(closed);
            host_fill_standard_streams();
            int next = ::open("/dev/zero", O_RDONLY);
            struct stat standing {};
            struct stat null_device {};
            bool filled = ::fstat(closed, &standing) == 0 &&
                          ::stat("/dev/null", &null_device) == 0 &&
                          standing.st_rdev == null_device.st_rdev && next > STDERR_FILENO;
            _exit(filled ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "descriptor " << closed;
    }
}

}  // namespace
