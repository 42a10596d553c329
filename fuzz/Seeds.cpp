// Writes the fuzzers' seed files: the writers' own output for a few setups,
// one folder per kind. Usage: fuzz_seeds OUTDIR
#include <cstdio>
#include <fstream>
#include <string>

#include "formats/FileFormats.h"
#include "formats/Song.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds OUTDIR\n");
        return 2;
    }
    const std::string out = argv[1];
    vantreo::FxSetup setups[3] = {vantreo::FxSetup::Defaults(), vantreo::FxSetup::Defaults(),
                                  vantreo::FxSetup::Defaults()};
    setups[1].cfg = {47, -15, 6, 0, 15, 3, 0, 100, 1, 99, 50};
    setups[1].name = "\x83\x8A\x83\x6F\x81\x5B\x83\x75";  // a double-byte name: changed on reading
    setups[2].cfg = {0, 7, 1, 33, -1, 2, 2, 0, 100, 0, 100};
    setups[2].name = "";
    int i = 0;
    for (const vantreo::FxSetup& s : setups) {
        const vantreo::ParaList list = vantreo::ParaRec(s);
        for (const vantreo::FileFormat& format : vantreo::kFileFormats) {
            const vantreo::Bytes bytes = vantreo::FileBytes(format, list);
            std::ofstream f(out + "/" + format.name + "/seed" + std::to_string(i), std::ios::binary);
            f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            if (!f) {
                std::perror("fuzz_seeds");
                return 1;
            }
        }
        ++i;
    }

    // Songs for the song writer: format 0 and 1, running status, a GM reset,
    // an effect message in a split packet and one in an escape packet, a
    // tempo, an unknown chunk; and the first of them with a setup written in.
    const vantreo::Bytes songs[] = {
        {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0x60, 'M', 'T', 'r', 'k', 0, 0, 0, 0x2A,
         0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7,
         0x10, 0xF0, 0x05, 0x42, 0x30, 0x42, 0x08, 0x08, 0x00, 0xF7, 0x04, 0x00, 0x05, 0x00, 0xF7,
         0x8C, 0x00, 0x90, 0x3C, 0x64, 0x60, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00},
        {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0xE7, 0x28, 'X', 'F', 'I', 'H', 0, 0, 0, 2, 1, 2,
         'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0xFF, 0x2F, 0x00,
         'M', 'T', 'r', 'k', 0, 0, 0, 0x1D, 0x00, 0xB0, 0x07, 0x64, 0x00, 0x0A, 0x40,
         0x10, 0xF7, 0x0A, 0xF0, 0x42, 0x30, 0x36, 0x41, 0x11, 0x01, 0x13, 0x00, 0xF7,
         0x83, 0x60, 0x91, 0x40, 0x50, 0x00, 0xFF, 0x2F, 0x00},
    };
    int n = 0;
    for (const vantreo::Bytes& song : songs) {
        const vantreo::Bytes with = n == 0 ? *vantreo::WriteIntoSong(song, vantreo::ParaRec(setups[2])).bytes : song;
        for (const vantreo::Bytes* b : {&song, &with}) {
            std::ofstream f(out + "/song/seed" + std::to_string(n++), std::ios::binary);
            f.write(reinterpret_cast<const char*>(b->data()), static_cast<std::streamsize>(b->size()));
            if (!f) {
                std::perror("fuzz_seeds");
                return 1;
            }
        }
    }
    return 0;
}
