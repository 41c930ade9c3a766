#pragma once

#include "store/cdboper.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/testsupport.h"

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
