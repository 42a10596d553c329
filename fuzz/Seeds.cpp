// Writes the fuzzers' seed files: the writers' own output for a few setups,
// one folder per kind. Usage: fuzz_seeds OUTDIR
#include <cstdio>
#include <fstream>
#include <string>

#include "formats/FileFormats.h"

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
    return 0;
}
