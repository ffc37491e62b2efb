#pragma once

// Brings the framework up on the recording fake hooks for one test and down
// again afterwards.

#include "doreriv/code/source/mfckernel.h"
#include "fake_hooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class KelpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kelp::fake::reset();
        mfcKernel_init();
        kelp::fake::hooks().logLines.clear();
    }
    void TearDown() override { mfcKernel_term(); }

    kelp::fake::Hooks& hooks() { return kelp::fake::hooks(); }
    const std::vector<std::string>& log() { return hooks().logLines; }
    std::string lastLog() { return log().empty() ? std::string() : log().back(); }
};
