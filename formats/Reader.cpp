#include "formats/Reader.h"

#include <algorithm>
#include <array>
#include <vector>

#include "formats/SmfTrack.h"
#include "model/NameRule.h"
#include "model/ParaList.h"
#include "model/Text.h"
#include "model/ValueLists.h"

namespace vantreo {

ReadError ReadError::Damaged(const std::string& what, std::size_t offset) {
    return {ReadFault::Damaged, Fill(Tr("Reader", "ファイルが壊れています: %1 (位置 %2)"), {what, std::to_string(offset)})};
}

namespace {

ReadError Damaged(const std::string& what, std::size_t offset) { return ReadError::Damaged(what, offset); }
ReadError Damaged(const smf::Damage& damage) { return ReadError::Damaged(damage.what, damage.at); }

// --- Playing the messages ----------------------------------------------------

// The state of the module's effect section while a file is played into it.
// Values are kept as the file gives them (a 14-bit number can be far outside
// a word's range) and checked once at the end.
class Module {
public:
    Module() {
        for (int k = 0; k < kFxWordCount; ++k) words_[static_cast<std::size_t>(k)] = kDefaultFxCfg[static_cast<std::size_t>(k)];
        // The factory name as the module holds it: eight bytes, space-padded.
        name_ = NameBytes(kDefaultFxName);
    }

    // One complete message (its first bytes; total is its whole length):
    // what it sets, if it is a message of the effect section. Only a
    // ten-byte message can be one.
    static std::optional<DecodedPara> Decode(const std::uint8_t* m, std::size_t total) {
        if (total != 10) return std::nullopt;
        return DecodePara(std::span<const std::uint8_t>(m, total));
    }

    // Applies what a message of the effect section sets.
    void Play(const DecodedPara& d) {
        any_ = true;
        if (d.target == DecodedPara::Target::NameByte) {
            // A character that does not fit a byte is none the field takes.
            const std::uint8_t b = NameByteOf(d.value);
            name_[static_cast<std::size_t>(d.index)] = b;
            if (b != d.value) nameMangled_ = true;
            return;
        }
        words_[static_cast<std::size_t>(d.index)] = d.value;
    }

    // The setup the module now holds, or why the window cannot show it.
    ReadResult Result(FileKind kind) const {
        if (!any_) return ReadError{ReadFault::NoEffectMessages, Tr("Reader", "このファイルにはエフェクトの設定がありません")};
        ReadSetup out;
        out.kind = kind;
        for (int k = 0; k < kFxWordCount; ++k) {
            const int v = words_[static_cast<std::size_t>(k)];
            const ValueRange range = WordRange(k);
            if (!range.Contains(v)) {
                return ReadError{.fault = ReadFault::ValueOutOfRange,
                                 .message = Fill(Tr("Reader", "%1の値 %2 は範囲外です (%3～%4)"),
                                                 {SettingName(k), std::to_string(v), std::to_string(range.lo),
                                                  std::to_string(range.hi)}),
                                 .word = k,
                                 .value = v};
            }
            out.setup.cfg[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(v);
        }
        std::string name = NameFromBytes(name_);
        out.nameChanged = MendName(name) || nameMangled_;
        out.setup.name = std::move(name);
        ReadResult r;
        r.setup = std::move(out);
        return r;
    }

private:
    std::array<int, kFxWordCount> words_{};
    std::array<std::uint8_t, kFxNameMax> name_{};
    bool any_ = false;
    bool nameMangled_ = false;
};

// --- Standard MIDI File ----------------------------------------------------

// An effect message found in a track, with when it plays.
struct Timed {
    std::uint64_t time;
    DecodedPara para;
};

// Reads one track's events. Adds its effect messages to out in file order.
// Returns where the track is damaged, as an offset in the file, or nothing.
std::optional<smf::Damage> ReadTrack(const smf::Chunk& track, std::vector<Timed>& out) {
    smf::SysExHead split;  // a message split into an F0 packet and F7 continuations
    auto complete = [&](const smf::SysExHead& m, std::uint64_t time) {
        if (const auto para = Module::Decode(m.head(), m.total())) out.push_back(Timed{time, *para});
    };
    // Only system-exclusive events can hold the effect section's messages:
    // the walk skips the channel messages, which are most of a song.
    auto damage = smf::WalkTrack<smf::Channels::Skip>(track.body, [&](const smf::TrackEvent& e) {
        if (e.kind == smf::EventKind::Meta) return true;
        if (e.kind == smf::EventKind::Escape) {
            // Bytes sent as they are. Complete messages in them reach the
            // module like any other.
            smf::ForEachEscapedMessage(e.data, [&](const smf::SysExHead& m, std::size_t, std::size_t) {
                complete(m, e.time);
            });
            return true;
        }
        if (e.kind == smf::EventKind::SysEx) split.Start();
        for (const std::uint8_t b : e.data) split.Add(b);
        if (e.EndsMessage()) {
            split.Close();
            complete(split, e.time);
        }
        return true;
    });
    if (damage) damage->at += track.bodyAt();
    return damage;
}

}  // namespace

std::optional<ReadError> ReadSmfHeader(std::span<const std::uint8_t> data, SmfHeader& header) {
    // "MThd", its length (6 or more), format, tracks, division.
    if (data.size() < 14) return Damaged(Tr("Reader", "ヘッダーが途中で切れています"), data.size());
    const std::uint32_t headLen = smf::Be32(&data[4]);
    if (headLen < 6) return Damaged(Tr("Reader", "ヘッダーが短すぎます"), 4);
    if (data.size() - 8 < headLen) return Damaged(Tr("Reader", "ヘッダーの長さがファイルの末尾を越えています"), 4);
    header.format = static_cast<unsigned>(data[8] << 8 | data[9]);
    header.tracks = static_cast<unsigned>(data[10] << 8 | data[11]);
    header.division = static_cast<std::uint16_t>(data[12] << 8 | data[13]);
    header.end = 8 + static_cast<std::size_t>(headLen);
    if (header.format == 2)
        return ReadError{ReadFault::Unsupported, Tr("Reader", "SMF の形式 2 (独立したトラックの集まり) は読めません")};
    if (header.format > 2) return Damaged(Fill(Tr("Reader", "SMF の形式 %1 は不正です"), {std::to_string(header.format)}), 8);
    return std::nullopt;
}

namespace {

ReadResult ReadSmf(std::span<const std::uint8_t> data) {
    SmfHeader header;
    if (auto refused = ReadSmfHeader(data, header)) return *refused;
    // The division (ticks per quarter note or SMPTE frames) does not matter:
    // only the order of the events does.
    const unsigned format = header.format;
    std::vector<Timed> events;
    std::optional<smf::Damage> trackDamage;
    const auto damage = smf::WalkChunks(data, header.end, header.tracks, [&](const smf::Chunk& c) {
        if (!c.track) return true;  // someone else's business
        trackDamage = ReadTrack(c, events);
        return !trackDamage;
    });
    if (damage) return Damaged(*damage);
    if (trackDamage) return Damaged(*trackDamage);

    // Format 1 tracks play together: merge by time; a stable sort keeps the
    // track order for equal times and the file order within a track.
    if (format == 1)
        std::stable_sort(events.begin(), events.end(), [](const Timed& a, const Timed& b) { return a.time < b.time; });
    Module module;
    for (const Timed& t : events) module.Play(t.para);
    return module.Result(FileKind::Smf);
}

// --- PRT -------------------------------------------------------------------

ReadResult ReadPrt(std::span<const std::uint8_t> data) {
    if (data.size() < 8) return Damaged(Tr("Reader", "ヘッダーが途中で切れています"), data.size());
    const std::size_t w = static_cast<std::size_t>(data[6] | (data[7] << 8));
    const std::size_t have = data.size() - 8;
    // Vantreo writes the number of event bytes plus one, other programs the
    // number itself; either is fine. Bytes beyond the events are not ours.
    if (w > have + 1) return Damaged(Tr("Reader", "イベントの長さがファイルの末尾を越えています"), 6);
    std::size_t n = std::min(w, have);
    if (n % 4 == 1 && n == w) --n;  // a length word of N + 1 with more bytes after
    if (n % 4 != 0) return Damaged(Tr("Reader", "イベントが途中で切れています"), 8 + n - n % 4);

    Module module;
    smf::SysExHead c;
    bool inBlock = false;  // after a start event, until its message closed
    std::size_t blockAt = 0;
    for (std::size_t at = 8; at < 8 + n; at += 4) {
        const std::uint8_t* e = &data[at];
        if (e[0] == 0x98) {
            if (inBlock) return Damaged(Tr("Reader", "エクスクルーシブに F7 がありません"), blockAt);
            inBlock = true;
            blockAt = at;
            c.Start();
            continue;
        }
        if (e[0] == 0xF7) {
            // A continuation carries two bytes; after the closing F7 the rest
            // is filler.
            if (!inBlock) continue;
            for (int i = 2; i < 4 && inBlock; ++i) {
                if (e[i] >= 0x80 && e[i] != 0xF7) return Damaged(Tr("Reader", "エクスクルーシブのデータが不正です"), at);
                c.Add(e[i]);
                if (e[i] == 0xF7) {
                    inBlock = false;
                    if (const auto para = Module::Decode(c.head(), c.total())) module.Play(*para);
                }
            }
            continue;
        }
        if (inBlock) return Damaged(Tr("Reader", "エクスクルーシブに F7 がありません"), blockAt);
        // Notes, controllers and the like are not the effect section's.
    }
    if (inBlock) return Damaged(Tr("Reader", "エクスクルーシブに F7 がありません"), blockAt);
    return module.Result(FileKind::Prt);
}

// --- Raw system exclusive ----------------------------------------------------

ReadResult ReadSyx(std::span<const std::uint8_t> data) {
    Module module;
    smf::SysExHead c;
    std::size_t start = 0;
    for (std::size_t at = 0; at < data.size(); ++at) {
        const std::uint8_t b = data[at];
        if (!c.open()) {
            if (b != 0xF0) return Damaged(Fill(Tr("Reader", "メッセージの間に余分なバイト %1 があります"), {smf::HexByte(b)}), at);
            c.Start();
            start = at;
            continue;
        }
        if (b >= 0x80 && b != 0xF7) return Damaged(Tr("Reader", "システムエクスクルーシブに F7 がありません"), start);
        c.Add(b);
        if (b == 0xF7) {
            c.Close();
            if (const auto para = Module::Decode(c.head(), c.total())) module.Play(*para);
        }
    }
    if (c.open()) return Damaged(Tr("Reader", "システムエクスクルーシブに F7 がありません"), start);
    return module.Result(FileKind::Syx);
}

}  // namespace

ReadResult ReadSetupBytes(std::span<const std::uint8_t> data) {
    if (data.size() > kMaxReadSize) return ReadError{ReadFault::TooLarge, TooLargeText()};
    // The kind is told by the content, not by the file name.
    static constexpr std::uint8_t kSmfMagic[] = {'M', 'T', 'h', 'd'};
    static constexpr std::uint8_t kPrtMagic[] = {'R', 'C', 'P', 'P', 'R', 0x01};
    if (data.size() >= 4 && std::equal(std::begin(kSmfMagic), std::end(kSmfMagic), data.begin())) return ReadSmf(data);
    if (data.size() >= 6 && std::equal(std::begin(kPrtMagic), std::end(kPrtMagic), data.begin())) return ReadPrt(data);
    if (!data.empty() && data[0] == 0xF0) return ReadSyx(data);
    return ReadError{ReadFault::UnknownKind,
                     Tr("Reader", "MIDI ファイル (.mid)、PRT ファイル (.prt)、SysEx ファイル (.syx) のどれでもありません")};
}

bool IsEffectMessage(const std::uint8_t* head, std::size_t total) { return Module::Decode(head, total).has_value(); }

}  // namespace vantreo
