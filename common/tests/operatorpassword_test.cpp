/*
 * Checks that operator password hashes are salted and verify only their own password. A stored
 * value in the scrambled form is still accepted, but is reported as MatchLegacy.
 */
#include "common/operatorpassword.h"

#include "common/scrambler.h"

#include <gtest/gtest.h>

namespace {

TEST(OperatorPassword, HashesVerifyOnlyTheirOwnPassword) {
    std::string hash = HashOperatorPassword("收银员 1");
    ASSERT_FALSE(hash.empty());
    EXPECT_TRUE(IsOperatorPasswordHash(hash));
    EXPECT_EQ(hash.find("收银员"), std::string::npos) << "the password never stands in the hash";
    // Hashing the same password twice gives different texts.
    EXPECT_NE(HashOperatorPassword("收银员 1"), hash) << "every hash has its own salt";
    EXPECT_EQ(VerifyOperatorPassword(hash, "收银员 1"), PasswordCheck::Match);
    EXPECT_EQ(VerifyOperatorPassword(hash, "收银员 2"), PasswordCheck::Mismatch);
    EXPECT_EQ(VerifyOperatorPassword(hash, ""), PasswordCheck::Mismatch);
}

TEST(OperatorPassword, AScrambledStoredValueIsAcceptedAsLegacy) {
    std::string stored = ScramblePassword("8888");
    EXPECT_FALSE(IsOperatorPasswordHash(stored));
    EXPECT_EQ(VerifyOperatorPassword(stored, "8888"), PasswordCheck::MatchLegacy);
    // A prefix of the password, or one changed digit, does not match.
    EXPECT_EQ(VerifyOperatorPassword(stored, "888"), PasswordCheck::Mismatch);
    EXPECT_EQ(VerifyOperatorPassword(stored, "8889"), PasswordCheck::Mismatch);
    // A stored value that is neither a hash nor a scrambled text never matches.
    EXPECT_EQ(VerifyOperatorPassword("A not scrambled", "not scrambled"), PasswordCheck::Mismatch);
    // A value that starts like a hash but has a broken body is a mismatch, not an error.
    EXPECT_EQ(VerifyOperatorPassword("$argon2id$v=19$broken", "x"), PasswordCheck::Mismatch);
}

}  // namespace
