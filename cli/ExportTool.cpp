// The run of the export tool: the command line read, then the steps of a
// job in their order. Everything that can stop the run without writing
// (the options, the file to start from, the song to write into, a song an
// output would replace) is checked before the first output is made.
#include "cli/ExportTool.h"

#include <cstdint>
#include <exception>
#include <sstream>

#include "cli/Messages.h"
#include "cli/Options.h"
#include "cli/Send.h"
#include "fileio/SafeFile.h"
#include "fileio/Scan.h"
#include "fileio/SetupFile.h"
#include "fileio/SongFile.h"
#include "formats/FileFormats.h"
#include "formats/Reader.h"
#include "formats/Song.h"
#include "model/Cp932.h"
#include "model/IoError.h"
#include "model/ValueLists.h"
#include "platform/Platform.h"
#include "translations/CoreTexts.h"

namespace vantreo::cli {

std::string ShowLine(const FxSetup& setup, int word) {
    auto text = [](const auto& list, int v) -> std::string {
        return v >= 0 && v < static_cast<int>(list.size()) ? std::string(list[static_cast<std::size_t>(v)])
                                                           : "(out of range: " + std::to_string(v) + ")";
    };
    const int v = setup.cfg[static_cast<std::size_t>(word)];
    if (word == Place) return "Place:          " + text(Placements, v);
    const int fx = SlotOfWord(word);
    std::string line = "FX" + std::to_string(fx + 1) + " ";
    if (word == TypeWord(fx)) return line + "type:       " + text(EffectTypes, v);
    if (word == AmountWord(fx)) return line + "intensity:  " + std::to_string(v);
    if (word == SourceWord(fx)) return line + "source:     " + text(Sources, v);
    line += word == Efct1Word(fx) ? "balance 1:  " : "balance 2:  ";
    line += std::to_string(v);
    line += " (";
    line += BalanceText(v);
    line += ")";
    return line;
}

std::string ShowNameLine(const FxSetup& setup) { return "Name:           \"" + Cp932ToUtf8(setup.name) + "\""; }

std::string ShowText(const FxSetup& setup) {
    std::string s;
    for (int fx = 0; fx < 2; ++fx) {
        for (const int word : {TypeWord(fx), AmountWord(fx), SourceWord(fx), Efct1Word(fx), Efct2Word(fx)}) {
            s += ShowLine(setup, word);
            s += '\n';
        }
    }
    s += ShowLine(setup, Place);
    s += '\n';
    s += ShowNameLine(setup);
    s += '\n';
    return s;
}

std::string SysExLine(const ParaMsg& m) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string line;
    for (const std::uint8_t b : SysExOf(m)) {
        if (!line.empty()) line += ' ';
        line += kHex[b >> 4];
        line += kHex[b & 0x0F];
    }
    return line;
}

namespace {

// The song of --into: its bytes, read before anything is written, and the
// writer that makes the new song from them only as it goes out.
struct SongInput {
    FileContents bytes;
    std::optional<SongWriter> writer;
};

// The song written to standard output as it is made. A stream that fails
// takes nothing more.
class StreamSink final : public ByteSink {
public:
    explicit StreamSink(std::ostream& out) : out_(out) {}
    void Write(std::span<const std::uint8_t> bytes) override {
        if (!ok) return;
        out_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ok = static_cast<bool>(out_);
    }
    bool ok = true;

private:
    std::ostream& out_;
};

// A text for standard output (--help, --version): status 0 if it got there.
int Reply(std::ostream& out, const std::string& text) {
    out << text;
    return out.flush() ? kExitOk : kExitFileError;
}

// The setup to export: the factory setup, or the one of --from, under what
// the options set. Nothing if the file cannot be used; a file whose name
// had characters replaced is used, with a warning.
std::optional<FxSetup> StartingSetup(const ExportJob& job, std::ostream& err) {
    if (!job.fromPath) return job.setup;
    const ReadResult read = ReadSetupFile(*job.fromPath);
    if (!read) {
        FileErrorLine(err, *job.fromPath, ErrorBoxText(read.error.message));
        return std::nullopt;
    }
    if (read.setup->nameChanged && !job.nameGiven) FileErrorLine(err, *job.fromPath, ErrorBoxText(NameChangedText()));
    return StartFrom(read.setup->setup, job);
}

// Reads and checks the song of --into, if any, so that a song that cannot
// be used stops the run with nothing written.
bool ReadSong(const ExportJob& job, const ParaList& list, SongInput& song, std::ostream& err) {
    if (!job.intoPath) return true;
    if (auto error = ReadSongBytes(*job.intoPath, song.bytes)) {
        FileErrorLine(err, *job.intoPath, ErrorBoxText(error->message));
        return false;
    }
    song.writer.emplace(song.bytes.bytes(), list);
    if (!*song.writer) {
        FileErrorLine(err, *job.intoPath, ErrorBoxText(song.writer->error().message));
        return false;
    }
    return true;
}

// A song named as an output would be lost under a setup file; that takes
// --force. Files without channel messages (setup files, .prt, .syx, files
// that are not MIDI) are replaced as always. The song given to --into is
// looked for by the file itself, whatever the name or link: an output
// there (--into-copy too) would replace the song, whatever it holds.
bool KeepsSongs(const ExportJob& job, std::ostream& err) {
    if (job.force) return true;
    auto keeps = [&](const std::string& opt, const std::optional<std::string>& path) {
        if (!path || *path == kStdoutName) return true;
        if (job.intoPath && IsSameFile(*job.intoPath, *path)) {
            ErrorLine(err, opt + " " + ShownName(*path) + ": this is the song of --into " + ShownName(*job.intoPath) +
                               " (the same file, by this name or through a link) and would be replaced; " +
                               (&path == &job.intoCopyPath ? "leave out --into-copy to write into the song itself, "
                                                           : "name another file, ") +
                               "or give --force to replace it.");
            return false;
        }
        if (!IsSongFile(*path)) return true;
        ErrorLine(err, opt + " " + ShownName(*path) +
                           ": this file is a song (a MIDI file with notes or other channel messages) and would be "
                           "lost; write the setup into it with --into, or give --force to replace it.");
        return false;
    };
    for (const auto& [opt, path] : FileOutputs(job)) {
        if (!keeps(opt, *path)) return false;
    }
    return keeps("--into-copy", job.intoCopyPath);
}

// The file outputs in a fixed order, then the song; the first failure ends
// the run. Each goes to its file, or to standard output for "-".
bool WriteFiles(const ExportJob& job, const ParaList& list, const SongInput& song, std::ostream& out,
                std::ostream& err) {
    const std::string* current = nullptr;
    try {
        for (const FileFormat& format : kFileFormats) {
            const std::optional<std::string>& path = OutputPath(job, format.kind);
            if (!path) continue;
            current = &*path;
            if (*path == kStdoutName) {
                const Bytes bytes = FileBytes(format, list);
                out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
                if (!out.flush()) {
                    ErrorLine(err, "the file could not be written to standard output");
                    return false;
                }
            } else {
                ExportFile(format, *path, list);
            }
        }
        if (song.writer) {
            const std::string& target = job.intoCopyPath ? *job.intoCopyPath : *job.intoPath;
            current = &target;
            if (target == kStdoutName) {
                StreamSink sink(out);
                song.writer->WriteTo(sink);
                if (!sink.ok || !out.flush()) {
                    ErrorLine(err, "the song could not be written to standard output");
                    return false;
                }
            } else {
                WriteFileSafely(target, [&](ByteSink& sink) { song.writer->WriteTo(sink); });
            }
            if (song.writer->report().NoteTooEarly())
                FileErrorLine(err, *job.intoPath, SongEarlyNoteText(song.writer->report()));
        }
    } catch (const IoError& e) {
        // The same text the editor's error box shows for this failure.
        FileErrorLine(err, *current, ErrorBoxText(e.what()));
        return false;
    } catch (const std::exception& e) {
        FileErrorLine(err, *current, e.what());
        return false;
    }
    return true;
}

// --scan: a line for each file with a setup on standard output, one for
// each without on standard error. Status 0 once the folder could be read.
int RunScan(const std::string& folder, std::ostream& out, std::ostream& err) {
    auto text = [](const auto& list, int v) -> std::string {
        return v >= 0 && v < static_cast<int>(list.size()) ? std::string(list[static_cast<std::size_t>(v)])
                                                           : std::to_string(v);
    };
    bool written = true;
    const std::optional<std::string> refused = ScanFolder(folder, [&](const ScanItem& item) {
        if (!item.setup) {
            FileErrorLine(err, item.path, ErrorBoxText(item.why));
            return true;
        }
        // The path as messages show it: a tab or a line break in a name
        // cannot break the line into other fields.
        const FxSetup& s = item.setup->setup;
        out << ShownName(item.path) << '\t' << Cp932ToUtf8(s.name) << '\t' << text(EffectTypes, s.cfg[static_cast<std::size_t>(TypeWord(0))])
            << '\t' << text(EffectTypes, s.cfg[static_cast<std::size_t>(TypeWord(1))]) << '\t' << text(Placements, s.cfg[Place]) << '\n';
        written = static_cast<bool>(out);
        return written;
    });
    if (refused) {
        FileErrorLine(err, folder, ErrorBoxText(*refused));
        return kExitFileError;
    }
    if (!written || !out.flush()) {
        ErrorLine(err, "the list could not be written to standard output");
        return kExitFileError;
    }
    return kExitOk;
}

// --print and --show, after the files.
bool PrintTexts(const ExportJob& job, const FxSetup& setup, const ParaList& list, std::ostream& out,
                std::ostream& err) {
    if (job.print) {
        for (std::int32_t i = 0; i < list.count; ++i) out << SysExLine(list.msg[static_cast<std::size_t>(i)]) << '\n';
        if (!out.flush()) {
            ErrorLine(err, "the messages could not be written to standard output");
            return false;
        }
    }
    if (job.show) {
        out << ShowText(setup);
        if (!out.flush()) {
            ErrorLine(err, "the setup could not be written to standard output");
            return false;
        }
    }
    return true;
}

// The language of the run's core texts: --lang, else VANTREO_LANG, else
// Japanese. A VANTREO_LANG the tool does not know is named in a warning and
// the run goes on: it is set once for every run of a session or a script,
// where stopping each of them for it would stop them all, but a value taken
// silently would hide the mistake.
Language RunLanguage(const ExportJob& job, const EnvironmentLookup& environment, std::ostream& err) {
    if (job.language) return *job.language;
    const std::optional<std::string> value = environment(kLanguageVariable);
    if (!value || value->empty()) return Language::Japanese;
    if (const std::optional<Language> chosen = LanguageFromCode(*value)) return *chosen;
    ErrorLine(err, std::string(kLanguageVariable) + ": unknown language " + Quoted(*value) +
                       " (it takes ja or en); the messages stay in Japanese.");
    return Language::Japanese;
}

}  // namespace

int RunExportTool(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    return RunExportTool(args, out, err, [](const char* name) { return platform::EnvironmentValue(name); });
}

int RunExportTool(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                  const EnvironmentLookup& environment) {
    const ParsedArgs parsed = ParseExportArgs(args);
    if (const auto* e = std::get_if<UsageError>(&parsed)) {
        ErrorLine(err, e->message);
        err << "Try \"" << kToolName << " --help\" for the options.\n";
        return kExitUsage;
    }
    if (std::holds_alternative<ShowHelp>(parsed)) return Reply(out, HelpText());
    if (std::holds_alternative<ShowVersion>(parsed)) return Reply(out, VersionText());

    const ExportJob& job = std::get<ExportJob>(parsed);
    // Before anything that can make a text of the core.
    UseCoreLanguage(RunLanguage(job, environment, err));
    if (job.scanPath) return RunScan(*job.scanPath, out, err);
    const std::optional<FxSetup> setup = StartingSetup(job, err);
    if (!setup) return kExitFileError;
    const ParaList list = ParaRec(*setup);
    SongInput song;
    if (!ReadSong(job, list, song, err) || !KeepsSongs(job, err) || !WriteFiles(job, list, song, out, err) ||
        !PrintTexts(job, *setup, list, out, err))
        return kExitFileError;
    return RunLiveOutput(job, *setup, out, err);
}

}  // namespace vantreo::cli
