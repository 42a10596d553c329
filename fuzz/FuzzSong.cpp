// libFuzzer target for writing a setup into a song. Its input side is the
// reader's: the same Standard MIDI Files (the input's first bytes are
// overwritten with "MThd"), so it runs on the reader's corpus.
//
// Each run holds the writer to its promises: what the reader refuses (a
// damaged file, format 2) is refused and never written; what it writes
// reads back as exactly the setup written, and writing it again changes
// nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/Reader.h"
#include "formats/Song.h"
#include "model/ParaList.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

vantreo::FxSetup Written() {
    vantreo::FxSetup s = vantreo::FxSetup::Defaults();
    s.cfg = {47, -15, 6, 0, 15, 3, 0, 100, 1, 99, 50};
    s.name = "Fuzz";
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantreo;
    static const FxSetup setup = Written();
    static const ParaList list = ParaRec(setup);

    std::vector<std::uint8_t> bytes(data, data + size);
    if (bytes.size() < 4) bytes.resize(4);
    std::memcpy(bytes.data(), "MThd", 4);

    const ReadResult read = ReadSetupBytes(bytes);
    const SongResult r = WriteIntoSong(bytes, list);
    if (!read && read.error.fault != ReadFault::NoEffectMessages && read.error.fault != ReadFault::ValueOutOfRange) {
        // Refused by the reader: refused here, with its words.
        Check(!r);
        Check(r.error.message == read.error.message);
        return 0;
    }
    if (!r) {
        Check(!r.error.message.empty());
        return 0;
    }
    Check(r.report.added == list.count + 2);
    const ReadResult back = ReadSetupBytes(*r.bytes);
    Check(back && back.setup->setup == setup && !back.setup->nameChanged);
    const SongResult again = WriteIntoSong(*r.bytes, list);
    Check(again && *again.bytes == *r.bytes);
    return 0;
}
