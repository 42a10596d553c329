#include "formats/Reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "safefile/IoError.h"
#include "model/NameRule.h"
#include "model/ParaList.h"
#include "model/ValueLists.h"
#include "platform/Platform.h"
#include "formats/SmfTrack.h"

namespace vantreo {
namespace {

// --- Errors ----------------------------------------------------------------

ReadResult Fail(ReadFault fault, std::string message) {
    ReadResult r;
    r.error.fault = fault;
    r.error.message = std::move(message);
    return r;
}

ReadResult Damaged(const std::string& what, std::size_t offset) {
    return Fail(ReadFault::Damaged,
                "ファイルが壊れています: " + what + " (位置 " + std::to_string(offset) + ")");
}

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
        if (!any_) return Fail(ReadFault::NoEffectMessages, "このファイルにはエフェクトの設定がありません");
        ReadSetup out;
        out.kind = kind;
        for (int k = 0; k < kFxWordCount; ++k) {
            const int v = words_[static_cast<std::size_t>(k)];
            const ValueRange range = WordRange(k);
            if (!range.Contains(v)) {
                ReadResult r = Fail(ReadFault::ValueOutOfRange,
                                    SettingName(k) + "の値 " + std::to_string(v) + " は範囲外です (" +
                                        std::to_string(range.lo) + "～" + std::to_string(range.hi) + ")");
                r.error.word = k;
                r.error.value = v;
                return r;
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

std::uint32_t Be32(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

// An effect message found in a track, with when it plays.
struct Timed {
    std::uint64_t time;
    DecodedPara para;
};

// Reads one track's events. Adds its effect messages to out in file order.
// Returns an empty result on success, otherwise why the track is damaged.
std::optional<ReadResult> ReadTrack(std::span<const std::uint8_t> data, std::size_t base, std::vector<Timed>& out) {
    smf::SysExHead split;  // a message split into an F0 packet and F7 continuations
    auto complete = [&](const smf::SysExHead& m, std::uint64_t time) {
        if (const auto para = Module::Decode(m.head(), m.total())) out.push_back(Timed{time, *para});
    };
    // Only system-exclusive events can hold the effect section's messages:
    // the walk skips the channel messages, which are most of a song.
    const auto damage = smf::WalkTrack<smf::Channels::Skip>(data, [&](const smf::TrackEvent& e) {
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
    if (damage) return Damaged(damage->what, base + damage->at);
    return std::nullopt;
}

ReadResult ReadSmf(std::span<const std::uint8_t> data) {
    // Header chunk: "MThd", its length (6 or more), format, tracks, division.
    if (data.size() < 14) return Damaged("ヘッダーが途中で切れています", data.size());
    const std::uint32_t headLen = Be32(&data[4]);
    if (headLen < 6) return Damaged("ヘッダーが短すぎます", 4);
    if (data.size() - 8 < headLen) return Damaged("ヘッダーの長さがファイルの末尾を越えています", 4);
    const unsigned format = static_cast<unsigned>(data[8] << 8 | data[9]);
    const unsigned tracks = static_cast<unsigned>(data[10] << 8 | data[11]);
    // The division (ticks per quarter note or SMPTE frames) does not matter:
    // only the order of the events does.
    if (format == 2)
        return Fail(ReadFault::Unsupported, "SMF の形式 2 (独立したトラックの集まり) は読めません");
    if (format > 2) return Damaged("SMF の形式 " + std::to_string(format) + " は不正です", 8);

    std::vector<Timed> events;
    std::size_t pos = 8 + static_cast<std::size_t>(headLen);
    unsigned found = 0;
    while (found < tracks) {
        if (data.size() - pos < 8) return Damaged("トラックが足りません", pos);
        const std::uint32_t len = Be32(&data[pos + 4]);
        const bool isTrack = std::memcmp(&data[pos], "MTrk", 4) == 0;
        const std::size_t body = pos + 8;
        if (data.size() - body < len) return Damaged("チャンクの長さがファイルの末尾を越えています", pos + 4);
        if (isTrack) {
            if (auto bad = ReadTrack(data.subspan(body, len), body, events)) return std::move(*bad);
            ++found;
        }
        // Any other chunk is someone else's business and is skipped.
        pos = body + len;
    }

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
    if (data.size() < 8) return Damaged("ヘッダーが途中で切れています", data.size());
    const std::size_t w = static_cast<std::size_t>(data[6] | (data[7] << 8));
    const std::size_t have = data.size() - 8;
    // Vantreo writes the number of event bytes plus one, other programs the
    // number itself; either is fine. Bytes beyond the events are not ours.
    if (w > have + 1) return Damaged("イベントの長さがファイルの末尾を越えています", 6);
    std::size_t n = std::min(w, have);
    if (n % 4 == 1 && n == w) --n;  // a length word of N + 1 with more bytes after
    if (n % 4 != 0) return Damaged("イベントが途中で切れています", 8 + n - n % 4);

    Module module;
    smf::SysExHead c;
    bool inBlock = false;  // after a start event, until its message closed
    std::size_t blockAt = 0;
    for (std::size_t at = 8; at < 8 + n; at += 4) {
        const std::uint8_t* e = &data[at];
        if (e[0] == 0x98) {
            if (inBlock) return Damaged("エクスクルーシブに F7 がありません", blockAt);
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
                if (e[i] >= 0x80 && e[i] != 0xF7) return Damaged("エクスクルーシブのデータが不正です", at);
                c.Add(e[i]);
                if (e[i] == 0xF7) {
                    inBlock = false;
                    if (const auto para = Module::Decode(c.head(), c.total())) module.Play(*para);
                }
            }
            continue;
        }
        if (inBlock) return Damaged("エクスクルーシブに F7 がありません", blockAt);
        // Notes, controllers and the like are not the effect section's.
    }
    if (inBlock) return Damaged("エクスクルーシブに F7 がありません", blockAt);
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
            if (b != 0xF0) return Damaged("メッセージの間に余分なバイト " + smf::HexByte(b) + " があります", at);
            c.Start();
            start = at;
            continue;
        }
        if (b >= 0x80 && b != 0xF7) return Damaged("システムエクスクルーシブに F7 がありません", start);
        c.Add(b);
        if (b == 0xF7) {
            c.Close();
            if (const auto para = Module::Decode(c.head(), c.total())) module.Play(*para);
        }
    }
    if (c.open()) return Damaged("システムエクスクルーシブに F7 がありません", start);
    return module.Result(FileKind::Syx);
}

// --- The file ----------------------------------------------------------------

// The code of IoError for a failure to open or read a file. Reading, unlike
// creating, tells a missing file (2) from a missing folder on the way (3).
int ReadIoCode(int err, const std::string& path) {
    if (err == ENOENT) {
        std::error_code ec;
        const auto parent = std::filesystem::absolute(platform::PathFromUtf8(path), ec).parent_path();
        if (!ec && !std::filesystem::is_directory(parent, ec)) return iocode::PathNotFound;
        return iocode::FileNotFound;
    }
    return IoCodeFromErrno(err);
}

ReadResult IoFail(int code) {
    ReadResult r = Fail(ReadFault::Io, IoErrorText(code));
    r.error.ioCode = code;
    return r;
}

ReadResult TooLarge() { return Fail(ReadFault::TooLarge, "ファイルが大きすぎます (16 MiB まで)"); }

ReadResult NotRegularFile() {
    return Fail(ReadFault::NotRegularFile, "通常のファイルではありません (FIFO やデバイスからは読み込みません)");
}

}  // namespace

std::string SettingName(int word) {
    switch (word) {
    case Fx1Type: return "FX1 のエフェクトタイプ";
    case Fx1Amount: return "FX1 のモジュレーションの強さ (INT)";
    case Fx1Source: return "FX1 のモジュレーションソース (Source)";
    case Fx2Type: return "FX2 のエフェクトタイプ";
    case Fx2Amount: return "FX2 のモジュレーションの強さ (INT)";
    case Fx2Source: return "FX2 のモジュレーションソース (Source)";
    case Place: return "エフェクトの接続 (Place)";
    case Fx1Efct1: return "FX1 のバランス1";
    case Fx2Efct1: return "FX2 のバランス1";
    case Fx1Efct2: return "FX1 のバランス2";
    case Fx2Efct2: return "FX2 のバランス2";
    default: return "?";
    }
}

ReadResult ReadSetupBytes(std::span<const std::uint8_t> data) {
    if (data.size() > kMaxReadSize) return TooLarge();
    // The kind is told by the content, not by the file name.
    static constexpr std::uint8_t kSmfMagic[] = {'M', 'T', 'h', 'd'};
    static constexpr std::uint8_t kPrtMagic[] = {'R', 'C', 'P', 'P', 'R', 0x01};
    if (data.size() >= 4 && std::equal(std::begin(kSmfMagic), std::end(kSmfMagic), data.begin())) return ReadSmf(data);
    if (data.size() >= 6 && std::equal(std::begin(kPrtMagic), std::end(kPrtMagic), data.begin())) return ReadPrt(data);
    if (!data.empty() && data[0] == 0xF0) return ReadSyx(data);
    return Fail(ReadFault::UnknownKind,
                "MIDI ファイル (.mid)、PRT ファイル (.prt)、SysEx ファイル (.syx) のどれでもありません");
}

bool IsEffectMessage(const std::uint8_t* head, std::size_t total) { return Module::Decode(head, total).has_value(); }

namespace {

// Reads the whole file into data (used bytes of it), held to kMaxReadSize.
std::optional<ReadError> ReadWhole(const std::string& path, std::unique_ptr<std::uint8_t[]>& data, std::size_t& used) {
    auto failed = [](ReadResult r) { return std::optional<ReadError>(std::move(r.error)); };
    // A FIFO, a device or a socket is refused without being opened (see
    // OpenForReading): the reader never waits and never sets off a device.
    const int fd = platform::OpenForReading(path);
    if (fd < 0 && errno == ENODEV) return failed(NotRegularFile());
    if (fd < 0) return failed(IoFail(ReadIoCode(errno, path)));
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};

    struct stat st {};
    if (::fstat(fd, &st) != 0) return failed(IoFail(ReadIoCode(errno, path)));
    if (S_ISDIR(st.st_mode)) return failed(IoFail(iocode::AccessDenied));
    if (!S_ISREG(st.st_mode)) return failed(NotRegularFile());
    // The size first: a huge file is refused without reading a byte of it.
    if (static_cast<std::uint64_t>(st.st_size) > kMaxReadSize) return failed(TooLarge());

    // Read straight into a buffer of the file's size plus one byte, so that a
    // file that grew since is still held to the limit. The buffer is not
    // cleared first: only what was read is used.
    std::size_t capacity = static_cast<std::size_t>(st.st_size) + 1;
    data.reset(new std::uint8_t[capacity]);
    used = 0;
    for (;;) {
        if (used == capacity) {
            if (used > kMaxReadSize) return failed(TooLarge());
            const std::size_t bigger = std::min(capacity * 2, kMaxReadSize + 1);
            std::unique_ptr<std::uint8_t[]> grown(new std::uint8_t[bigger]);
            std::memcpy(grown.get(), data.get(), used);
            data = std::move(grown);
            capacity = bigger;
        }
        const ssize_t got = ::read(fd, data.get() + used, capacity - used);
        if (got < 0) {
            if (errno == EINTR) continue;
            return failed(IoFail(ReadIoCode(errno, path)));
        }
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
        if (used > kMaxReadSize) return failed(TooLarge());
    }
    return std::nullopt;
}

}  // namespace

std::optional<ReadError> ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& out) {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t used = 0;
    if (auto error = ReadWhole(path, data, used)) return error;
    out.assign(data.get(), data.get() + used);
    return std::nullopt;
}

ReadResult ReadSetupFile(const std::string& path) {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t used = 0;
    if (auto error = ReadWhole(path, data, used)) {
        ReadResult r;
        r.error = std::move(*error);
        return r;
    }
    return ReadSetupBytes(std::span<const std::uint8_t>(data.get(), used));
}

}  // namespace vantreo
