#include "tariff/indextree.h"

#include "tariff/tablememory.h"

namespace {

// Entries with the top bit set are leaves; kEmpty and node numbers have it clear.
bool IsLeaf(std::int32_t entry) {
    return entry < 0;
}
std::uint32_t LeafRecord(std::int32_t entry) {
    return static_cast<std::uint32_t>(entry) & ~IndexTree::kLeafBit;
}
std::int32_t MakeLeaf(std::uint32_t record) {
    return static_cast<std::int32_t>(record | IndexTree::kLeafBit);
}

}  // namespace

IndexTree::IndexTree(std::uint8_t maxKeyLength, int maxNodes)
    : m_nMaxKeyLength(maxKeyLength), m_nMaxNodes(maxNodes < kMaxNodes ? maxNodes : kMaxNodes) {
    MemTraceNote("new TREE", this);
}

IndexTree::~IndexTree() {
    MemTraceNote("delete TREE", this);
    TableMemory::Free(m_pNodes, m_nStoreSize);
}

bool IndexTree::Grow(int nodes) {
    if (nodes > m_nMaxNodes) return false;
    std::size_t bytes = static_cast<std::size_t>(nodes) * kEntries * sizeof(std::int32_t);
    auto* store = static_cast<std::int32_t*>(TableMemory::Resize(m_pNodes, m_nStoreSize, bytes));
    if (store == nullptr) return false;
    for (std::size_t i = static_cast<std::size_t>(m_nCapacity) * kEntries;
         i < static_cast<std::size_t>(nodes) * kEntries; ++i)
        store[i] = kEmpty;
    m_pNodes = store;
    m_nCapacity = nodes;
    m_nStoreSize = bytes;
    return true;
}

int IndexTree::NewNode() {
    if (m_nNodes == m_nCapacity && !Grow(m_nCapacity + kGrowNodes)) return -1;
    return m_nNodes++;
}

int IndexTree::AddKey(const char* key, std::uint32_t record) {
    const auto* text = reinterpret_cast<const unsigned char*>(key);
    int length = 0;
    while (length < m_nMaxKeyLength && Slot(text[length]) != 0) ++length;
    if (length == 0) return kBadKey;

    // The first insertion makes room for the root and 200 nodes besides it.
    if (m_pNodes == nullptr) {
        if (!Grow(1 + kGrowNodes)) return kNoMemory;
        m_nNodes = 1;
    }

    int node = 0;
    int pos = 0;
    // Follow what is already stored, as far as the key goes.
    for (; pos < length - 1; ++pos) {
        const int slot = Slot(text[pos]);
        const std::int32_t entry = Node(node)[slot];
        if (entry == kEmpty) break;
        if (IsLeaf(entry)) {
            // A shorter key ends here; it moves into the new node's entry 0 so that a longer
            // key can pass through.
            const int inner = NewNode();
            if (inner < 0) return kNoMemory;
            Node(inner)[0] = static_cast<std::int32_t>(LeafRecord(entry));
            Node(node)[slot] = inner;
            node = inner;
        } else {
            node = entry;
        }
    }
    m_nCurNode = node;
    m_nCurPos = pos;

    if (pos == length - 1) {
        const int slot = Slot(text[pos]);
        const std::int32_t entry = Node(node)[slot];
        if (entry == kEmpty) {
            Node(node)[slot] = MakeLeaf(record);
        } else if (IsLeaf(entry)) {
            return kDuplicate;
        } else if (Node(entry)[0] == kEmpty) {
            Node(entry)[0] = static_cast<std::int32_t>(record);
        } else {
            return kDuplicate;
        }
        ++m_nKeys;
        return kInserted;
    }

    // The rest of the key is new: one node per character but the last, which becomes a leaf.
    // The nodes are reserved first so that a failure leaves the tree unchanged.
    const int needed = length - 1 - pos;
    while (m_nCapacity - m_nNodes < needed) {
        if (!Grow(m_nCapacity + kGrowNodes)) return kNoMemory;
    }
    for (; pos < length - 1; ++pos) {
        const int child = NewNode();
        Node(node)[Slot(text[pos])] = child;
        node = child;
    }
    Node(node)[Slot(text[pos])] = MakeLeaf(record);
    m_nCurNode = node;
    m_nCurPos = pos;
    ++m_nKeys;
    return kInserted;
}

std::uint32_t IndexTree::LongestPrefix(const char* query) const {
    if (m_nKeys == 0) return kNotFound;
    const auto* text = reinterpret_cast<const unsigned char*>(query);
    std::uint32_t best = kNotFound;
    int node = 0;
    for (int pos = 0; pos < m_nMaxKeyLength; ++pos) {
        const int slot = Slot(text[pos]);
        if (slot == 0) break;
        const std::int32_t entry = Node(node)[slot];
        if (entry == kEmpty) break;
        if (IsLeaf(entry)) return LeafRecord(entry);
        node = entry;
        if (Node(node)[0] != kEmpty) best = static_cast<std::uint32_t>(Node(node)[0]);
    }
    return best;
}

std::int32_t IndexTree::Entry(int node, int entry) const {
    if (node < 0 || node >= m_nNodes || entry < 0 || entry >= kEntries) return kEmpty;
    return Node(node)[entry];
}
