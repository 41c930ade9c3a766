/*
 * Checks CMySqlOptionFile, which writes the connection values into a temporary option file and
 * gives the argument that points a MySQL client tool at it; the file is removed together with the
 * object. FromSettings fills those values from the stored settings and unscrambles the password.
 * The first test has the installed mysqlcheck print the options it read from the file.
 */
#include "common/mysqloptionfile.h"

#include "common/scrambler.h"
#include "common/settings.h"
#include "common/tests/storefixture.h"

#include <sys/stat.h>

using testsupport::FileExists;
using testsupport::RunResult;

namespace {

using MySqlOptionFileTest = StoreTest;

// The real client reads back exactly the password that was written, whatever it holds.
TEST_F(MySqlOptionFileTest, TheClientToolsReadEveryPasswordAsWritten) {
    // Each password holds something the option-file syntax could misread: blanks at either end, a
    // comment sign, quotes, backslashes, non-ASCII text, or nothing at all.
    const char* passwords[] = {"",
                               "secret",
                               "pa ss",
                               " lead and trail ",
                               "#not a comment",
                               "semi;colon",
                               "quote\"s and 'single'",
                               "back\\slash\\",
                               "口令123"};
    for (const char* password : passwords) {
        CMySqlOptionFile file;
        CMySqlOptionFile::Values values;
        values.user = "k4200";
        values.password = password;
        values.socket = "/opt/k 4200/mysql/mysqld.sock";
        values.port = 3307;
        ASSERT_TRUE(file.Create(values));
        struct stat st;
        ASSERT_EQ(stat(file.Path().c_str(), &st), 0);
        // The file holds a password, so only its owner may read or write it.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // The file argument goes first, where the client tools look for an extra defaults file.
        RunResult r = testsupport::Run("/usr/bin/mysqlcheck", {file.Argument(), "--print-defaults"});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        // Later options win, so the file's values are the last of each kind.
        std::string out = r.output;
        EXPECT_NE(out.find("--user=k4200 --password=" + std::string(password) +
                           " --port=3307 --socket=/opt/k 4200/mysql/mysqld.sock \n"),
                  std::string::npos)
            << password << " gave " << out;
    }
}

TEST_F(MySqlOptionFileTest, TheFileIsGoneWithItsObject) {
    std::string path;
    {
        CMySqlOptionFile file;
        ASSERT_TRUE(file.Create(CMySqlOptionFile::Values()));
        path = file.Path();
        EXPECT_TRUE(FileExists(path));
        EXPECT_EQ(file.Argument(), "--defaults-extra-file=" + path);
    }
    // Leaving the scope destroyed the object, and that removed the file.
    EXPECT_FALSE(FileExists(path));
}

TEST_F(MySqlOptionFileTest, SettingsGiveTheConnectionWithThePasswordUnscrambled) {
    CMySqlOptionFile::Values values;
    ASSERT_TRUE(CMySqlOptionFile::FromSettings(&values));
    EXPECT_EQ(values.user, "root");  // nothing stored
    EXPECT_EQ(values.password, "");
    EXPECT_EQ(values.port, 3306);

    ASSERT_TRUE(settings::SetUserName("k4200"));
    ASSERT_TRUE(settings::SetPassword(ScramblePassword("口令 1")));
    ASSERT_TRUE(settings::SetHost("db.local"));
    ASSERT_TRUE(CMySqlOptionFile::FromSettings(&values));
    EXPECT_EQ(values.user, "k4200");
    EXPECT_EQ(values.password, "口令 1");
    EXPECT_EQ(values.host, "db.local");

    // A stored password that does not unscramble makes FromSettings fail and leaves the password
    // empty, rather than passing the raw text on.
    ASSERT_TRUE(settings::SetPassword("not*scrambled!"));
    EXPECT_FALSE(CMySqlOptionFile::FromSettings(&values));
    EXPECT_EQ(values.password, "");
}

}  // namespace
