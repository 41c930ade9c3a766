/*
 * Fixture for the admin tests. SetUp points the settings store at a registry under the test's
 * temporary directory, checks that CDBOper connected, and adds the built-in super user ipdb with
 * password ipdb-pw. The helpers add hashed operators, fake a login by setting the data module's
 * fields directly, and read a stored password.
 */
#pragma once

#include "common/operatorpassword.h"
#include "store/cdboper.h"
#include "store/tdatamodulemgr.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// A test database with operators, a connection to it, a data module and a settings store of
// the test's own.
class AdminDbTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("K4200_REGISTRY", (dir_ / "registry").c_str(), 1);
        ASSERT_TRUE(oper_.Connected());
        AddOperator("ipdb", "ipdb-pw", "RT001");
    }

    // Given to CDBOper as its service starter; any call fails the test.
    static int NoServiceStart(std::string*) {
        ADD_FAILURE() << "the database service was started although the server answered";
        return 0;
    }

    void AddOperator(const std::string& id, const std::string& password, const std::string& right) {
        ASSERT_TRUE(db_.Exec("insert tbl_sys_user(user_id,passwd,user_autho) values('" + id + "','" +
                             HashOperatorPassword(password) + "','" + right + "')"));
    }
    void LogInAs(const std::string& id, const std::string& password, const std::string& right) {
        module_.CurOperID = id;
        module_.CurOperPwd = password;
        module_.CurOperRight = right;
    }
    std::string Stored(const std::string& id) {
        return db_.Scalar("select passwd from tbl_sys_user where user_id='" + id + "'");
    }

    testsupport::TempDir dir_;
    storetest::TestDatabase db_;
    // Declared after db_, so db_ exists before its Param is read.
    CDBOper oper_{db_.Param(), NoServiceStart};
    TDataModuleMgr module_;
};

