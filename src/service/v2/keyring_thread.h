#pragma once
// Every call into the keyring library, made on one thread of its own that
// lives as long as the process. The library keeps a single queue of jobs, a
// plain object of whichever thread used it first, and tells it of a job's end
// through the job's pointer in an event posted to that thread: used from the
// window's thread and a worker's, it reached a job already gone (a crash in
// the window's event handling) or never heard that one had ended (every later
// job then waited for ever). Here each job is made, run and deleted on that
// one thread, and a caller waits for its answer a bounded time, with no event
// loop of its own.

#include <QByteArray>
#include <QString>
#include <chrono>
#include <string>

namespace pixhoard::v2 {

enum class KeyringRequest { Read, Write, Delete };

enum class KeyringOutcome {
  Done,      // read, written or deleted (deleting nothing included)
  NotFound,  // a read found no entry
  Refused,   // the keyring answered with an error
  NoAnswer,  // none answered in time, or none can run (no application object)
};

struct KeyringAnswer {
  KeyringOutcome outcome = KeyringOutcome::NoAnswer;
  QByteArray data;     // what a read found
  std::string detail;  // the library's own words, for a log: never shown to the user as they are
};

// How long a caller waits: an answering keyring takes milliseconds; a locked
// one may wait for an unlock prompt no one sees.
inline constexpr std::chrono::milliseconds kKeyringWait{3000};

// Asks the keyring and waits at most `wait`. While an earlier request is
// still unanswered past its wait, a new one is not queued behind it: it gets
// NoAnswer at once. Needs a QCoreApplication; callable from any thread.
KeyringAnswer ask_keyring(KeyringRequest request, const QString& service, const QString& key,
                          const QByteArray& data = {},
                          std::chrono::milliseconds wait = kKeyringWait);

}  // namespace pixhoard::v2
