// A test suite on a private Xvfb of its own, started before its first test
// and stopped after its last; DISPLAY points at it meanwhile.
#pragma once

#include <gtest/gtest.h>

#include "kit/x_display.h"

class OnAPrivateDisplay : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        server = startPrivateDisplay();
    }
    static void TearDownTestSuite() {
        closeKeptConnections();
        stopPrivateDisplay(server);
    }
    void SetUp() override { ASSERT_GT(server, 0) << "Xvfb did not start (is it installed?)"; }

protected:
    static inline pid_t server = -1;
};
