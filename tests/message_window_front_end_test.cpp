// The Error window's one front end, the same on every platform, over a
// stand-in for the platform's own window: what the platform cannot show goes
// to standard error, what it shows does not.

#include <gtest/gtest.h>

#include <string>

#include "platform/message_window.h"

namespace {

bool platformShowsIt = true;
std::string shownTitle, shownText;

} // namespace

bool showPlatformMessageWindow(const char* title, const char* text) {
    shownTitle = title;
    shownText = text;
    return platformShowsIt;
}

namespace {

struct FallbackCase {
    const char* name;
    bool platformShowsIt;
    const char* text;
    const char* standardError;
};

class MessageWindowFrontEnd : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(MessageWindowFrontEnd, FallsBackToStandardErrorOnlyWhenThePlatformCannotShowIt) {
    const FallbackCase c = GetParam();
    platformShowsIt = c.platformShowsIt;
    ::testing::internal::CaptureStderr();
    showMessageWindow("Error", c.text);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.standardError);
    EXPECT_EQ(shownTitle, "Error");
    EXPECT_EQ(shownText, c.text) << "the platform's window is always tried first";
}

INSTANTIATE_TEST_SUITE_P(Cases, MessageWindowFrontEnd, ::testing::Values(
    FallbackCase{"Shown", true, "Unknown DIB file format.", ""},
    FallbackCase{"NotShown", false, "Unknown DIB file format.", "Unknown DIB file format.\n"},
    FallbackCase{"NotShownEndingInANewLine", false, "Failed to open DIB file Data/Particle.bmp.\n",
                 "Failed to open DIB file Data/Particle.bmp.\n"}),
    [](const ::testing::TestParamInfo<FallbackCase>& param) { return std::string(param.param.name); });

} // namespace
