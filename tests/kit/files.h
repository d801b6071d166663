// Small file helpers the tests share.
#pragma once

#include <string>

// A new empty folder under $TMPDIR (or /tmp).
std::string makeTempFolder();
// A new empty folder under /tmp itself, whatever TMPDIR is, for what has a
// short limit to its path: a Unix socket's (107 bytes) is met by a TMPDIR
// in the build folder of a deep clone. It goes when the test ends, as the
// others do.
std::string makeShortFolder();
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
// Puts `bytes` where the program looks for its texture when run in `folder`:
// folder/Data/Particle.bmp.
void writeTextureFile(const std::string& folder, const std::string& bytes);
// A new temporary folder holding Data/Particle.bmp with these bytes.
std::string folderWithTexture(const std::string& bytes);

// Makes `folder` the working directory for as long as it lives.
struct WorkingDirectory {
    explicit WorkingDirectory(const std::string& folder);
    ~WorkingDirectory();
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;
    std::string previous;
};
