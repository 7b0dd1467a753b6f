// The image tests' fixture: temporary directory, fixture files, file helpers.
#include "tests/image/image_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace image_test {

// Gives image tests a clean start: SetUp resets the platform and image layer, then creates and
// enters a unique temporary directory, which TearDown leaves and deletes. Relative names given to
// the file helpers resolve against that process-wide current directory, so they need SetUp to have
// run. The two free functions build expected images and run a body as a plain user.
Bytes erased_with(size_t length, const std::vector<std::pair<uint32_t, Bytes>>& runs) {
    Bytes image(length, 0xFF);
    for (const auto& [address, bytes] : runs) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            // at() throws if a run reaches past `length`; where runs overlap, the later one wins.
            image.at(address + i) = bytes[i];
        }
    }
    return image;
}

void ImageTest::SetUp() {
    fresh(Flavour::console);
    std::string pattern =
        (std::filesystem::temp_directory_path() / "pinsmith-image-XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so `pattern` holds the real name
    // afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(directory_);
}

void ImageTest::TearDown() {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(directory_);
}

void ImageTest::fresh(Flavour flavour) {
    test_platform::install(flavour);
    image_reset();
}

std::string ImageTest::fixture(const char* name) {
    return std::string(PINSMITH_IMAGE_FIXTURES) + "/" + name;
}

uint32_t ImageTest::convert(const char* fixture_name, const char* output_name) {
    std::string path = fixture(fixture_name);
    std::FILE* input = std::fopen(path.c_str(), "rb");
    EXPECT_NE(input, nullptr) << path;
    if (input == nullptr) {
        return 0;
    }
    return hex_to_bin(input, path.c_str(), output_name);
}

bool ImageTest::exists(const char* name) {
    std::error_code ignored;
    // symlink_status looks at the link itself, so a dangling link still counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(name, ignored));
}

Bytes ImageTest::read_file(const char* name) {
    std::ifstream file(name, std::ios::binary);
    EXPECT_TRUE(file.good()) << name;
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void ImageTest::write_file(const char* name, const Bytes& bytes) {
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file.good()) << name;
}

bool run_unprivileged(const std::filesystem::path& directory, void (*body)()) {
    if (geteuid() != 0) {
        body();
        return true;
    }
    // Root reads any file whatever its mode; a plain user does not. The saved
    // user id stays root, so the test can take root back afterwards.
    constexpr uid_t nobody = 65534;
    // mkdtemp makes the directory 0700, so it is opened up while still root; otherwise the plain
    // user could not reach the files in it.
    if (chmod(directory.c_str(), 0777) != 0 || seteuid(nobody) != 0) {
        return false;
    }
    body();
    if (seteuid(0) != 0) {
        std::abort();  // every later test would run unprivileged
    }
    return true;
}

}  // namespace image_test
