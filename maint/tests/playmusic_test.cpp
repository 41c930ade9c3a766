// The charge sound: our own file, and a sound thread that plays it (or, without a sound device
// or without the file, stays silent without failing).
#include "maint/playmusic.h"
#include "testsupport/testsupport.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace {

std::uint32_t Le(const std::string& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

TEST(ChargeSound, IsAShortAudibleUnclippedPcmWave) {
    const std::string wav = testsupport::ReadFile(CHARGE_WAV);
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(Le(wav, 4, 4), wav.size() - 8);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le(wav, 20, 2), 1u) << "PCM";
    const std::uint32_t channels = Le(wav, 22, 2), rate = Le(wav, 24, 4), bits = Le(wav, 34, 2);
    EXPECT_EQ(bits, 16u);
    EXPECT_EQ(wav.substr(36, 4), "data");
    const std::uint32_t size = Le(wav, 40, 4);
    ASSERT_EQ(size, wav.size() - 44);
    const double seconds = static_cast<double>(size) / (rate * channels * 2);
    EXPECT_GT(seconds, 0.3);
    EXPECT_LT(seconds, 1.5);
    int peak = 0;
    for (std::size_t i = 44; i + 1 < wav.size(); i += 2) {
        peak = std::max(peak, std::abs(static_cast<int>(static_cast<std::int16_t>(Le(wav, i, 2)))));
    }
    EXPECT_GT(peak, 8000) << "audible";
    EXPECT_LT(peak, 32767) << "not clipped";
    // Quiet at the end, so that a restarted sound does not click.
    EXPECT_LT(std::abs(static_cast<int>(static_cast<std::int16_t>(Le(wav, wav.size() - 2, 2)))), 200);
}

TEST(ChargeSound, EveryShownCallStartsTheSoundWithOrWithoutADevice) {
    const std::pair<const char*, bool> cases[] = {{CHARGE_WAV, true}, {"/nonexistent/charge.wav", false}};
    for (const auto& [path, decodes] : cases) {
        PlayMusic music(path);
        music.Start();
        // Qt decodes the file itself, device or not: our file must be one it can play.
        EXPECT_EQ(QTest::qWaitFor([&] { return music.Loaded(); }, decodes ? 5000 : 200), decodes) << path;
        EXPECT_EQ(music.Loaded(), decodes) << path;
        music.Play();
        music.Play();
        EXPECT_TRUE(QTest::qWaitFor([&] { return music.Played() == 2; }, 2000)) << path;
        EXPECT_EQ(music.Played(), 2) << path;
        music.Stop();
        music.Play();  // after the end: ignored
        EXPECT_EQ(music.Played(), 2) << path;
    }
}

}  // namespace
