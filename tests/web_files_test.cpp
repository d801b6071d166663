// The page's file system (src/platform/file_system_web.js) on its own, built
// with emscripten and run under Node.js: the calls of the C library the
// reader makes, and those it does not make but another reader, or another
// emscripten's C library, would (openat from a folder, a seek back to the
// start, beyond the end, stat by path, a bad descriptor). Built twice, once
// with 64-bit offsets as two halves and once as BigInts (WASM_BIGINT), as
// emscriptens hand them to fd_seek either way.

#include <gtest/gtest.h>

#include <emscripten.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const texture = "Data/Particle.bmp";
const std::string bytes = "0123456789";

// What the page gives the program, as the page does (through the module's
// FS): Data/ with a ten-byte texture in it, and an empty folder.
EM_JS(void, giveFiles, (), {
    Module.FS.mkdir("/Data");
    Module.FS.mkdir("/Empty");
    Module.FS.writeFile("/Data/Particle.bmp", new TextEncoder().encode("0123456789"));
});

class WebFiles : public testing::Test {
protected:
    static void SetUpTestSuite() { giveFiles(); }
    void TearDown() override {
        if (fd >= 0) close(fd);
    }
    int fd = -1;
};

std::string readAll(int fd, size_t most = 64) {
    std::string text(most, '\0');
    ssize_t read_ = read(fd, text.data(), most);
    text.resize(read_ < 0 ? 0 : static_cast<size_t>(read_));
    return text;
}

TEST_F(WebFiles, OpensTheTextureByEveryPathAndCallThatNamesIt) {
    struct Case {
        const char* what;
        int (*open)();
    } cases[] = {
        { "open, relative", [] { return open("Data/Particle.bmp", O_RDONLY); } },
        { "open, from /", [] { return open("/Data/Particle.bmp", O_RDONLY); } },
        { "open, ./ and //", [] { return open("./Data//Particle.bmp", O_RDONLY); } },
        { "openat AT_FDCWD", [] { return openat(AT_FDCWD, "Data/Particle.bmp", O_RDONLY); } },
        { "openat from the folder", [] {
              int folder = open("Data", O_RDONLY | O_DIRECTORY);
              int file = openat(folder, "Particle.bmp", O_RDONLY);
              close(folder);
              return file;
          } },
        { "openat from a folder, absolute", [] {
              int folder = open("Empty", O_RDONLY | O_DIRECTORY);
              int file = openat(folder, "/Data/Particle.bmp", O_RDONLY);
              close(folder);
              return file;
          } },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        fd = each.open();
        ASSERT_GE(fd, 3) << std::strerror(errno);
        EXPECT_EQ(readAll(fd), bytes);
        EXPECT_EQ(close(fd), 0);
        fd = -1;
    }
}

TEST_F(WebFiles, RefusesWhatItDoesNotHave) {
    struct Case {
        const char* what;
        int (*open)();
        int error;
    } cases[] = {
        { "a missing file", [] { return open("Data/Other.bmp", O_RDONLY); }, ENOENT },
        { "a missing folder", [] { return open("Nothing/Particle.bmp", O_RDONLY); }, ENOENT },
        { "openat, missing", [] { return openat(AT_FDCWD, "Data/Other.bmp", O_RDONLY); }, ENOENT },
        { "for writing", [] { return open(texture, O_WRONLY); }, EROFS },
        { "for reading and writing", [] { return open(texture, O_RDWR); }, EROFS },
        { "created", [] { return open("Data/New.bmp", O_WRONLY | O_CREAT, 0644); }, EROFS },
        { "a file as a folder", [] { return open(texture, O_RDONLY | O_DIRECTORY); }, ENOTDIR },
        { "openat from a bad descriptor", [] { return openat(99, "Particle.bmp", O_RDONLY); }, EBADF },
        { "openat from a file", [] {
              int file = open(texture, O_RDONLY);
              int other = openat(file, "Particle.bmp", O_RDONLY);
              int error = errno;
              close(file);
              errno = error;
              return other;
          }, ENOTDIR },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        errno = 0;
        EXPECT_EQ(each.open(), -1);
        EXPECT_EQ(errno, each.error) << std::strerror(errno);
    }
}

TEST_F(WebFiles, SeeksToTheStartTheEndAndBeyond) {
    fd = open(texture, O_RDONLY);
    ASSERT_GE(fd, 3);
    EXPECT_EQ(readAll(fd, 4), "0123");
    struct Case {
        off_t offset;
        int whence;
        off_t at;
        std::string then;
    } cases[] = {
        { 0, SEEK_SET, 0, "0123456789" },  // back to the start
        { 3, SEEK_SET, 3, "3456789" },
        { -2, SEEK_END, 8, "89" },
        { 0, SEEK_END, 10, "" },
        { 5, SEEK_END, 15, "" },           // beyond the end: nothing to read
        { 0x100000005LL, SEEK_SET, 0x100000005LL, "" },  // past 32 bits
        { 0, SEEK_SET, 0, "0123456789" },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(testing::Message() << each.offset << " from " << each.whence);
        EXPECT_EQ(lseek(fd, each.offset, each.whence), each.at) << std::strerror(errno);
        EXPECT_EQ(readAll(fd), each.then);
    }
    EXPECT_EQ(lseek(fd, 4, SEEK_SET), 4);
    EXPECT_EQ(lseek(fd, -1, SEEK_CUR), 3);
    EXPECT_EQ(lseek(fd, 2, SEEK_CUR), 5);
    EXPECT_EQ(readAll(fd, 1), "5");
    errno = 0;
    EXPECT_EQ(lseek(fd, -11, SEEK_END), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 6) << "a refused seek moves nothing";
    errno = 0;
    EXPECT_EQ(lseek(fd, 0, 7), -1);
    EXPECT_EQ(errno, EINVAL);
}

// The C library's stdio, as the reader uses it.
TEST_F(WebFiles, ReadsThroughStdio) {
    std::FILE* file = std::fopen(texture, "rb");
    ASSERT_NE(file, nullptr) << std::strerror(errno);
    char start[4] = {};
    EXPECT_EQ(std::fread(start, 1, 3, file), 3u);
    EXPECT_STREQ(start, "012");
    EXPECT_EQ(std::fseek(file, 0, SEEK_SET), 0);
    EXPECT_EQ(std::fgetc(file), '0');
    EXPECT_EQ(std::fseek(file, 0, SEEK_END), 0);
    EXPECT_EQ(std::ftell(file), 10);
    EXPECT_EQ(std::fgetc(file), EOF);
    EXPECT_EQ(std::fclose(file), 0);
    EXPECT_EQ(std::fopen("Data/Other.bmp", "rb"), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(WebFiles, SaysWhatAFileAndAFolderAre) {
    struct stat status {};
    fd = open(texture, O_RDONLY);
    ASSERT_EQ(fstat(fd, &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_size, 10);
    int folder = open("Data", O_RDONLY);
    ASSERT_GE(folder, 3);
    ASSERT_EQ(fstat(folder, &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    errno = 0;
    char byte;
    EXPECT_EQ(read(folder, &byte, 1), -1) << "a folder is not read";
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(close(folder), 0);
    struct { const char* path; bool folder; } paths[] = { { "/Data/Particle.bmp", false }, { "Data", true }, { "/", true } };
    for (const auto& each : paths) {
        SCOPED_TRACE(each.path);
        ASSERT_EQ(stat(each.path, &status), 0) << std::strerror(errno);
        EXPECT_EQ(S_ISDIR(status.st_mode), each.folder);
        ASSERT_EQ(fstatat(AT_FDCWD, each.path, &status, 0), 0) << std::strerror(errno);
        EXPECT_EQ(S_ISDIR(status.st_mode), each.folder);
    }
    errno = 0;
    EXPECT_EQ(stat("Data/Other.bmp", &status), -1);
    EXPECT_EQ(errno, ENOENT);
}

// A descriptor that was never opened, or is closed, is refused by every call.
TEST_F(WebFiles, RefusesABadDescriptor) {
    int closed = open(texture, O_RDONLY);
    ASSERT_GE(closed, 3);
    ASSERT_EQ(close(closed), 0);
    for (int bad : { closed, 42, -1 }) {
        SCOPED_TRACE(bad);
        struct stat status {};
        char byte;
        errno = 0;
        EXPECT_EQ(read(bad, &byte, 1), -1);
        EXPECT_EQ(errno, EBADF);
        errno = 0;
        EXPECT_EQ(lseek(bad, 0, SEEK_SET), -1);
        EXPECT_EQ(errno, EBADF);
        errno = 0;
        EXPECT_EQ(fstat(bad, &status), -1);
        EXPECT_EQ(errno, EBADF);
        errno = 0;
        EXPECT_EQ(close(bad), -1);
        EXPECT_EQ(errno, EBADF);
    }
    // The lowest free descriptor is given again.
    fd = open(texture, O_RDONLY);
    EXPECT_EQ(fd, closed);
}

}  // namespace
