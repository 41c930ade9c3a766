#pragma once

#include "common/cqx_debug.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace indextree_detail {
// Child slot of every byte: '0'..'9' give 1..10, '@' 11, '#' 12, '*' 13, anything else 0.
constexpr std::array<std::uint8_t, 256> MakeSlotTable() {
    std::array<std::uint8_t, 256> childOf{};
    for (int c = '0'; c <= '9'; ++c) childOf[c] = static_cast<std::uint8_t>(c - '0' + 1);
    childOf['@'] = 11;
    childOf['#'] = 12;
    childOf['*'] = 13;
    return childOf;
}
inline constexpr std::array<std::uint8_t, 256> kSlotTable = MakeSlotTable();
}  // namespace indextree_detail

// Prefix tree over the 13 characters a dialled number can hold: the digits 0 to 9, '@', '#'
// and '*', in child slots 1 to 13. Any other byte, the end of the text, or the position after
// the maximum key length ends a key.
//
// A node is 14 int32 entries:
//
//   entry 0      record number of the key that ends at this node, or kEmpty
//   entry 1..13  per character: kEmpty (nothing), a leaf (kLeafBit | record number: the key
//                ending with this character, with no longer key through it), or the index of
//                the child node
//
// The root is node 0. Nodes are kept in one store that grows by kGrowNodes at a time.
//
// The tree is built once and then only read, so lookups from several threads need no lock.
class IndexTree : public CQXChecked<IndexTree> {
public:
    static constexpr std::int32_t kEmpty = 0x7FFFFFFF;
    static constexpr std::uint32_t kLeafBit = 0x80000000u;
    static constexpr int kEntries = 14;
    static constexpr int kGrowNodes = 200;
    static constexpr std::uint32_t kNotFound = 0x7FFFFFFF;

    // AddKey results.
    static constexpr int kInserted = 1;
    static constexpr int kBadKey = 18;     // empty, or starts with a character outside the alphabet
    static constexpr int kDuplicate = 19;  // the key is already stored
    static constexpr int kNoMemory = 21;   // the node store cannot grow

    // maxNodes caps the node store (the node numbers must stay below kEmpty); a tree that would
    // need more reports kNoMemory as when the memory runs out.
    explicit IndexTree(std::uint8_t maxKeyLength, int maxNodes = kMaxNodes);
    ~IndexTree();
    IndexTree(const IndexTree&) = delete;
    IndexTree& operator=(const IndexTree&) = delete;

    int AddKey(const char* key, std::uint32_t record);
    // Record number of the longest stored key that is a prefix of query, or kNotFound.
    std::uint32_t LongestPrefix(const char* query) const;

    // Child slot (1..13) of a character, or 0 when it is outside the alphabet.
    static int Slot(unsigned char c) { return indextree_detail::kSlotTable[c]; }

    int NodeCapacity() const { return m_nCapacity; }
    int NodeCount() const { return m_nNodes; }
    int KeyCount() const { return m_nKeys; }
    std::uint8_t MaxKeyLength() const { return m_nMaxKeyLength; }
    // Bytes held by the node store.
    std::size_t StoreBytes() const { return m_nStoreSize; }
    // One entry of one node as stored (entry 0 or a child slot 1..13).
    std::int32_t Entry(int node, int entry) const;

private:
    static constexpr int kMaxNodes = (kEmpty - 1) / kGrowNodes * kGrowNodes;

    std::int32_t* Node(int index) { return m_pNodes + static_cast<std::size_t>(index) * kEntries; }
    const std::int32_t* Node(int index) const {
        return m_pNodes + static_cast<std::size_t>(index) * kEntries;
    }
    // Index of a fresh node with every entry empty, or -1 when the store cannot grow.
    int NewNode();
    bool Grow(int nodes);

    int m_nCapacity = 0;      // nodes the store has room for
    int m_nNodes = 0;         // nodes in use, root included
    int m_nExpectedKeys = 0;  // kept at 0: the store is not sized ahead
    int m_nKeys = 0;          // keys inserted
    std::uint8_t m_nMaxKeyLength;
    int m_nCurNode = 0;  // last node the insertion walked to
    int m_nCurPos = 0;   // position in the key where the insertion stopped
    std::int32_t* m_pNodes = nullptr;
    std::size_t m_nStoreSize = 0;
    int m_nMaxNodes;
};
