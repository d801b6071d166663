// Bitmap files through loadBitmap, as the program reads its texture: the
// public BMP suite, a few files the suite does not have, and the texture
// the program ships with. The message window is replaced by a recorder, so
// each test sees exactly which messages a file would have shown.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kit/bmp_writer.h"
#include "kit/files.h"
#include "kit/message_recorder.h"
#include "kit/picture.h"
#include "texture/bitmap.h"

namespace {

const std::string suiteFolder = VELMORA_BMPSUITE_DIR;

const std::set<std::string> decoderMessages = {"Unknown DIB file format.", "Image file conversion error.",
                                               "Out of memory."};

// An image that frees itself.
struct LoadedImage {
    RgbImage* image;
    explicit LoadedImage(RgbImage* loaded) : image(loaded) {}
    ~LoadedImage() {
        if (image) std::free(image->pixels);
        std::free(image);
    }
    LoadedImage(const LoadedImage&) = delete;
    LoadedImage& operator=(const LoadedImage&) = delete;
};

struct SuiteFile {
    std::string file, expect;
    std::vector<std::string> references;
};

// Whether the decoded image is the reference picture (top row first, ours
// bottom row first), each channel within `tolerance` levels.
bool equalsReference(const RgbImage& image, const std::string& referencePath, int tolerance) {
    const Image reference = readPpm(referencePath);
    if (image.width != reference.width || image.height != reference.height) return false;
    const size_t row = static_cast<size_t>(image.width) * 3;
    for (int y = 0; y < image.height; ++y) {
        const unsigned char* ours = image.pixels + static_cast<size_t>(image.height - 1 - y) * row;
        const unsigned char* theirs = reference.at(0, y);
        for (size_t i = 0; i < row; ++i)
            if (std::abs(ours[i] - theirs[i]) > tolerance) return false;
    }
    return true;
}

// The suite draws the references of its questionable bit-field files from
// the source picture, not from the values the file stores: narrowed from
// the file with rounding, as the reader must, some channels come out one
// level off. Everywhere else the match is exact.
int toleranceFor(const SuiteFile& entry) {
    const std::string bytes = readFile(suiteFolder + "/" + entry.file);
    const bool infoHeader = bytes.size() >= 34 && bytes[14] == 40 && bytes[15] == 0;
    const bool bitFields = infoHeader && bytes[30] == 3 && bytes[31] == 0 && bytes[32] == 0 && bytes[33] == 0;
    return entry.expect == "either" && bitFields ? 1 : 0;
}


std::vector<SuiteFile> suiteManifest() {
    std::vector<SuiteFile> files;
    std::ifstream manifest(suiteFolder + "/MANIFEST.tsv");
    std::string line;
    std::getline(manifest, line); // column names
    while (std::getline(manifest, line)) {
        std::istringstream columns(line);
        SuiteFile entry;
        std::string headerSize, references;
        std::getline(columns, entry.file, '\t');
        std::getline(columns, headerSize, '\t');
        std::getline(columns, entry.expect, '\t');
        std::getline(columns, references, '\t');
        std::istringstream names(references);
        std::string name;
        while (std::getline(names, name, ','))
            if (!name.empty()) entry.references.push_back(suiteFolder + "/" + name);
        if (!entry.file.empty()) files.push_back(entry);
    }
    return files;
}

void PrintTo(const SuiteFile& entry, std::ostream* out) { *out << entry.file; }

class BmpSuite : public ::testing::TestWithParam<SuiteFile> {
protected:
    void SetUp() override { shownMessages().clear(); }
};

TEST(BmpSuiteManifest, IsThere) {
    EXPECT_GT(suiteManifest().size(), 80u) << "no BMP suite at " << suiteFolder;
}

TEST_P(BmpSuite, FileIsDecodedOrRefusedWithOneMessage) {
    const SuiteFile& entry = GetParam();
    const LoadedImage loaded(loadBitmap((suiteFolder + "/" + entry.file).c_str()));
    const std::vector<ShownMessage>& messages = shownMessages();

    if (loaded.image) {
        EXPECT_TRUE(messages.empty()) << "decoded, yet showed " << messages.front().text;
        EXPECT_NE(entry.expect.rfind("refuse", 0), 0u) << "must be refused";
        ASSERT_GT(loaded.image->width, 0);
        ASSERT_GT(loaded.image->height, 0);
        ASSERT_NE(loaded.image->pixels, nullptr);
        if (entry.expect == "decode" || entry.expect == "either") {
            bool matches = false;
            for (const std::string& reference : entry.references)
                matches = matches || equalsReference(*loaded.image, reference, toleranceFor(entry));
            EXPECT_TRUE(matches) << "decoded, but not to any reference picture";
        }
        return;
    }

    EXPECT_NE(entry.expect, "decode") << "must decode";
    ASSERT_EQ(messages.size(), 1u) << "a refusal shows exactly one message";
    EXPECT_EQ(messages[0].title, "Error");
    if (entry.expect.rfind("refuse:", 0) == 0)
        EXPECT_EQ(messages[0].text, entry.expect.substr(7));
    else
        EXPECT_TRUE(decoderMessages.count(messages[0].text)) << messages[0].text;
}

std::string caseName(const ::testing::TestParamInfo<SuiteFile>& info) {
    std::string name;
    for (char c : info.param.file) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Files, BmpSuite, ::testing::ValuesIn(suiteManifest()), caseName);

// Files the suite does not have, each placed where the program looks for
// its texture.
struct FileCase {
    const char* name;
    void (*make)();                 // writes Data/Particle.bmp, or not
    std::vector<std::string> texts; // the messages shown, in order
};

void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

std::string smallBmp() {
    std::vector<unsigned char> rgb(8 * 8 * 3, 200);
    return writeBmp24(8, 8, rgb);
}


const std::string cannotOpen = "Failed to open DIB file Data/Particle.bmp.\n";

// The reader takes files up to 512 MiB whole and refuses larger ones
// before reading them. Sparse files keep these cheap on disk.
const off_t readerCap = 512LL << 20;

void writeSparseTexture(const std::string& start, off_t size) {
    writeFile("Data/Particle.bmp", start);
    ASSERT_EQ(truncate("Data/Particle.bmp", size), 0);
}

// A black 4096 × 4096 24-bit picture, 48 MiB: large, but a picture the
// reader must take, well under its cap.
void writeLargePicture() {
    const int side = 4096;
    std::string bmp = writeBmp24(side, 1, std::vector<unsigned char>(side * 3, 0)).substr(0, 54);
    const std::uint32_t pixelBytes = side * side * 3;
    std::string fields;
    put32(fields, 54 + pixelBytes);
    bmp.replace(2, 4, fields);
    fields.clear();
    put32(fields, side);
    bmp.replace(22, 4, fields); // the height
    fields.clear();
    put32(fields, pixelBytes);
    bmp.replace(34, 4, fields);
    writeSparseTexture(bmp, 54 + static_cast<off_t>(pixelBytes));
}

class BitmapFile : public ::testing::TestWithParam<FileCase> {
protected:
    void SetUp() override {
        shownMessages().clear();
        mkdir("Data", 0755);
    }
    WorkingDirectory folder{makeTempFolder()};
};

TEST_P(BitmapFile, ShowsExactlyTheMessagesOfItsFailure) {
    const FileCase& c = GetParam();
    c.make();

    const LoadedImage loaded(loadBitmap("Data/Particle.bmp"));

    std::vector<ShownMessage> expected;
    for (const std::string& text : c.texts) expected.push_back({"Error", text});
    EXPECT_EQ(shownMessages(), expected);
    EXPECT_EQ(loaded.image != nullptr, c.texts.empty() && std::string(c.name) != "missing");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, BitmapFile, ::testing::Values(
    FileCase{"missing", [] {}, {}},
    FileCase{"empty", [] { writeFile("Data/Particle.bmp", ""); }, {cannotOpen}},
    FileCase{"directory", [] { mkdir("Data/Particle.bmp", 0755); }, {cannotOpen}},
    FileCase{"cutShortInItsPixels", [] { writeFile("Data/Particle.bmp", smallBmp().substr(0, 54 + 7 * 24 + 5)); },
             {"Image file conversion error."}},
    FileCase{"headerOf124Bytes", [] { writeFile("Data/Particle.bmp", withHeaderOf124Bytes(smallBmp())); },
             {"Unknown DIB file format."}},
    FileCase{"notABitmap", [] { writeFile("Data/Particle.bmp", "P6\n8 8\n255\n"); }, {"Unknown DIB file format."}},
    FileCase{"good", [] { writeFile("Data/Particle.bmp", smallBmp()); }, {}},
    // Refused by its size alone, a good header or not.
    FileCase{"overTheSizeCap", [] { writeSparseTexture(smallBmp(), readerCap + 1); }, {"Out of memory."}},
    FileCase{"largePictureUnderTheSizeCap", writeLargePicture, {}}),
    [](const ::testing::TestParamInfo<FileCase>& param) { return std::string(param.param.name); });

// True in a user namespace: its uid_map maps fewer than all of the users.
static bool inUserNamespace() {
    std::FILE* map = std::fopen("/proc/self/uid_map", "r");
    if (!map) return false;
    unsigned long inside = 0, outside = 0, count = 0;
    const bool read = std::fscanf(map, "%lu %lu %lu", &inside, &outside, &count) == 3;
    std::fclose(map);
    return read && count != 4294967295UL;
}

// A file you may not read is silent, like a missing one. Root reads every
// file, so as root the case runs as the user nobody, in a child process.
// Nobody may not pass through the folders above the test's own (a clone
// in a folder only its owner enters), so the child enters the test's
// folder through a descriptor opened before it gives up root.
TEST(BitmapPermission, AFileYouMayNotReadIsSilent) {
    const std::string folder = makeTempFolder();
    writeTextureFile(folder, smallBmp());
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(chmod((folder + "/Data").c_str(), 0755), 0);
    ASSERT_EQ(chmod((folder + "/Data/Particle.bmp").c_str(), 0200), 0); // its owner may write it, nobody read it

    enum Outcome { silent, showedMessages, loaded, notRefused, cannotDropRoot, setUpFailed };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int folderHere = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (folderHere < 0) _exit(setUpFailed);
        if (geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            if (!nobody || setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
                _exit(cannotDropRoot);
        }
        if (fchdir(folderHere) != 0) _exit(setUpFailed);
        errno = 0;
        if (FILE* file = std::fopen("Data/Particle.bmp", "rb")) {
            std::fclose(file);
            _exit(notRefused);
        }
        if (errno != EACCES) _exit(setUpFailed);
        shownMessages().clear();
        RgbImage* image = loadBitmap("Data/Particle.bmp");
        _exit(image ? loaded : shownMessages().empty() ? silent : showedMessages);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    const int outcome = WEXITSTATUS(status);
    // Root in a user namespace of a plain user's (a packager's build run
    // offline with unshare --map-root-user) has no other user to become,
    // and reads every file of its own: the case cannot be made there.
    if (outcome == cannotDropRoot && inUserNamespace())
        GTEST_SKIP() << "root here is a user namespace's, which cannot become the user nobody";
    ASSERT_NE(outcome, cannotDropRoot) << "could not become the user nobody";
    ASSERT_NE(outcome, notRefused) << "the file could be read after all";
    ASSERT_NE(outcome, setUpFailed);
    EXPECT_NE(outcome, loaded);
    EXPECT_EQ(outcome, silent) << "it showed a message";
}

TEST(BitmapPath, IsCutShortInTheMessage) {
    const WorkingDirectory folder(makeTempFolder());
    std::string path;
    for (const char* part : {"first-", "second-"}) {
        path += std::string(part) + std::string(120, 'x');
        mkdir(path.c_str(), 0755);
        path += "/";
    }
    path += "Particle.bmp";
    writeFile(path, "");
    shownMessages().clear();

    EXPECT_EQ(loadBitmap(path.c_str()), nullptr);

    ASSERT_EQ(shownMessages().size(), 1u);
    EXPECT_EQ(shownMessages()[0].text, "Failed to open DIB file " + path.substr(0, 200) + ".\n");
}

TEST(BitmapPath, NullIsNoFileAndNoMessage) {
    shownMessages().clear();
    EXPECT_EQ(loadBitmap(nullptr), nullptr);
    EXPECT_TRUE(shownMessages().empty());
}

// The texture the program ships: a round glow on black, brightest in the
// middle, with nothing at its rim, so no square edge ever shows.
TEST(ShippedTexture, IsARoundGlowOnBlack) {
    shownMessages().clear();
    const LoadedImage loaded(loadBitmap(VELMORA_SOURCE_DIR "/Data/Particle.bmp"));
    ASSERT_NE(loaded.image, nullptr);
    EXPECT_TRUE(shownMessages().empty());
    const RgbImage& image = *loaded.image;
    ASSERT_EQ(image.width, 64);
    ASSERT_EQ(image.height, 64);
    auto level = [&](int x, int y) { return image.pixels[(static_cast<size_t>(y) * 64 + static_cast<size_t>(x)) * 3]; };
    for (int i = 0; i < 64 * 64; ++i) {
        const unsigned char* pixel = image.pixels + static_cast<size_t>(i) * 3;
        ASSERT_TRUE(pixel[0] == pixel[1] && pixel[1] == pixel[2]) << "grey, so the particle's colour shows true";
    }
    EXPECT_GE(level(31, 31), 250);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(level(i, 0), 0);
        EXPECT_EQ(level(i, 63), 0);
        EXPECT_EQ(level(0, i), 0);
        EXPECT_EQ(level(63, i), 0);
    }
    // Round: the same brightness at the same distance along both axes, and
    // falling all the way out.
    for (int d = 0; d < 32; ++d) {
        EXPECT_EQ(level(32 + d, 32), level(32, 32 + d));
        if (d > 0) {
            EXPECT_LE(level(32 + d, 32), level(32 + d - 1, 32));
        }
    }
    EXPECT_GT(level(48, 32), level(60, 32));
}

} // namespace
