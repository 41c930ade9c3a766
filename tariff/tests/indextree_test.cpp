/*
 * Exercises IndexTree, which maps called-number prefixes to record numbers and answers
 * longest-prefix lookups. The tests cover lookup results, both orders of insertion, the raw node
 * layout seen through Entry, bad and duplicate keys, the length cap given to the constructor, and
 * growth of the node store in steps of 200 up to an optional limit.
 */
#include "tariff/indextree.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kNone = IndexTree::kNotFound;

TEST(IndexTree, LongestPrefixFindsTheLongestStoredKeyThatBeginsTheQuery) {
    IndexTree tree(24);
    // An empty tree, before any node exists, simply finds nothing.
    EXPECT_EQ(tree.LongestPrefix("010"), kNone);  // nothing inserted yet
    ASSERT_EQ(tree.AddKey("0", 0), IndexTree::kInserted);
    ASSERT_EQ(tree.AddKey("01", 1), IndexTree::kInserted);
    ASSERT_EQ(tree.AddKey("075", 2), IndexTree::kInserted);

    // The query "07" falls back to "0" because 075 is longer than the query. The query "139" finds
    // nothing, since no key begins with 1.
    struct Case {
        const char* query;
        std::uint32_t record;
    } cases[] = {
        {"010", 1}, {"075 ", 2},    {"021", 0},  {"139", kNone}, {"0", 0},
        {"07", 0},  {"0758888", 2}, {"", kNone}, {"0-10", 0},  // the first character outside the alphabet
                                                               // ends the query
    };
    for (const Case& c : cases) EXPECT_EQ(tree.LongestPrefix(c.query), c.record) << '"' << c.query << '"';
}

TEST(IndexTree, ShorterAndLongerKeyGiveTheSameLookupsInEitherInsertionOrder) {
    // In one order the shorter key's leaf turns into a node; in the other the shorter key marks a
    // node that already exists. Lookups must agree in both.
    for (bool shortFirst : {true, false}) {
        IndexTree tree(24);
        if (shortFirst) {
            ASSERT_EQ(tree.AddKey("01", 1), IndexTree::kInserted);
            ASSERT_EQ(tree.AddKey("015", 2), IndexTree::kInserted);
        } else {
            ASSERT_EQ(tree.AddKey("015", 2), IndexTree::kInserted);
            ASSERT_EQ(tree.AddKey("01", 1), IndexTree::kInserted);
        }
        SCOPED_TRACE(shortFirst ? "01 first" : "015 first");
        EXPECT_EQ(tree.LongestPrefix("0156"), 2u);
        EXPECT_EQ(tree.LongestPrefix("015"), 2u);
        EXPECT_EQ(tree.LongestPrefix("019"), 1u);
        EXPECT_EQ(tree.LongestPrefix("01"), 1u);
        EXPECT_EQ(tree.LongestPrefix("0"), kNone);
        // Adding either key again is reported as a duplicate and is not counted.
        EXPECT_EQ(tree.AddKey("01", 3), IndexTree::kDuplicate);
        EXPECT_EQ(tree.AddKey("015", 3), IndexTree::kDuplicate);
        EXPECT_EQ(tree.KeyCount(), 2);
    }
}

TEST(IndexTree, NodesHoldRecordNumbersLeavesAndChildren) {
    IndexTree tree(24);
    EXPECT_EQ(tree.NodeCapacity(), 0);  // nothing is allocated before the first key
    ASSERT_EQ(tree.AddKey("0", 5), IndexTree::kInserted);
    EXPECT_EQ(tree.NodeCapacity(), 201);  // the root and 200 more
    EXPECT_EQ(tree.NodeCount(), 1);
    // A leaf entry sets the top bit over its record number, an empty slot holds 0x7FFFFFFF, and
    // any other value is a node index.
    EXPECT_EQ(static_cast<std::uint32_t>(tree.Entry(0, 1)), 0x80000005u);  // '0' is slot 1: leaf of record 5

    // A longer key through the leaf turns it into a node whose entry 0 keeps record 5.
    ASSERT_EQ(tree.AddKey("0#", 6), IndexTree::kInserted);
    EXPECT_EQ(tree.NodeCount(), 2);
    // Root slot 1 now points at node 1, whose entry 0 holds the record of the key that ends there.
    EXPECT_EQ(tree.Entry(0, 1), 1);
    EXPECT_EQ(tree.Entry(1, 0), 5);
    EXPECT_EQ(static_cast<std::uint32_t>(tree.Entry(1, 12)), 0x80000006u);  // '#' is slot 12
    for (int slot : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13})
        EXPECT_EQ(tree.Entry(1, slot), 0x7FFFFFFF) << slot;
    for (int slot = 2; slot <= 13; ++slot) EXPECT_EQ(tree.Entry(0, slot), 0x7FFFFFFF) << slot;
    EXPECT_EQ(tree.Entry(0, 0), 0x7FFFFFFF);

    // The characters '@' and '*' are also in the alphabet.
    ASSERT_EQ(tree.AddKey("@*9", 7), IndexTree::kInserted);
    EXPECT_EQ(tree.LongestPrefix("@*98"), 7u);
    EXPECT_EQ(tree.LongestPrefix("0#1"), 6u);
}

TEST(IndexTree, AddKeyReportsBadAndDuplicateKeys) {
    IndexTree tree(24);
    // A blank or carriage return ends a key. A key that is empty, begins with a blank or contains
    // a letter is rejected.
    struct Case {
        const char* key;
        int result;
    } cases[] = {
        {"", IndexTree::kBadKey},       {" 010", IndexTree::kBadKey},
        {"A10", IndexTree::kBadKey},    {"075 1", IndexTree::kInserted},  // indexed up to the blank, as 075
        {"075", IndexTree::kDuplicate}, {"075\r", IndexTree::kDuplicate},
        {"07", IndexTree::kInserted},   {"07", IndexTree::kDuplicate},
    };
    for (const Case& c : cases) EXPECT_EQ(tree.AddKey(c.key, 1), c.result) << '"' << c.key << '"';
    EXPECT_EQ(tree.KeyCount(), 2);
}

TEST(IndexTree, KeysAreCutAtTheMaximumLength) {
    IndexTree tree(24);
    const std::string thirty = "123456789012345678901234567890";
    ASSERT_EQ(tree.AddKey(thirty.c_str(), 4), IndexTree::kInserted);
    // Only the first 24 characters were stored, so a 24-character query finds the key and a
    // 23-character one does not.
    EXPECT_EQ(tree.LongestPrefix(thirty.substr(0, 24).c_str()), 4u);
    EXPECT_EQ(tree.LongestPrefix(thirty.substr(0, 23).c_str()), kNone);
    EXPECT_EQ(tree.AddKey((thirty.substr(0, 24) + "999").c_str(), 5), IndexTree::kDuplicate);
}

TEST(IndexTree, StoreGrowsByTwoHundredNodesAndKeepsWhatItHeld) {
    IndexTree tree(24);
    // Every 4-digit key below "1" followed by three digits needs its own nodes for the middle
    // digits, so a thousand keys need 1 + 10 + 100 nodes besides the root: more than the first 200.
    std::vector<std::string> keys;
    // to_string(1000 + i).substr(1) gives three digits with leading zeros; for example, i = 7
    // gives "007" and the key "1007".
    for (int i = 0; i < 1000; ++i) keys.push_back("1" + std::to_string(1000 + i).substr(1));
    for (std::size_t i = 0; i < keys.size(); ++i)
        ASSERT_EQ(tree.AddKey(keys[i].c_str(), i), IndexTree::kInserted);
    for (std::size_t i = 0; i < 2000; ++i) {
        const std::string key = "2" + std::to_string(10000 + i).substr(1);
        ASSERT_EQ(tree.AddKey(key.c_str(), 1000 + i), IndexTree::kInserted);
    }
    EXPECT_GT(tree.NodeCount(), 201);
    // Capacity is the first 201 nodes plus whole steps of 200, and it is never more than one step
    // ahead of use.
    EXPECT_EQ((tree.NodeCapacity() - 1) % 200, 0);
    EXPECT_LE(tree.NodeCapacity() - tree.NodeCount(), 200);
    // The appended 55 checks that the longest-prefix search still reaches every four-digit key
    // after the store has grown.
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(tree.LongestPrefix((keys[i] + "55").c_str()), i);
}

TEST(IndexTree, FullStoreReportsNoMemoryAndKeepsEarlierKeys) {
    // The second argument limits capacity to the first allocation.
    IndexTree tree(24, 201);  // no room beyond the first allocation
    int result = IndexTree::kInserted;
    int inserted = 0;
    for (int i = 0; i < 1000 && result == IndexTree::kInserted; ++i) {
        const std::string key = std::to_string(100000 + i * 37);
        result = tree.AddKey(key.c_str(), i);
        if (result == IndexTree::kInserted) ++inserted;
    }
    EXPECT_EQ(result, IndexTree::kNoMemory);
    EXPECT_EQ(tree.NodeCapacity(), 201);
    // A failed insert leaves every earlier key findable.
    for (int i = 0; i < inserted; ++i)
        EXPECT_EQ(tree.LongestPrefix(std::to_string(100000 + i * 37).c_str()), i);
}

}  // namespace
