/*
 * Tests the frame reassembly and compression layers without sockets. Frames built with CPacket are
 * joined into one byte stream and fed to CFrameAssembler in pieces. The assembler keeps a partial
 * frame between Feed calls and stays broken once it rejects a length. CZipdata's whole-buffer and
 * per-packet compression are round-tripped, and its decompression is also fed damaged input under
 * an output size cap passed as the second argument.
 */
#include "fetch/frame/cframeassembler.h"
#include "fetch/include/cfilerecord.h"
#include "fetch/include/cpacket.h"
#include "fetch/include/protocol.h"
#include "fetch/zipdata/czipdata.h"

#include <gtest/gtest.h>
#include <random>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes FileAnswer(const std::string& name, const Bytes& content) {
    CPacket answer(proto::kCmdFileAnswer, 7);
    answer.AddU32(proto::kTagResult, 0);
    answer.AddRaw(proto::kTagFileContent, content);
    // The encoded file record carries the name and mode 0644 and follows the content in the
    // answer.
    answer.AddRaw(proto::kTagFileRecord, CFileRecord{name, "", "", "", 0644, 0}.Encode());
    return answer.Bytes();
}

// Three frames: a keep-alive, a compressed file answer and a plain one.
std::vector<Bytes> ThreeFrames() {
    Bytes text;
    for (int i = 0; i < 400; ++i) text.push_back(static_cast<std::uint8_t>('a' + i % 7));
    CPacket plain;
    // The answer is parsed back into a CPacket because CompressPacket takes a packet, not bytes.
    EXPECT_EQ(plain.Read(FileAnswer("a.txt", text)), CPacket::Parse::Ok);
    auto compressed = CZipdata::CompressPacket(plain);
    EXPECT_TRUE(compressed.has_value());
    // The compressed frame is in the middle; the test below unpacks got[1] and expects 400 bytes
    // of content.
    return {CPacket(proto::kCmdKeepAlive, 1).Bytes(), compressed->Bytes(),
            FileAnswer("b.bin", {0, 1, 2, 255})};
}

TEST(CFrameAssembler, FramesSplitAtEveryBytePositionArriveWholeAndInOrder) {
    const std::vector<Bytes> frames = ThreeFrames();
    Bytes stream;
    for (const Bytes& f : frames) stream.insert(stream.end(), f.begin(), f.end());
    // cut runs from 0 up to and including the stream size, so an empty first piece, an empty
    // second piece and every split inside a header are all tried.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        CFrameAssembler assembler;
        std::vector<Bytes> got;
        ASSERT_EQ(assembler.Feed(std::span(stream).first(cut), &got), CFrameAssembler::Result::Ok);
        ASSERT_EQ(assembler.Feed(std::span(stream).subspan(cut), &got), CFrameAssembler::Result::Ok);
        ASSERT_EQ(got, frames) << "cut at " << cut;
        // Once the whole stream has been fed, no bytes may remain buffered.
        EXPECT_EQ(assembler.Pending(), 0u);
    }
    // Byte by byte, too.
    CFrameAssembler assembler;
    std::vector<Bytes> got;
    for (std::uint8_t b : stream)
        ASSERT_EQ(assembler.Feed(std::span(&b, 1), &got), CFrameAssembler::Result::Ok);
    EXPECT_EQ(got, frames);

    CPacket compressed;
    ASSERT_EQ(compressed.Read(got[1]), CPacket::Parse::Ok);
    // kMaxFileAnswer caps the decompressed size.
    auto inner = CZipdata::DecompressPacket(compressed, proto::kMaxFileAnswer);
    ASSERT_TRUE(inner.has_value());
    EXPECT_EQ(inner->Command(), proto::kCmdFileAnswer);
    EXPECT_EQ(inner->FindRaw(proto::kTagFileContent)->size(), 400u);
}

// Lengths shorter than the header or beyond the limit break the stream before any buffer is
// sized from them; the frames before are still delivered.
TEST(CFrameAssembler, BadLengthsBreakTheStream) {
    struct Case {
        std::uint16_t command;
        std::uint32_t length;
        bool breaks;
    };
    // Command 222 accepts lengths from 10 through 524278, and 223 accepts lengths up to
    // kMaxFileAnswer, so each limit is tried at its edge and one past it.
    const Case cases[] = {
        {222, 0, true},
        {222, 1, true},
        {222, 9, true},
        {222, 10, false},
        {222, 524278, false},
        {222, 524279, true},
        {223, 524279, false},
        {223, proto::kMaxFileAnswer, false},
        {223, proto::kMaxFileAnswer + 1, true},
    };
    const Bytes before = CPacket(proto::kCmdKeepAlive, 1).Bytes();
    for (const Case& c : cases) {
        // The command comes low byte first, then four fixed bytes, then the length most
        // significant byte first.
        Bytes header = {static_cast<std::uint8_t>(c.command & 0xFF),
                        static_cast<std::uint8_t>(c.command >> 8),
                        0,
                        0,
                        0,
                        1,
                        static_cast<std::uint8_t>(c.length >> 24),
                        static_cast<std::uint8_t>(c.length >> 16),
                        static_cast<std::uint8_t>(c.length >> 8),
                        static_cast<std::uint8_t>(c.length)};
        // Exactly the bytes that arrived, in a buffer of their own size, so that the sanitizer
        // sees any read past them.
        Bytes stream = before;
        stream.insert(stream.end(), header.begin(), header.end());
        CFrameAssembler assembler;
        std::vector<Bytes> got;
        auto result = assembler.Feed(stream, &got);
        EXPECT_EQ(result == CFrameAssembler::Result::Broken, c.breaks) << c.command << " " << c.length;
        // Only a length of exactly 10, a header with no body, completes a second frame from these
        // bytes. Every other length, good or bad, leaves just the keep-alive.
        EXPECT_EQ(got.size(), c.length == 10 ? 2u : 1u) << c.length;
        if (c.breaks) {
            // BadLength returns the rejected length exactly as it was read from the header.
            EXPECT_EQ(assembler.BadLength(), c.length);
            Bytes more = before;
            EXPECT_EQ(assembler.Feed(more, &got), CFrameAssembler::Result::Broken)
                << "a broken stream stays broken";
        }
    }
}

TEST(CZipdata, RoundTripsAndRefusesDamageAndOversizedOutput) {
    Bytes data(100000);
    std::mt19937 random(7);
    // Every 13th byte is random and the rest are 'x', so the data compresses well without being
    // uniform. The fixed seed 7 makes every run identical.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i % 13 == 0 ? random() : 'x');
    auto packed = CZipdata::Compress(data);
    ASSERT_TRUE(packed.has_value());
    // The output is a bzip2 stream, whose first four bytes give the format and the block size
    // digit.
    EXPECT_EQ(std::string(packed->begin(), packed->begin() + 4), "BZh9") << "block size 9";
    EXPECT_EQ(CZipdata::Decompress(*packed, data.size()), data);
    // A cap one byte below the real size refuses: a small stream cannot make a huge buffer.
    EXPECT_FALSE(CZipdata::Decompress(*packed, data.size() - 1).has_value());
    // A stream truncated by one byte must be refused rather than yield partial data.
    EXPECT_FALSE(CZipdata::Decompress(std::span(*packed).first(packed->size() - 1), data.size()).has_value());
    Bytes trailing = *packed;
    trailing.push_back(0);
    // One stray byte after the end of the stream also counts as damage.
    EXPECT_FALSE(CZipdata::Decompress(trailing, data.size()).has_value());
    Bytes damaged = *packed;
    // Bits flipped in the middle of the stream must make decompression refuse.
    damaged[damaged.size() / 2] ^= 0x55;
    EXPECT_FALSE(CZipdata::Decompress(damaged, data.size()).has_value());
    // Empty input with a nonzero cap yields no value.
    EXPECT_FALSE(CZipdata::Decompress({}, 10).has_value());
}

}  // namespace
