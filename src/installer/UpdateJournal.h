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
// File layout (little-endian): "VUJN", UInt16 version (1), UInt16 0, UInt32
// payload length, UInt32 CRC-32 of the payload, then the payload: Byte
// phase, Byte flags (bit 0: the procedure created the folder), the folder,
// then three lists (old files, old folders, new files), each a UInt32 count
// of texts; a text is a UInt32 count of UTF-16 units and the units. The
// lists hold paths relative to the folder.
#pragma once

#include <cstdint>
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

// The journal file's bytes, and back. DecodeJournal is false for anything
// that is not a whole journal of this version (wrong magic or version, a
// length or checksum that does not match, a field beyond the end, a path
// that leaves the folder); the journal is then untouched.
std::string EncodeJournal(const TJournal& journal);
bool DecodeJournal(const std::string& bytes, TJournal& journal);

// %LOCALAPPDATA%\Veltrim\Journal (the temporary folder's Veltrim\Journal
// when the variable is not set): per user, kept across restarts, never
// inside an installation folder.
std::u16string JournalFolder();
// The journal of an installation folder.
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
  // Replaces the journal by the record, written through; false when it
  // could not be (the old record, if any, then stands).
  bool Write(const TJournal& journal);
  // Deletes the journal and lets go of the lock.
  void Remove();

private:
  std::u16string FPath, FNewPath;
  TKernelHandle FLock;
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

// What the start-up found and did about one journal.
struct TRecoveryOutcome {
  enum TKind {
    rkRolledBack,  // the old version is back
    rkCompleted,   // the new version was kept
    rkIncomplete,  // some file could not be put in place; the journal stays
    rkDamaged,     // the journal could not be read; nothing was touched
  };
  TKind Kind;
  std::u16string Folder;   // the installation folder (empty when damaged)
  std::u16string Journal;  // the journal file
};

// Puts back or finishes every interrupted procedure whose journal no living
// installer holds. Restartable: ended halfway, the next call finishes it.
// A damaged journal is renamed to "<id>.damaged" and reported once.
std::vector<TRecoveryOutcome> RecoverInterruptedProcedures();
// The message for the user (translated, code page 1250 sentences and the
// paths whole).
std::u16string RecoveryMessage(const TRecoveryOutcome& outcome);
// The message when a procedure finds its folder's journal unfinished.
std::u16string UnfinishedJournalMessage(const std::u16string& folder);
