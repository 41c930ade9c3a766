/*
 * Checks ReadDbConfig against a settings store in a temporary folder. With no database key it
 * returns 0 and fills in defaults. Once each setting is written it returns 1 and copies every
 * value into database_param, unscrambling the password.
 */
#include "store/readdbconfig.h"

#include "common/scrambler.h"
#include "common/settings.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(ReadDbConfig, ReadsTheDatabaseKeyAndDescramblesThePassword) {
    testsupport::TempDir store;
    setenv("K4200_REGISTRY", store.Path().c_str(), 1);

    database_param param;
    // Even on 0 the defaults are filled in: database ipdb, port 3306 and an empty password.
    EXPECT_EQ(ReadDbConfig(&param), 0) << "no database key yet";
    EXPECT_STREQ(param.database, "ipdb");
    EXPECT_EQ(param.port, 3306u);
    EXPECT_STREQ(param.password, "");

    ASSERT_TRUE(settings::SetDataBase("shop"));
    ASSERT_TRUE(settings::SetHost("db.local"));
    ASSERT_TRUE(settings::SetUserName("cashier"));
    // The password is stored scrambled and must come back as the original text, quote, space and
    // non-ASCII characters included.
    ASSERT_TRUE(settings::SetPassword(ScramblePassword(std::string("pa'ss 口令"))));
    ASSERT_TRUE(settings::SetPort(3307));
    ASSERT_TRUE(settings::SetUnix_Socket("/run/k4200/db.sock"));
    ASSERT_TRUE(settings::SetClient_Flag(2));
    EXPECT_EQ(ReadDbConfig(&param), 1);
    EXPECT_STREQ(param.database, "shop");
    EXPECT_STREQ(param.host, "db.local");
    EXPECT_STREQ(param.user, "cashier");
    EXPECT_STREQ(param.password, "pa'ss 口令");
    EXPECT_EQ(param.port, 3307u);
    EXPECT_STREQ(param.unix_socket, "/run/k4200/db.sock");
    EXPECT_EQ(param.client_flag, 2u);

    ASSERT_TRUE(settings::SetPassword(""));
    EXPECT_EQ(ReadDbConfig(&param), 1);
    EXPECT_STREQ(param.password, "") << "an empty value means no password";
    // Unset so that later tests in the same process do not read this temporary store.
    unsetenv("K4200_REGISTRY");
}

}  // namespace
