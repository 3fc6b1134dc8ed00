/*
 * Turns the program's argument list into a checked CliOptions. parse_options first scans the raw
 * arguments for a password, then lets QCommandLineParser read the options declared in add_options,
 * answers --help and --version before anything else, looks up the command word, and reads the
 * options every command shares. Fetch options go through read_fetch_options and are refused for
 * the other commands; read_unattended_options and the --repair check follow for all. Every refusal
 * is a usage_error whose text names the option, never its value.
 */
#include "cli/cli_options.h"

#include <QCommandLineParser>
#include <map>

#include "cli/exit_status.h"
#include "schedule/scheduled_command.h"

namespace pixhoard::cli {
namespace {

// Each long name is held once and used both to declare the option in add_options and to look it
// up, so the declaration and the lookups cannot drift apart.
const QString kUser = QStringLiteral("user");
const QString kOutput = QStringLiteral("output");
const QString kNoSsl = QStringLiteral("no-ssl");
const QString kProxy = QStringLiteral("proxy");
const QString kPasswordFile = QStringLiteral("password-file");
const QString kPasswordCommand = QStringLiteral("password-command");
const QString kAll = QStringLiteral("all");
const QString kAlbum = QStringLiteral("album");
const QString kMatch = QStringLiteral("match");
const QString kOverwrite = QStringLiteral("overwrite");
const QString kTransfers = QStringLiteral("transfers");
const QString kDryRun = QStringLiteral("dry-run");
const QString kFull = QStringLiteral("full");
const QString kJson = QStringLiteral("json");
const QString kNoSidecars = QStringLiteral("no-sidecars");
const QString kHelp = QStringLiteral("help");
const QString kVersion = QStringLiteral("version");
const QString kRepair = QStringLiteral("repair");
const QString kNewArchive = QStringLiteral("new-archive");
const QString kVerifyEvery = QStringLiteral("verify-every");
const QString kNotifySuccess = QStringLiteral("notify-success");
const QString kStaleDays = QStringLiteral("stale-days");

// The command word must match a key exactly: the map compares QStrings case-sensitively, so
// "Fetch" is an unknown command.
const std::map<QString, Command> kCommandNames = {{QStringLiteral("albums"), Command::Albums},
                                                  {QStringLiteral("fetch"), Command::Fetch},
                                                  {QStringLiteral("login"), Command::Login},
                                                  {QStringLiteral("logout"), Command::Logout},
                                                  {QStringLiteral("schedule"), Command::Schedule},
                                                  {QStringLiteral("status"), Command::Status},
                                                  {QStringLiteral("verify"), Command::Verify}};
// Quoted in both the no-command and the unknown-command errors; keep it in step with
// kCommandNames.
constexpr const char* kCommands = "albums, fetch, login, logout, schedule, status or verify";

// The options that only a fetch reads.
const QStringList kFetchOnly = {kAll,       kAlbum,  kMatch, kOverwrite,  kTransfers,
                                kDryRun,    kFull,   kJson,  kNoSidecars, kNewArchive};

// An option that takes a value, shown as value_name; the description stays empty because help_text
// carries the whole help.
QCommandLineOption valued(const QStringList& names, const QString& value_name) {
  return QCommandLineOption(names, QString(), value_name);
}

void add_options(QCommandLineParser& parser) {
  // Options after the command word are still read as options, so `fetch --all -o DIR` and `-o DIR
  // fetch --all` mean the same.
  parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
  // Only -u, -o and -h have short forms; every other option is long only.
  parser.addOptions({
      valued({QStringLiteral("u"), kUser}, QStringLiteral("USER")),
      valued({QStringLiteral("o"), kOutput}, QStringLiteral("DIR")),
      QCommandLineOption(kNoSsl),
      valued({kProxy}, QStringLiteral("URL")),
      valued({kPasswordFile}, QStringLiteral("FILE")),
      valued({kPasswordCommand}, QStringLiteral("CMD")),
      QCommandLineOption(kAll),
      valued({kAlbum}, QStringLiteral("ID")),
      valued({kMatch}, QStringLiteral("TEXT")),
      QCommandLineOption(kOverwrite),
      valued({kTransfers}, QStringLiteral("N")),
      QCommandLineOption(kDryRun),
      QCommandLineOption(kFull),
      QCommandLineOption(kJson),
      QCommandLineOption(kRepair),
      QCommandLineOption(kNoSidecars),
      QCommandLineOption(kNewArchive),
      valued({kVerifyEvery}, QStringLiteral("DAYS")),
      QCommandLineOption(kNotifySuccess),
      valued({kStaleDays}, QStringLiteral("DAYS")),
      QCommandLineOption(QStringList{QStringLiteral("h"), kHelp}),
      QCommandLineOption(kVersion),
  });
}

// A password on the command line is readable by every user of the machine:
// refuse it with a pointer to the safe ways, and without repeating it.
void refuse_password_argument(const QStringList& arguments) {
  // Starts at 1 to pass the program name, and stops at "--", after which every argument is
  // positional.
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument == QStringLiteral("--")) return;
    // Any argument beginning with -p counts, so both -p SECRET and -pSECRET are refused;
    // --password-file and --password-command begin with "--p" and pass.
    const bool short_form = argument.startsWith(QStringLiteral("-p"));
    if (short_form || argument == QStringLiteral("--password") ||
        argument.startsWith(QStringLiteral("--password="))) {
      // The message never quotes the argument, which would print the password.
      throw usage_error(
          "a password is never taken on the command line, where other users can read it; "
          "set PIXHOARD_PASSWORD, or give --password-file FILE or --password-command CMD");
    }
  }
}

// Called only where the option is set, so values holds at least one entry; a second occurrence of
// the same option is refused rather than one of them silently winning.
std::string single_value(const QCommandLineParser& parser, const QString& name) {
  const QStringList values = parser.values(name);
  if (values.size() > 1) throw usage_error("--" + name.toStdString() + " may be given once");
  return values.front().toStdString();
}

// Absent gives nullopt; present but empty gives an empty string, which callers check for
// themselves where it matters.
std::optional<std::string> optional_value(const QCommandLineParser& parser, const QString& name) {
  if (!parser.isSet(name)) return std::nullopt;
  return single_value(parser, name);
}

// A whole number from `low` to `high` given to --`name`.
int number_from(const std::string& text, const QString& name, int low, int high) {
  int value = 0;
  // At most five characters keeps value within 99999, far inside int, before the range check; an
  // empty text fails.
  bool digits = !text.empty() && text.size() <= 5;
  for (const char c : text) {
    // A non-digit clears digits and stops the sum, so "4x" and "-1" fail whatever their digits;
    // leading zeros pass, and "0016" reads as 16.
    if (c < '0' || c > '9') digits = false;
    if (digits) value = value * 10 + (c - '0');
  }
  // For example, --transfers 17 against low 1 and high 16 fails here; the message gives the range,
  // not the text.
  if (!digits || value < low || value > high) {
    throw usage_error("--" + name.toStdString() + " must be a number from " + std::to_string(low) +
                      " to " + std::to_string(high));
  }
  return value;
}

// 1 to 16; without --transfers, CliOptions keeps its default of 4.
int transfers_from(const std::string& text) {
  return number_from(text, kTransfers, kMinTransfers, kMaxTransfers);
}

// The options of an unattended run: fetch takes them, and schedule writes
// them into the run it schedules.
void read_unattended_options(const QCommandLineParser& parser, CliOptions& options) {
  // Both options are refused for every command but fetch and schedule, before any value is read.
  const bool takes = options.command == Command::Fetch || options.command == Command::Schedule;
  for (const QString& name : {kVerifyEvery, kNotifySuccess}) {
    if (!takes && parser.isSet(name)) {
      throw usage_error("--" + name.toStdString() + " applies to fetch and schedule only");
    }
  }
  // The build fails unless kDefaultVerifyEvery equals kScheduledCheckDays, keeping the two the
  // same number.
  static_assert(kDefaultVerifyEvery == kScheduledCheckDays, "one periodic check for every automatic backup");
  // schedule starts from 28 days and fetch from the 0 that CliOptions holds (never); an explicit
  // --verify-every replaces either, and any value from 0 to 3650 is accepted.
  if (options.command == Command::Schedule) options.verify_every = kDefaultVerifyEvery;
  if (parser.isSet(kVerifyEvery)) {
    options.verify_every = number_from(single_value(parser, kVerifyEvery), kVerifyEvery, 0, 3650);
  }
  // Only fetch and schedule can reach true here, since the loop above refuses the option for every
  // other command.
  options.notify_success = parser.isSet(kNotifySuccess);
  if (parser.isSet(kStaleDays)) {
    // --stale-days is for status only; without it stale_days stays empty.
    if (options.command != Command::Status) throw usage_error("--stale-days applies to status only");
    options.stale_days = number_from(single_value(parser, kStaleDays), kStaleDays, 0, 3650);
  }
}

void read_fetch_options(const QCommandLineParser& parser, CliOptions& options) {
  // Counts the selection options present: none, or two together such as --all with --match, is
  // refused.
  const int chosen = (parser.isSet(kAll) ? 1 : 0) + (parser.isSet(kAlbum) ? 1 : 0) +
                     (parser.isSet(kMatch) ? 1 : 0);
  if (chosen != 1) throw usage_error("fetch needs exactly one of --all, --album ID or --match TEXT");
  if (parser.isSet(kAll)) {
    options.selection = Selection::All;
  } else if (parser.isSet(kAlbum)) {
    options.selection = Selection::Albums;
    // --album may repeat: every value is kept in the order given, duplicates included, and an
    // empty one such as --album= is refused.
    for (const QString& id : parser.values(kAlbum)) {
      if (id.isEmpty()) throw usage_error("--album needs an album ID");
      options.album_ids.push_back(id.toStdString());
    }
  } else {
    options.selection = Selection::Match;
    // Unlike --album, --match may be given once only.
    options.match = single_value(parser, kMatch);
    if (options.match.empty()) throw usage_error("--match needs a text to look for");
  }
  // Flags read as set or not; options left out keep the CliOptions defaults, so transfers stays 4
  // and sidecars stays true.
  options.overwrite = parser.isSet(kOverwrite);
  if (parser.isSet(kTransfers)) options.transfers = transfers_from(single_value(parser, kTransfers));
  options.dry_run = parser.isSet(kDryRun);
  options.full = parser.isSet(kFull);
  options.json = parser.isSet(kJson);
  options.sidecars = !parser.isSet(kNoSidecars);
  options.new_archive = parser.isSet(kNewArchive);
}

}  // namespace

CliOptions parse_options(const QStringList& arguments) {
  // Runs on the raw list before parse, so a password argument is refused whatever the parser would
  // make of it.
  refuse_password_argument(arguments);
  QCommandLineParser parser;
  add_options(parser);
  // A parse failure, such as an unknown option or a missing value, ends with Qt's own error text.
  if (!parser.parse(arguments)) throw usage_error(parser.errorText().toStdString());

  CliOptions options;
  // After a successful parse, --help and then --version win over everything else: the command word
  // and the other options are not checked.
  if (parser.isSet(kHelp)) {
    options.command = Command::Help;
    return options;
  }
  if (parser.isSet(kVersion)) {
    options.command = Command::Version;
    return options;
  }
  const QStringList positional = parser.positionalArguments();
  // The first positional argument is the command word; `pixhoard-cli --all` with no command stops
  // here.
  if (positional.isEmpty()) throw usage_error("no command given: " + std::string(kCommands));
  const auto command = kCommandNames.find(positional.front());
  if (command == kCommandNames.end()) {
    throw usage_error("unknown command \"" + positional.front().toStdString() +
                      "\": " + std::string(kCommands));
  }
  options.command = command->second;
  if (options.command == Command::Schedule) {
    // schedule keeps every following word as given, e.g. weekly, DAY and HH:MM; the words are not
    // checked here.
    if (positional.size() == 1) {
      throw usage_error("schedule needs daily HH:MM, weekly DAY HH:MM, off or show");
    }
    for (qsizetype i = 1; i < positional.size(); ++i) {
      options.schedule_words.push_back(positional[i].toStdString());
    }
  } else if (positional.size() > 1) {
    throw usage_error("one command at a time; unexpected \"" + positional[1].toStdString() + "\"");
  }

  // --user and --output must not be empty when given; --no-ssl, --proxy and the password sources
  // are read for every command and taken as given here.
  options.user = optional_value(parser, kUser);
  if (options.user && options.user->empty()) throw usage_error("--user needs a user name");
  options.output = optional_value(parser, kOutput);
  if (options.output && options.output->empty()) throw usage_error("--output needs a folder");
  options.no_ssl = parser.isSet(kNoSsl);
  options.proxy = optional_value(parser, kProxy);
  options.password_file = optional_value(parser, kPasswordFile);
  options.password_command = optional_value(parser, kPasswordCommand);

  // status and verify also accept --json, so the refusal loop skips it for them; every other
  // command refuses it along with the rest of kFetchOnly, which leaves json false there.
  const bool archive_command = options.command == Command::Status || options.command == Command::Verify;
  if (options.command == Command::Fetch) {
    read_fetch_options(parser, options);
  } else {
    for (const QString& name : kFetchOnly) {
      if (archive_command && name == kJson) continue;
      if (parser.isSet(name)) throw usage_error("--" + name.toStdString() + " applies to fetch only");
    }
    options.json = parser.isSet(kJson);
  }
  // Runs for every command, since it refuses --verify-every, --notify-success and --stale-days
  // where they do not apply.
  read_unattended_options(parser, options);
  options.repair = parser.isSet(kRepair);
  // --repair is read for any command, then refused outside verify.
  if (options.repair && options.command != Command::Verify) {
    throw usage_error("--repair applies to verify only");
  }
  return options;
}

// A hand-kept text, not built from add_options: an option added or renamed there must be written
// here too.
std::string help_text() {
  return R"(Usage:
  pixhoard-cli albums [-u USER] [options]
  pixhoard-cli fetch [-u USER] [-o DIR] (--all | --album ID... | --match TEXT)
                     [--overwrite] [--transfers N] [--dry-run] [--full] [--json]
                     [--no-sidecars] [--new-archive] [options]
  pixhoard-cli login [--proxy URL]      (PIXHOARD_API=2 only)
  pixhoard-cli logout                   (PIXHOARD_API=2 only)
  pixhoard-cli schedule (daily HH:MM | weekly DAY HH:MM | off | show)
                        [-o DIR] [-u USER] [--password-file FILE |
                        --password-command CMD] [--verify-every DAYS]
                        [--notify-success]
  pixhoard-cli status [-o DIR] [--stale-days DAYS] [--json]
  pixhoard-cli verify [-o DIR] [--repair] [--json]

Commands:
  albums                 print the album list, one entry a line, as the window lists it
  fetch                  store the chosen albums' images, one folder per album
  login                  sign in to the current API once: print the address where
                         you approve Pixhoard, then read the six-digit code it shows
  logout                 forget the stored sign-in (the service is not asked)
  schedule               the automatic backup: a systemd user timer that runs
                         'fetch --all' into the folder (daily or weekly; off
                         removes it; show tells it and the next run); where no
                         user manager runs, the crontab line to add instead
  status                 what the archive in the output folder holds: the account,
                         the last run and its failures, files gone from the
                         service, the automatic backup and its next run, the
                         last check; a warning when the last complete backup
                         is older than --stale-days DAYS (7 once a schedule
                         is on; 0: no warning)
  verify                 read every file the archive's index records and report
                         those missing or damaged (size or MD5 not as recorded),
                         and the XMP sidecars missing, edited or unreadable;
                         exit status 0 when all are whole, 1 otherwise (an
                         edited sidecar is yours: listed, never a fault)

Selecting albums (fetch):
  --all                  every album
  --album ID             the album with this ID; may be repeated
  --match TEXT           every album whose entry contains TEXT, ignoring case

Verify options:
  --repair               fetch the missing and damaged files and the missing
                         sidecars again, record them, and verify them

Fetch options:
  --overwrite            replace files that exist instead of skipping them
  --transfers N          images at once, 1 to 16 (default 4)
  --dry-run              list what would be fetched or skipped; transfer nothing
  --full                 list every album's images again, also those the archive
                         index knows unchanged
  --json                 one JSON object per line on standard output (also
                         status and verify)
  --no-sidecars          write no XMP sidecar (title, caption, keywords and place
                         beside each photo; the current API only)
  --new-archive          start a new archive in a folder that held one at the
                         last run and holds none now (else refused: the disk
                         or share that holds it may not be mounted)
  --verify-every DAYS    after the run, check the archive (as verify does) when
                         its last check is DAYS old (also schedule, which
                         writes 28 unless told; 0: never)
  --notify-success       a desktop notification after a clean run too (failures
                         are always told where a session bus is; also schedule)

Options:
  -u, --user USER        the account's e-mail address (default: the one the window saved)
  -o, --output DIR       the output folder (default: the one the window saved)
  --no-ssl               use the plain endpoint: the password goes unencrypted
                         (not with PIXHOARD_API=2, which is HTTPS only)
  --proxy URL            an HTTP proxy, http://[user:password@]host:port
  --password-file FILE   read the password from the first line of FILE
  --password-command CMD read the password from the first line CMD prints
  -h, --help             print this help
  --version              print the version

With the 1.1.1 API (the default), every run logs in with the user name and
password. The password comes from PIXHOARD_PASSWORD, then --password-file,
then --password-command, then a prompt when standard input is a terminal; it
is never taken on the command line.

The output folder remembers what it holds in DIR/.pixhoard/index.db: a rerun
lists again only the albums the service reports changed, follows albums and
files renamed on the service, never deletes a file gone from the service, and
takes in files already there when their size and checksum are right. One run
at a time may use a folder; a second one is refused. A damaged index is moved
aside (.pixhoard/index.damaged-DATE.db) and a new one built from the files.
status and verify only read the index: they work on a read-only disk.

With PIXHOARD_API=2, run 'pixhoard-cli login' once; albums and fetch then use
the stored sign-in and need no user name or password (albums says on standard
error whose account it reads). The sign-in is kept in the desktop's keyring,
or where none answers in a file in the settings folder that only you may read.
On that API a video is stored as a video, each file's first bytes must match
what the service lists (a web page is never stored as a photo), a photo is
dated by its own EXIF time, a rate limit is waited out in full (30 minutes in
all at most, shown in the status), and a failed image is named by its
folders, album and file name (JSON: "file").

Environment:
  PIXHOARD_API           1.1.1 (default) or 2, the service's current API
  PIXHOARD_API_KEY       the API key the service issued for this program
  PIXHOARD_API_SECRET    the key's secret (PIXHOARD_API=2)
  PIXHOARD_PASSWORD      the account's password (1.1.1)
  PIXHOARD_API_HOST      the service's host (default api.smugmug.com)
  PIXHOARD_HTTPS_PORT    port of the secure endpoint (default 443)
  PIXHOARD_HTTP_PORT     port of the plain endpoint (default 80)
  PIXHOARD_CA_FILE       certificates to trust in place of the system's

The archive: fetch keeps an index of what the output folder holds in
DIR/.pixhoard/index.db, beside the albums; it travels with the folder.

Exit status: 0 all images stored or skipped (or the command done), 1 some
images failed, a list was incomplete or a check found damage (verify: a file
missing or damaged), 2 usage error, 3 login refused, not signed in or service
unreachable, 4 the archive is unusable (its index damaged, missing or empty, or
the folder held an archive and holds none now), 5 the output folder is in use
by another run, 6 the kept sign-in is no longer accepted (run 'pixhoard-cli
login'), 130 interrupted.
)";
}

}  // namespace pixhoard::cli
