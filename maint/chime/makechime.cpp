// makechime OUTPUT.wav: writes the counter's charge sound, a soft two-note chime (G5 then E5,
// each a sine with a little of its second and third harmonic, struck and fading), as a PCM WAV
// file: 22050 samples a second, 16 bits, mono, 0.9 seconds.
//
// WAV layout written (little-endian):
//   offset size  field
//        0    4  "RIFF"
//        4    4  36 + data size
//        8    4  "WAVE"
//       12    4  "fmt "
//       16    4  16 (size of the format block)
//       20    2  1 (PCM)
//       22    2  channels (1)
//       24    4  sample rate
//       28    4  byte rate = rate * channels * 2
//       32    2  block align = channels * 2
//       34    2  bits per sample (16)
//       36    4  "data"
//       40    4  data size
//       44       samples
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kSeconds = 0.9;
constexpr double kPi = 3.14159265358979323846;

struct Note {
    double frequency;
    double start;  // seconds
    double level;
};

void Put16(std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8 & 0xff);
}

void Put32(std::string& out, std::uint32_t v) {
    Put16(out, v & 0xffff);
    Put16(out, v >> 16);
}

double Sample(double t) {
    static const Note kNotes[] = {{783.99, 0.0, 0.5}, {659.25, 0.24, 0.45}};
    double value = 0;
    for (const Note& n : kNotes) {
        const double s = t - n.start;
        if (s < 0) continue;
        // A quick strike and a long, bell-like fade; the higher harmonics fade faster.
        const double attack = std::min(1.0, s / 0.006);
        const double w = 2 * kPi * n.frequency * s;
        value += n.level * attack *
                 (std::sin(w) * std::exp(-s / 0.28) + 0.25 * std::sin(2 * w) * std::exp(-s / 0.12) +
                  0.08 * std::sin(3 * w) * std::exp(-s / 0.07));
    }
    // The last 50 ms close softly so that the end does not click.
    const double tail = kSeconds - t;
    if (tail < 0.05) value *= tail / 0.05;
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: makechime OUTPUT.wav\n");
        return 2;
    }
    const int count = static_cast<int>(kRate * kSeconds);
    std::string data;
    for (int i = 0; i < count; ++i) {
        const double v = std::max(-1.0, std::min(1.0, 0.6 * Sample(static_cast<double>(i) / kRate)));
        Put16(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767))));
    }
    std::string wav = "RIFF";
    Put32(wav, static_cast<std::uint32_t>(36 + data.size()));
    wav += "WAVEfmt ";
    Put32(wav, 16);
    Put16(wav, 1);
    Put16(wav, 1);
    Put32(wav, kRate);
    Put32(wav, kRate * 2);
    Put16(wav, 2);
    Put16(wav, 16);
    wav += "data";
    Put32(wav, static_cast<std::uint32_t>(data.size()));
    wav += data;
    FILE* f = std::fopen(argv[1], "wb");
    if (f == nullptr || std::fwrite(wav.data(), 1, wav.size(), f) != wav.size() || std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
