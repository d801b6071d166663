#include "kit/files.h"

#include <ftw.h>
#include <sys/stat.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

// Every folder made here goes when the test process ends, unless
// VELMORA_KEEP_TEST_FILES is set to look at what a test left.
struct TempFolders {
    std::vector<std::string> paths;
    ~TempFolders() {
        if (std::getenv("VELMORA_KEEP_TEST_FILES")) return;
        for (const std::string& path : paths)
            nftw(path.c_str(), [](const char* file, const struct stat*, int, FTW*) { return ::remove(file); }, 16,
                 FTW_DEPTH | FTW_PHYS);
    }
};

TempFolders tempFolders;

} // namespace

std::string makeTempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/velmora-test-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    tempFolders.paths.push_back(pattern);
    return pattern;
}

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
    mkdir((folder + "/Data").c_str(), 0755);
    writeFile(folder + "/Data/Particle.bmp", bytes);
}

std::string folderWithTexture(const std::string& bytes) {
    const std::string folder = makeTempFolder();
    writeTextureFile(folder, bytes);
    return folder;
}

WorkingDirectory::WorkingDirectory(const std::string& folder) {
    char here[PATH_MAX];
    if (!getcwd(here, sizeof here) || chdir(folder.c_str()) != 0) throw std::runtime_error("cannot enter " + folder);
    previous = here;
}

WorkingDirectory::~WorkingDirectory() {
    if (chdir(previous.c_str()) != 0) std::abort();
}
