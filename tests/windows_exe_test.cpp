// velmora.exe as the Windows zip ships it, read back with MinGW's binutils:
// stripped, with the flame's icon (the desktop icons' pictures) under the
// name freeglut gives its windows, the project's version in its version
// information, and its application manifest (visual styles, DPI awareness,
// Windows 10 and 11). The resources are read from the .res file windres
// writes from the program.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kit/files.h"
#include "kit/processes.h"

#ifndef VELMORA_WINDOWS_EXE
#error "VELMORA_WINDOWS_EXE must name the Windows program under test"
#endif

namespace {

const std::string exe = VELMORA_WINDOWS_EXE;
const int iconSizes[] = {VELMORA_ICON_SIZES};

std::uint32_t field16(const std::string& bytes, size_t at) {
    return static_cast<unsigned char>(bytes.at(at)) | static_cast<unsigned char>(bytes.at(at + 1)) << 8;
}
std::uint32_t field32(const std::string& bytes, size_t at) { return field16(bytes, at) | field16(bytes, at + 2) << 16; }

// A resource's type or name: a number, or a string (ASCII here).
std::string readId(const std::string& bytes, size_t& at) {
    if (field16(bytes, at) == 0xffff) {
        at += 4;
        return std::to_string(field16(bytes, at - 2));
    }
    std::string name;
    for (; field16(bytes, at) != 0; at += 2) name += static_cast<char>(field16(bytes, at));
    at += 2;
    return name;
}

// The program's resources by type and name, from windres' .res file: each
// entry is its data's size, its header's size, type, name and the rest of
// the header, then the data, each part padded to four bytes.
using Resources = std::map<std::pair<std::string, std::string>, std::string>;
Resources readResources() {
    const std::string res = makeTempFolder() + "/velmora.res";
    run("x86_64-w64-mingw32-windres -i '" + exe + "' -O res -o '" + res + "' 2>&1");
    const std::string bytes = readFile(res);
    Resources resources;
    for (size_t at = 0; at + 8 <= bytes.size();) {
        const std::uint32_t dataSize = field32(bytes, at), headerSize = field32(bytes, at + 4);
        size_t id = at + 8;
        const std::string type = readId(bytes, id);
        const std::string name = readId(bytes, id);
        if (dataSize > 0) resources[{type, name}] = bytes.substr(at + headerSize, dataSize);
        at = (at + headerSize + dataSize + 3) & ~size_t{3};
    }
    return resources;
}

const std::string iconImage = "3", iconGroup = "14", version = "16", manifest = "24";

TEST(WindowsExe, IsStripped) {
    const std::string sections = run("x86_64-w64-mingw32-objdump -h '" + exe + "'");
    ASSERT_NE(sections.find(".text"), std::string::npos) << sections;
    EXPECT_EQ(sections.find(".debug"), std::string::npos) << sections;
    EXPECT_NE(run("x86_64-w64-mingw32-objdump -t '" + exe + "'").find("no symbols"), std::string::npos);
}

// One image per desktop icon, each that PNG file byte for byte, listed in
// the group GLUT_ICON with its size (a side of 256 is written 0).
TEST(WindowsExe, HasTheFlameIcon) {
    const Resources resources = readResources();
    const auto group = resources.find({iconGroup, "GLUT_ICON"});
    ASSERT_NE(group, resources.end()) << "no group icon GLUT_ICON";
    const std::string& directory = group->second;
    const size_t count = std::size(iconSizes);
    ASSERT_EQ(directory.size(), 6 + 14 * count);
    EXPECT_EQ(field16(directory, 0), 0u);
    EXPECT_EQ(field16(directory, 2), 1u) << "not an icon";
    ASSERT_EQ(field16(directory, 4), count);
    for (const int size : iconSizes) {
        SCOPED_TRACE("the " + std::to_string(size) + " x " + std::to_string(size) + " image");
        const std::uint32_t sides = static_cast<std::uint32_t>(size % 256 * 257); // width and height bytes
        size_t entry = 6;
        while (entry < directory.size() && field16(directory, entry) != sides) entry += 14;
        ASSERT_LT(entry, directory.size()) << "not in the group";
        const std::string png = readFile(VELMORA_ICONS_DIR "/velmora-" + std::to_string(size) + ".png");
        ASSERT_FALSE(png.empty());
        EXPECT_EQ(field16(directory, entry + 2), 0u) << "colours";
        EXPECT_EQ(field16(directory, entry + 4), 1u) << "planes";
        EXPECT_EQ(field16(directory, entry + 6), 32u) << "bits per pixel";
        EXPECT_EQ(field32(directory, entry + 8), png.size());
        const auto image = resources.find({iconImage, std::to_string(field16(directory, entry + 12))});
        ASSERT_NE(image, resources.end());
        EXPECT_TRUE(image->second == png) << "the image is not packaging/icons/velmora-" << size << ".png";
    }
}

// The fixed part's file and product versions, and the strings Explorer
// shows, are the project's version.
TEST(WindowsExe, CarriesTheProjectsVersion) {
    std::vector<std::uint32_t> parts;
    std::istringstream words(VELMORA_VERSION);
    for (std::string part; std::getline(words, part, '.');) parts.push_back(static_cast<std::uint32_t>(std::stoul(part)));
    parts.resize(4, 0);
    const Resources resources = readResources();
    const auto info = resources.find({version, "1"});
    ASSERT_NE(info, resources.end()) << "no version information";
    // After its length fields and the key "VS_VERSION_INFO", padded.
    const std::string& block = info->second;
    ASSERT_GE(block.size(), 40u + 52u);
    ASSERT_EQ(field32(block, 40), 0xfeef04bdu) << "no fixed file information";
    for (size_t at : {48, 56}) { // file, product
        EXPECT_EQ(field32(block, at), parts[0] << 16 | parts[1]);
        EXPECT_EQ(field32(block, at + 4), parts[2] << 16 | parts[3]);
    }
    const std::string text = run("x86_64-w64-mingw32-windres -i '" + exe + "' -O rc 2>&1");
    for (const char* key : {"FileVersion", "ProductVersion"})
        EXPECT_NE(text.find("VALUE \"" + std::string(key) + "\", \"" VELMORA_VERSION "\""), std::string::npos)
            << key << " is not " VELMORA_VERSION;
    EXPECT_NE(text.find("VALUE \"ProductName\", \"Velmora\""), std::string::npos);
}

// The attributes of each element named `name` in `xml` (comments left out).
using Attributes = std::map<std::string, std::string>;
std::vector<Attributes> elements(const std::string& xml, const std::string& name) {
    const std::string text = std::regex_replace(xml, std::regex("<!--[^]*?-->"), "");
    std::vector<Attributes> found;
    const std::regex element("<" + name + "\\b([^>]*)>"), attribute("([\\w:]+)=\"([^\"]*)\"");
    for (std::sregex_iterator e(text.begin(), text.end(), element), end; e != end; ++e) {
        Attributes attributes;
        const std::string inside = (*e)[1];
        for (std::sregex_iterator a(inside.begin(), inside.end(), attribute); a != end; ++a)
            attributes[(*a)[1]] = (*a)[2];
        found.push_back(attributes);
    }
    return found;
}

// The text of the one element named `name`, or "" when there is not one.
std::string elementText(const std::string& xml, const std::string& name) {
    std::smatch match;
    const std::regex element("<" + name + "\\b[^>]*>([^<]*)</" + name + ">");
    return std::regex_search(xml, match, element) ? std::string(match[1]) : std::string();
}

// The manifest Windows reads for a program (type 24, number 1): the common
// controls' version 6 (the visual styles), aware of each monitor's DPI (no
// stretched, blurred window on a scaled display), written for Windows 10 and
// 11, run as the user, and the project's version as its own.
TEST(WindowsExe, CarriesItsApplicationManifest) {
    const Resources resources = readResources();
    const auto found = resources.find({manifest, "1"});
    ASSERT_NE(found, resources.end()) << "no application manifest";
    const std::string& xml = found->second;
    ASSERT_EQ(xml.rfind("<?xml", 0), 0u) << xml.substr(0, 80);
    const std::vector<Attributes> assembly = elements(xml, "assembly");
    ASSERT_EQ(assembly.size(), 1u);
    EXPECT_EQ(assembly[0].at("manifestVersion"), "1.0");
    EXPECT_EQ(assembly[0].at("xmlns"), "urn:schemas-microsoft-com:asm.v1");

    const std::vector<Attributes> identities = elements(xml, "assemblyIdentity");
    ASSERT_EQ(identities.size(), 2u) << "the program's own and the common controls'";
    EXPECT_EQ(identities[0].at("name"), "Velmora");
    std::string fourParts = VELMORA_VERSION;
    for (size_t dots = static_cast<size_t>(std::count(fourParts.begin(), fourParts.end(), '.')); dots < 3; ++dots)
        fourParts += ".0";
    EXPECT_EQ(identities[0].at("version"), fourParts);
    const Attributes& controls = identities[1];
    EXPECT_EQ(controls.at("name"), "Microsoft.Windows.Common-Controls");
    EXPECT_EQ(controls.at("version"), "6.0.0.0");
    EXPECT_EQ(controls.at("publicKeyToken"), "6595b64144ccf1df");
    EXPECT_EQ(controls.at("type"), "win32");

    const std::vector<Attributes> systems = elements(xml, "supportedOS");
    ASSERT_EQ(systems.size(), 1u);
    EXPECT_EQ(systems[0].at("Id"), "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}") << "Windows 10 and 11";

    EXPECT_EQ(elementText(xml, "dpiAwareness"), "PerMonitorV2, PerMonitor");
    EXPECT_EQ(elementText(xml, "dpiAware"), "true/pm") << "for Windows 8.1 and 10 before 1607";
    const std::vector<Attributes> level = elements(xml, "requestedExecutionLevel");
    ASSERT_EQ(level.size(), 1u);
    EXPECT_EQ(level[0].at("level"), "asInvoker");
}

} // namespace
