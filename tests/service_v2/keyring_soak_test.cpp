// Signing in and out a hundred times as the window does (the sign-in on a
// worker thread, Sign out on the window's), and Preferences saving key and
// secret in every order, against each kind of keyring a desktop may have:
// none (no bus), a bus without a keyring, one that answers and one that is
// locked. Every call ends within a few seconds and nothing saved is lost.
//
// Each kind runs in a child process of its own (this program again, with
// KeyringChild's tests): the keyring library keeps one bus connection per
// process, and a crash ends the child, which the parent reports, not the
// whole program.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSettings>
#include <QThread>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "private_keyring.h"
#include "service/service_settings.h"
#include "service/v2/keyring_thread.h"
#include "service/v2/keyring_token_store.h"
#include "service/v2/lazy_token_store.h"
#include "service/v2/token_store.h"

extern char** environ;

namespace pixhoard::v2 {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kKindVariable = "PIXHOARD_TEST_KEYRING_KIND";
// The longest any one call may take: one wait for a keyring that does not
// answer, and a margin for a loaded machine.
constexpr auto kLongestCall = kKeyringWait + std::chrono::seconds(2);

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---- The child: runs only when the parent names a kind. ----

class KeyringChild : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* kind = std::getenv(kKindVariable);
    if (kind == nullptr) return;
    const std::string name = kind;
    if (name == "none") {
      ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    } else {
      keyring_ = std::make_unique<PrivateKeyring>(
          name == "unlocked" ? PrivateKeyring::State::Unlocked
          : name == "locked" ? PrivateKeyring::State::Locked
                             : PrivateKeyring::State::BusOnly);
    }
    app_ = std::make_unique<QCoreApplication>(argc_, argv_);
  }
  static void TearDownTestSuite() {
    app_.reset();
    keyring_.reset();
  }

  void SetUp() override {
    if (std::getenv(kKindVariable) == nullptr) GTEST_SKIP() << "run by KeyringKinds in a child";
    if (keyring_ && !keyring_->running()) GTEST_SKIP() << keyring_->problem();
    std::string pattern = (fs::temp_directory_path() / "pixhoard-keyring-soak-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString((dir_ / "config").string()));
  }
  void TearDown() override {
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }

  // Runs `call`, failing the test when it took longer than any call may.
  template <typename Call>
  static auto timed(const char* what, Call call) {
    const Clock::time_point start = Clock::now();
    struct Stopwatch {
      const char* what;
      Clock::time_point start;
      ~Stopwatch() {
        const auto took = Clock::now() - start;
        EXPECT_LT(took, kLongestCall)
            << what << " took "
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
      }
    } stopwatch{what, start};
    return call();
  }

  fs::path dir_;

 private:
  static inline int argc_ = 1;
  static inline char name_[16] = "keyring_child";
  static inline char* argv_[2] = {name_, nullptr};
  static inline std::unique_ptr<QCoreApplication> app_;
  static inline std::unique_ptr<PrivateKeyring> keyring_;
};

// As the window's account does: one store, chosen at the first use; the
// sign-in read and kept on a worker thread (Login's) while the window's
// thread asks whether one is kept (Preferences), and forgotten on the
// window's thread (Sign out). The keyring's calls come from both threads at
// once, as they did when the window crashed.
TEST_F(KeyringChild, SignInAndOutAHundredTimes) {
  const std::string token_file = (dir_ / "access-token").string();
  std::string warning;
  LazyTokenStore store([&] {
    ChosenTokenStore chosen = choose_token_store(token_file);
    warning = chosen.warning;
    return chosen;
  });
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const AccessToken token{"token-" + std::to_string(round), "secret " + std::to_string(round)};
    std::optional<AccessToken> before;
    std::optional<AccessToken> after;
    std::string failure;
    QThread* login = QThread::create([&] {
      try {
        before = timed("loading", [&] { return store.load("key"); });
        timed("saving", [&] {
          store.save("key", token);
          return 0;
        });
        after = timed("loading again", [&] { return store.load("key"); });
      } catch (const TokenStoreError& e) {
        failure = e.what();
      }
    });
    login->start();
    try {
      timed("asking from the window's thread", [&] { return store.load("key"); });
    } catch (const TokenStoreError& e) {
      ADD_FAILURE() << e.what();
    }
    ASSERT_TRUE(login->wait(QDeadlineTimer(std::chrono::seconds(30)))) << "the sign-in hung";
    delete login;
    ASSERT_EQ(failure, "");
    EXPECT_FALSE(before.has_value());
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->token, token.token);
    EXPECT_EQ(after->secret, token.secret);

    timed("signing out", [&] {
      store.erase("key");
      return 0;
    });
    EXPECT_FALSE(timed("loading after sign-out", [&] { return store.load("key"); }).has_value());
    // Events posted to this thread (where the crash was) are served too.
    QCoreApplication::processEvents();
  }
  std::printf("kept in: %s; warning: %s\n", store.kept_in().c_str(),
              (warning.empty() ? store.warning() : warning).c_str());
  // Said in words: no library's error names.
  for (const char* raw : {"DBus", "org.freedesktop", "dbus"}) {
    EXPECT_EQ(warning.find(raw), std::string::npos) << warning;
    EXPECT_EQ(store.warning().find(raw), std::string::npos) << store.warning();
  }
}

struct Saved {
  std::optional<ApiVersion> api;
  std::string key;
  std::string secret;
};

struct SaveSequence {
  const char* name;
  std::vector<Saved> saves;
};

// After every save, the next start reads exactly what was saved last.
TEST_F(KeyringChild, PreferencesSavesKeepWhatWasSaved) {
  const SaveSequence sequences[] = {
      {"a new key with its secret",
       {{ApiVersion::V2, "key-A", "secret A"}, {ApiVersion::V2, "key-B", "secret B"}}},
      {"a new secret for the same key",
       {{ApiVersion::V2, "key-A", "secret A"}, {ApiVersion::V2, "key-A", "secret A2"}}},
      {"back to the first key",
       {{ApiVersion::V2, "key-A", "secret A"},
        {ApiVersion::V2, "key-B", "secret B"},
        {ApiVersion::V2, "key-A", "secret A again"}}},
      {"the key forgotten", {{ApiVersion::V2, "key-A", "secret A"}, {std::nullopt, "", ""}}},
      {"a new key after the key was forgotten",
       {{ApiVersion::V2, "key-A", "secret A"}, {std::nullopt, "", ""}, {ApiVersion::V2, "key-B", "secret B"}}},
      {"the old API keeps the pair",
       {{ApiVersion::V2, "key-A", "secret A"}, {ApiVersion::Rest1_1_1, "key-A", "secret A"}}},
      {"the automatic choice", {{std::nullopt, "key-A", "secret A"}, {std::nullopt, "key-B", "secret B"}}},
      {"spaces, signs and accents", {{std::nullopt, "key Ä=1", "  sécret ✓ = x  "}}},
  };
  int number = 0;
  for (const SaveSequence& sequence : sequences) {
    SCOPED_TRACE(sequence.name);
    // Keys of their own per sequence: a keyring keeps entries across sequences.
    const std::string prefix = "seq" + std::to_string(++number) + "-";
    fs::remove_all(dir_ / "config");
    for (const Saved& save : sequence.saves) {
      const std::string key = save.key.empty() ? std::string() : prefix + save.key;
      try {
        ServiceSettings settings;
        timed("saving the key", [&] {
          settings.save_application(key, save.secret);
          return 0;
        });
        settings.save_api(save.api);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "saving " << key << ": " << e.what();
        continue;
      }
      ServiceSettings next_start;
      const SavedService read = timed("reading", [&] { return next_start.read(); });
      EXPECT_EQ(read.api, save.api);
      EXPECT_EQ(read.api_key, key);
      EXPECT_EQ(read.api_secret, key.empty() ? std::string() : save.secret);
      const std::string place = next_start.secret_place();
      if (!key.empty()) {
        EXPECT_TRUE(place == kKeyringPlace || place == default_secret_file()) << place;
      }
      const QString settings_file = QSettings(QSettings::NativeFormat, QSettings::UserScope,
                                              QStringLiteral("Pixhoard"), QStringLiteral("Settings"))
                                        .fileName();
      if (!save.secret.empty()) {
        EXPECT_EQ(file_text(settings_file.toStdString()).find(save.secret), std::string::npos);
      }
    }
  }
}

// ---- The parent: one child per kind. ----

// Starts this program again with the kind named; its output goes to `log`.
pid_t start_child(const std::string& kind, const std::string& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<std::string> env = {std::string(kKindVariable) + "=" + kind};
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string(*e).rfind(kKindVariable, 0) != 0) env.emplace_back(*e);
  }
  std::vector<char*> env_ptrs;
  for (std::string& e : env) env_ptrs.push_back(e.data());
  env_ptrs.push_back(nullptr);
  std::string program = fs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=KeyringChild.*";
  char* argv[] = {program.data(), filter.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, env_ptrs.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

class KeyringKinds : public testing::TestWithParam<const char*> {};

TEST_P(KeyringKinds, NoCrashNoHangNothingLost) {
  const std::string log =
      (fs::temp_directory_path() / ("pixhoard-keyring-" + std::string(GetParam()) + "-" +
                                    std::to_string(::getpid()) + ".log"))
          .string();
  const pid_t child = start_child(GetParam(), log);
  ASSERT_GT(child, 0);
  // Two hundred calls that each end within seconds, and the keyring's start:
  // four minutes is far beyond what a sound run takes.
  int status = 0;
  bool ended = false;
  for (int tick = 0; tick < 2400 && !ended; ++tick) {
    ended = ::waitpid(child, &status, WNOHANG) == child;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  const std::string output = file_text(log);
  fs::remove(log);
  ASSERT_TRUE(ended) << "the child hung:\n" << output;
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status) << ":\n"
                                 << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  if (output.find("[  SKIPPED ]") != std::string::npos) GTEST_SKIP() << output;
}

INSTANTIATE_TEST_SUITE_P(Desktops, KeyringKinds,
                         testing::Values("none", "bus-only", "unlocked", "locked"));

}  // namespace
}  // namespace pixhoard::v2
