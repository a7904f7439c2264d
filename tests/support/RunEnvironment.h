#pragma once

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

// A private HOME for the whole test run. Some locations are fixed at their first use for the
// rest of the process (the user defaults' file among them); with this registered they are fixed
// inside a temporary folder, never in the real user's home. Register it once per executable:
//   [[maybe_unused]] auto* const kRun = ::testing::AddGlobalTestEnvironment(new RunEnvironment);
class RunEnvironment : public ::testing::Environment {
public:
    void SetUp() override { env_ = std::make_unique<TestEnvironment>(); }
    void TearDown() override { env_.reset(); }

private:
    std::unique_ptr<TestEnvironment> env_;
};
