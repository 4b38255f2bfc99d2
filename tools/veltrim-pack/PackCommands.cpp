/*
 * Defines the pack tool's command table and the commands that build, list, check and extract setup
 * packs; the key and signature commands come from SignatureCommands.h. Each command reads its
 * arguments in the order the table gives them and reports through TPackConsole. It returns 0 on
 * success and 1 on failure. Check and extract both go through RunExtractor, which drives
 * TExtractor and takes the entry count from its progress callback. Check points it at a scratch
 * folder that is removed afterwards.
 */
#include "PackCommands.h"

#include <windows.h>

#include <cstdio>

#include "SignatureCommands.h"
#include "TPackConsole.h"
#include "common/DateTime.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "common/Win32Text.h"
#include "core/Exception.h"
#include "core/TMemoryStream.h"
#include "odb/SetupPack.h"
#include "odb/TExtractor.h"
#include "odb/TODB.h"

namespace {

int CreateCommand(const std::vector<std::string>& arguments, TPackConsole& console) {
  const std::string& folder = arguments[0];
  const std::string& pack = arguments[1];
  try {
    // Each file CreatePack finishes is passed on to the console's progress display.
    const int32_t count = CreatePack(AnsiToWide(folder), AnsiToWide(pack), [&](int32_t done, int32_t total, const std::string& name) {
      console.Progress(done, total, name);
    });
    console.Out("Created " + pack + ": " + std::to_string(count) + " files.");
    return 0;
  } catch (const EODBError& e) {
    console.Error("Error: cannot write " + pack + ": " + e.Message());
  } catch (const Exception& e) {
    console.Error("Error: " + e.Message());
  } catch (const std::exception& e) {
    console.Error(std::string("Error: ") + e.what());
  }
  return 1;
}

std::string FormatTime(TDateTime time) {
  // A time that is not a file date prints a placeholder padded to 19 characters, the width of
  // "YYYY-MM-DD HH:MM:SS", so that the names stay in one column.
  if (!IsFileDateTime(time)) return "(no date)          ";
  const TDateTimeParts p = DecodeDateTime(time);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                p.Second);
  return text;
}

int ListCommand(const std::vector<std::string>& arguments, TPackConsole& console) {
  TODB odb("1");
  try {
    odb.OpenFile(AnsiToWide(arguments[0]), false);
    TSetupPackReader pack(odb);
    // Every block is inflated: a listed pack is one whose content reads.
    TMemoryStream content;
    TPackEntry entry;
    int64_t total = 0;
    // Next fills the entry and inflates its content, and returns false when no entries remain.
    // Sizes are right-aligned in 12 characters.
    while (pack.Next(entry, &content)) {
      total += entry.Size;
      char size[32];
      std::snprintf(size, sizeof size, "%12lld", static_cast<long long>(entry.Size));
      console.Out(std::string(size) + "  " + FormatTime(entry.Time) + "  " + entry.Name);
    }
    // The file count comes from the reader's Handled(), while the byte total is summed from the
    // listed sizes.
    console.Out(std::to_string(pack.Handled()) + " files, " + std::to_string(total) + " bytes.");
    return 0;
  } catch (const EODBError& e) {
    console.Error("Error: " + arguments[0] + ": " + e.Message());
  }
  return 1;
}

int RunExtractor(const std::u16string& pack, const std::u16string& folder, bool testOnly, TPackConsole& console) {
  TExtractor extractor;
  int32_t entries = 0;
  extractor.OnProgress = [&](TExtractor*, int32_t handled, int32_t total) {
    // The count is taken from the last total that progress reports; if progress is never called,
    // it stays 0.
    entries = total;
    console.Progress(handled, total, "");
  };
  std::u16string error;
  // Any result other than None prints the extractor's error text and fails.
  if (extractor.Extract(pack, folder, error, testOnly) != TExtractError::None) {
    console.Error(WideToAnsi(error));
    return 1;
  }
  console.Out((testOnly ? "Pack is sound: " : "Extracted ") + std::to_string(entries) + " files.");
  return 0;
}

int CheckCommand(const std::vector<std::string>& arguments, TPackConsole& console) {
  // A test-only extraction creates the folders of the pack: they go to a
  // scratch folder that is removed afterwards.
  std::u16string scratch = TempFileName(TempFolder(), u"vpk");
  if (scratch.empty()) {
    console.Error("Error: no temporary folder.");
    return 1;
  }
  // The temporary name is freed with DeleteFileW before ForceFolder makes a folder under it.
  DeleteFileW(W(scratch));
  ForceFolder(scratch);
  const int result = RunExtractor(AnsiToWide(arguments[0]), ShortPath(scratch), true, console);
  // The scratch folder is emptied and removed whatever the extraction's result was.
  DeleteFolderContents(scratch, true);
  RemoveDirectoryW(W(scratch));
  return result;
}

int ExtractCommand(const std::vector<std::string>& arguments, TPackConsole& console) {
  return RunExtractor(AnsiToWide(arguments[0]), AnsiToWide(arguments[1]), false, console);
}

}  // namespace

const std::vector<TPackCommand>& PackCommands() {
  // Each row gives the command name, its argument labels, the help line, the handler and one flag
  // per label. The literal "--key" is flagged false, and the placeholders are flagged true.
  static const std::vector<TPackCommand> commands = {
      {"create", {"FOLDER", "PACK"}, "build a setup pack from every file under FOLDER", CreateCommand, {true, true}},
      {"list", {"PACK"}, "list the files of a setup pack", ListCommand, {true}},
      {"check", {"PACK"}, "read and inflate the whole pack without writing files", CheckCommand, {true}},
      {"extract", {"PACK", "FOLDER"}, "extract a setup pack as the installer does", ExtractCommand, {true, true}},
      {"keygen", {"PRIVATE", "PUBLIC"}, "make an Ed25519 key pair for signing packs", KeygenCommand, {true, true}},
      {"sign", {"--key", "PRIVATE", "PACK"}, "sign a setup pack in place", SignCommand, {false, true, true}},
      {"verify", {"--key", "PUBLIC", "PACK"}, "exit 0 only for a valid signature by that key", VerifyCommand,
       {false, true, true}},
  };
  return commands;
}
