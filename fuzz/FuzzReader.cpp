// One libFuzzer target per kind of file (FUZZ_KIND_smf, _prt or _syx). The
// input's first bytes are overwritten with that kind's signature, so every
// run exercises the one reader instead of being turned away at the door.
//
// Besides the sanitizers' own checks, each run holds the reader to its
// promises: a refused file says why, and a read setup is one the window can
// show, whose name the name field takes, and which reads back the same from
// what the writers make of it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/FileFormats.h"
#include "formats/Reader.h"
#include "model/Cp932.h"
#include "model/NameRule.h"
#include "model/ParaList.h"
#include "model/ValueLists.h"

namespace {

#if defined(FUZZ_KIND_smf)
constexpr std::uint8_t kSignature[] = {'M', 'T', 'h', 'd'};
#elif defined(FUZZ_KIND_prt)
constexpr std::uint8_t kSignature[] = {'R', 'C', 'P', 'P', 'R', 0x01};
#elif defined(FUZZ_KIND_syx)
constexpr std::uint8_t kSignature[] = {0xF0};
#else
#error "define FUZZ_KIND_smf, FUZZ_KIND_prt or FUZZ_KIND_syx"
#endif

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    if (bytes.size() < sizeof kSignature) bytes.resize(sizeof kSignature);
    std::memcpy(bytes.data(), kSignature, sizeof kSignature);

    const vantreo::ReadResult r = vantreo::ReadSetupBytes(bytes);
    if (!r) {
        Check(!r.error.message.empty());
        return 0;
    }
    const vantreo::FxSetup& s = r.setup->setup;
    using namespace vantreo;
    for (int k = 0; k < kFxWordCount; ++k) Check(WordRange(k).Contains(s.cfg[static_cast<std::size_t>(k)]));
    Check(s.name.size() <= kFxNameMax);
    Check(CheckName(Cp932ToUtf8(s.name)).fault == NameFault::None);

    // What we would write for it reads back as the same setup.
    const ParaList list = ParaRec(s);
    for (const FileFormat& format : kFileFormats) {
        const ReadResult back = ReadSetupBytes(FileBytes(format, list));
        Check(back && back.setup->setup == s && !back.setup->nameChanged);
    }
    return 0;
}
