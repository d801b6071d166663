#include "kit/files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

// Plain C++17 files and folders, so the kit builds for Windows and the
// browser (under Node.js) as it does for Linux.

namespace fs = std::filesystem;

namespace {

// Every folder made here goes when the test process ends, unless
// VELMORA_KEEP_TEST_FILES is set to look at what a test left.
struct TempFolders {
    std::vector<fs::path> paths;
    ~TempFolders() {
        if (std::getenv("VELMORA_KEEP_TEST_FILES")) return;
        std::error_code ignored;
        for (const fs::path& path : paths) fs::remove_all(path, ignored);
    }
};

TempFolders tempFolders;

} // namespace

namespace {

fs::path newFolderIn(const fs::path& parent) {
    std::random_device entropy;
    std::mt19937 names(entropy());
    std::error_code error;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path folder = parent / ("velmora-test-" + std::to_string(names() % 1000000000u));
        if (fs::create_directory(folder, error)) { // false when it is there already
            fs::permissions(folder, fs::perms::owner_all, error); // the test's own, as mkdtemp makes them
            tempFolders.paths.push_back(folder);
            return folder;
        }
    }
    throw std::runtime_error("cannot make a temporary folder in " + parent.string());
}

} // namespace

std::string makeTempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::error_code error;
    return newFolderIn(base && *base ? fs::path(base) : fs::temp_directory_path(error)).string();
}

std::string makeShortFolder() { return newFolderIn("/tmp").string(); }

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
}

void writeTextureFile(const std::string& folder, const std::string& bytes) {
    std::error_code ignored; // there already, or the write below says why not
    fs::create_directory(fs::path(folder) / "Data", ignored);
    writeFile(folder + "/Data/Particle.bmp", bytes);
}

std::string folderWithTexture(const std::string& bytes) {
    const std::string folder = makeTempFolder();
    writeTextureFile(folder, bytes);
    return folder;
}

WorkingDirectory::WorkingDirectory(const std::string& folder) {
    std::error_code error;
    previous = fs::current_path(error).string();
    if (error) throw std::runtime_error("cannot tell the working directory");
    fs::current_path(folder, error);
    if (error) throw std::runtime_error("cannot enter " + folder);
}

WorkingDirectory::~WorkingDirectory() {
    std::error_code error;
    fs::current_path(previous, error);
    if (error) std::abort();
}
