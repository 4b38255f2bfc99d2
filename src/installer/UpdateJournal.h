// The update journal: what an installation, update or uninstallation has
// done to the installation folder so far, kept outside that folder so that
// a run ended from outside (a killed process, a power loss) can be undone
// or finished by the next start of the installer.
//
// One journal per installation folder, in JournalFolder(): "<id>.journal"
// (the record), "<id>.lock" (held open, unshared, by the process working on
// it; deleted on close) and "<id>.new" (the next record while it is
// written). A record replaces the journal in one move, after it has been
// written through to the disk: a journal is always whole or absent.
//
// File layout (little-endian): "VUJN", UInt16 version (2), UInt16 0, UInt32
// payload length, the payload, then the HMAC-SHA256 of everything before it
// under the installation's journal key. The payload: Byte phase, Byte flags
// (bit 0: the procedure created the folder), the folder (in NormalPath
// form), then three lists (old files, old folders, new files), each a UInt32
// count of texts; a text is a UInt32 count of UTF-16 units and the units. The
// lists hold paths relative to the folder.
//
// Why a keyed MAC: the journal folder is the user's own, so any program the
// user runs can write a file there, and a journal makes the next start of the
// installer (which runs with administrator rights) delete and move files.
// The key is 32 random bytes made by the first procedure that needs it and
// kept in HKEY_LOCAL_MACHINE under a key whose access list admits only the
// administrators and the system: a program of the user can neither read it
// nor write it, so it cannot make a journal that the installer accepts.
// Beyond the MAC, a journal acts only on the installation registered in
// AppDir, under its own name, on a folder that passes the protected-folder
// check, and on paths that stay inside the folder with no link on the way.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/TUniqueHandle.h"

// How far the procedure came. Before Extracted the old version is put back;
// from Extracted on the new one is kept.
enum class TJournalPhase : uint8_t {
  Aside = 1,       // old files are being moved to their backup names
  Extracting = 2,  // all of them are aside; the pack is being extracted
  Extracted = 3,   // the pack is out; backups not yet handled
  Kept = 4,        // the backups of replaced files are gone
  Done = 5,        // dropped files are back; the settings are being written
};

struct TJournal {
  TJournalPhase Phase = TJournalPhase::Aside;
  std::u16string Destination;  // the installation folder, no trailing separator
  bool CreatedDestination = false;
  // Relative to Destination. Old files in listing order; the folders that
  // existed before; the pack's entries (from Extracting on): the only new
  // files that a roll-back removes.
  std::vector<std::u16string> OldFiles, OldFolders, NewFiles;
};

// The key that authenticates the journals of this installation.
using TJournalKey = std::array<unsigned char, 32>;
// The installation's key; none when there is none or it cannot be read.
std::optional<TJournalKey> ReadJournalKey();
// The installation's key, made (random, in its protected registry key) when
// there is none yet; none when it can be neither read nor made.
std::optional<TJournalKey> MakeJournalKey();
// Deletes the key with the installation's registration (uninstallation).
void DeleteJournalKey();

// The journal file's bytes, and back. DecodeJournal is false for anything
// that is not a whole journal of this version made with this key (wrong
// magic or version, a length or MAC that does not match, a field beyond the
// end, a path that leaves the folder); the journal is then untouched.
std::string EncodeJournal(const TJournal& journal, const TJournalKey& key);
bool DecodeJournal(const std::string& bytes, const TJournalKey& key, TJournal& journal);

// %LOCALAPPDATA%\Veltrim\Journal (the temporary folder's Veltrim\Journal
// when the variable is not set): per user, kept across restarts, never
// inside an installation folder.
std::u16string JournalFolder();
// The journal of an installation folder: its name is a hash of the folder's
// NormalPath, so that every spelling of one folder (letter case, short
// names, a link to it) has one journal and one lock.
std::u16string JournalPath(const std::u16string& destination);

// The journal of one procedure. It takes the folder's lock at construction;
// the journal stays on disk until Remove, so that a procedure ended early
// leaves it for the next start.
class TJournalWriter {
public:
  enum TState {
    jwReady,      // locked, no journal stands: the procedure may start
    jwBusy,       // another living installer works on this folder
    jwUnfinished, // a journal of an interrupted run that could not be recovered
    jwFailed,     // the journal folder cannot be written
  };

  explicit TJournalWriter(const std::u16string& destination);
  ~TJournalWriter();
  TJournalWriter(const TJournalWriter&) = delete;
  TJournalWriter& operator=(const TJournalWriter&) = delete;

  TState State() const { return FState; }
  // The folder as the journal names it (NormalPath of the destination).
  const std::u16string& Folder() const { return FFolder; }
  // Replaces the journal by the record, written through; false when it
  // could not be (the old record, if any, then stands).
  bool Write(const TJournal& journal);
  // Deletes the journal and lets go of the lock.
  void Remove();

private:
  std::u16string FFolder, FPath, FNewPath;
  TKernelHandle FLock;
  TJournalKey FKey{};
  TState FState = jwFailed;
};

// After a successful extraction, in two passes that the journal's phase
// separates (a file of the old version may bear another one's backup name,
// so that neither pass can be judged from the folder alone): first the
// backups of the files that the pack brought are deleted, then the files
// that it lacks get their backups back. Each pass can be run again after
// it was ended halfway. False when something could not be done.
bool DeleteReplacedBackups(const TJournal& journal);
bool RestoreDroppedFiles(const TJournal& journal);
// A pack that brings a file under an old file's backup name ("_a.txt"
// beside an old "a.txt") would overwrite that backup: before the extraction
// such backups move on to a displaced name that the journal's lists
// determine (the backup name with "~1", or the first free number), and
// every step below finds them there. NeedsDisplacedBackups tells whether the
// journal has any; DisplaceBackups moves them (false when one could not be
// moved: nothing may be extracted then). The journal must be on disk with
// its new files before the first one moves.
bool NeedsDisplacedBackups(const TJournal& journal);
bool DisplaceBackups(const TJournal& journal);
// Each old file back from its backup, wherever the backup is; the pack's
// other files stay. False when a backup could not be moved back.
bool PutOldFilesBack(const TJournal& journal);
// Puts the old version back as a journal from before Extracted describes
// it: the backups return, the pack's own files and the folders made for them
// go. Each step looks at what is there, so that it can be run again after it
// was ended halfway. False when a file could not be put back or removed.
bool RollBackJournal(const TJournal& journal);

// What the start-up found and did about one journal.
struct TRecoveryOutcome {
  enum TKind {
    rkRolledBack,  // the old version is back
    rkCompleted,   // the new version was kept
    rkIncomplete,  // some file could not be put in place; the journal stays
    rkDamaged,     // the journal could not be read or is not to be trusted;
                   // nothing was touched
  };
  TKind Kind;
  std::u16string Folder;   // the installation folder (empty when damaged)
  std::u16string Journal;  // the journal file
};

// Puts back or finishes every interrupted procedure whose journal no living
// installer holds. Restartable: ended halfway, the next call finishes it.
// `registered` is the AppDir registered when this run started: a journal
// acts only on that folder. A journal that is damaged, not made with the
// installation's key, not named after its folder, or that names another
// folder than the registered one, a protected or network folder, or a path
// that leaves the folder or passes a link, is renamed to "<id>.damaged",
// reported once, and nothing is touched. Without access to the key (a start
// without administrator rights) journals are left for a later start.
std::vector<TRecoveryOutcome> RecoverInterruptedProcedures(const std::optional<std::u16string>& registered);
// The message for the user (translated, code page 1250 sentences and the
// paths whole).
std::u16string RecoveryMessage(const TRecoveryOutcome& outcome);
// The message when a procedure finds its folder's journal unfinished.
std::u16string UnfinishedJournalMessage(const std::u16string& folder);
