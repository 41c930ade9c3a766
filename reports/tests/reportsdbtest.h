#pragma once

#include "common/tests/support/testsupport.h"
#include "monitor/tests/messagerecorder.h"
#include "store/cdboper.h"
#include "store/tests/support/dbtestsupport.h"

#include <gtest/gtest.h>

#include <string>

// A test database of the test's own and the windows' connection to it.
class ReportsDbTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(oper_.Connected()); }

    static int NoServiceStart(std::string*) { return 0; }

    testsupport::TempDir dir_;
    storetest::TestDatabase db_;
    CDBOper oper_{db_.Param(), NoServiceStart};
    MessageRecorder messages_;
};
