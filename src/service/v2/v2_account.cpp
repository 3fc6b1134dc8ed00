/*
 * Implements the account on the current API. A stored access token is loaded from the TokenStore
 * each time a call needs it, and signs that call. Sign-in runs start_sign_in and then
 * finish_sign_in, with the V2SignIn kept in sign_in_ between the two. The account's own calls go
 * through request_, which carries the hooks from set_wait_hooks. Each download job instead gets a
 * JobSource with its own pace, request, API and image source over the shared HTTP client. A 401
 * whose problem names the token erases the stored token and becomes SignInRefused, and any change
 * of token clears the cached user name.
 */
#include "service/v2/v2_account.h"

#include <QDir>
#include <QSettings>
#include <QFileInfo>

#include <algorithm>

#include "net/http_client.h"
#include "service/service_refusal.h"
#include "service/v2/http_fetch.h"
#include "service/v2/v2_albums.h"
#include "service/v2/v2_api.h"
#include "service/v2/v2_image_source.h"

namespace pixhoard::v2 {
namespace {

constexpr const char* kNoToken =
    "Not signed in to the service yet: no sign-in is stored for this application key.";

// A job's own request and API around the image source, so that the job
// outlives nothing it reads.
class JobSource : public ImageSource {
 public:
  // Members are built in declaration order (pace_, request_, api_, source_), so each one can be
  // handed the one before it. Reordering the fields would give a later member one that is not yet
  // built. A transfers of 0 or less still reads one page at a time.
  JobSource(HttpClient& client, const std::string& base, OAuth1Signer signer,
            std::function<void(const std::string&)> on_status, int transfers)
      : pace_(transfers, RetryPolicy{}.allowance),
        request_(fetch_with(client, nullptr, &pace_)),
        api_(request_, base, std::move(signer)),
        // A long album's pages come in as fast as the job's transfers take files.
        source_(api_, PageReading{std::max(1, transfers), &client}) {
    // pace_ takes its copy of on_status before request_ moves the callback out; in the other order
    // pace_ would get an empty function.
    pace_.on_status = on_status;
    request_.on_status = std::move(on_status);
    request_.set_pace(&pace_);
  }

  // Every override only forwards to source_, so a job's calls run over the job's own request and
  // pace.
  std::vector<std::string> list_images(const AlbumRef& album) override {
    return source_.list_images(album);
  }
  RemoteFile locate(const std::string& image_id) override { return source_.locate(image_id); }
  void album_done(const AlbumRef& album) override { source_.album_done(album); }
  std::optional<std::chrono::seconds> retry_transfer(const HttpError& error, int attempt) override {
    return source_.retry_transfer(error, attempt);
  }
  std::string owner_file_name(const std::string& image_id) override {
    return source_.owner_file_name(image_id);
  }

 private:
  // Every request of the job, API and files alike, keeps to one pace.
  RatePace pace_;
  V2Request request_;
  V2Api api_;
  V2ImageSource source_;
};

}  // namespace

// The shared client is switched to TLS before the account makes any request.
V2Account::V2Account(const ServiceConfig& config, HttpClient& client, TokenStore& store)
    : config_(config), client_(client), store_(store), request_(fetch_with(client)) {
  client_.set_transport(Transport::Tls);
}

// own_store_ is declared before store_, so it already exists when store_ binds to it.
V2Account::V2Account(const ServiceConfig& config, HttpClient& client,
                     std::function<ChosenTokenStore()> choose_store)
    : config_(config),
      client_(client),
      own_store_(std::make_unique<LazyTokenStore>(std::move(choose_store))),
      store_(*own_store_),
      request_(fetch_with(client)) {
  client_.set_transport(Transport::Tls);
}

// Returns true without prompting when a token is already stored. When the prompt gives no code it
// returns false, and the started sign-in stays in sign_in_.
bool V2Account::sign_in(SignInPrompt& prompt) {
  if (has_token()) return true;
  if (!prompt.can_approve()) throw SignInNeeded(kNoToken);
  const std::string page = start_sign_in();
  const std::optional<std::string> code = prompt.approval_code(page);
  if (!code) return false;
  finish_sign_in(*code);
  return true;
}

// The name is cached from this call or from the latest albums(). A token refusal erases the token
// and becomes SignInRefused; any other refusal passes through unchanged.
std::string V2Account::user_name() {
  if (!user_name_.empty()) return user_name_;
  V2Api api(request_, config_.v2_origin(), stored_signer());
  try {
    user_name_ = auth_user_nickname(api);
  } catch (const ServiceRefusal& refusal) {
    if (!token_refused(refusal)) throw;
    forget_token();
    throw SignInRefused(refusal.what());
  }
  return user_name_;
}

// Only an owned LazyTokenStore's warning is reported; with a store passed in, the account reports
// none.
std::string V2Account::sign_in_warning() { return own_store_ ? own_store_->warning() : std::string(); }

// These hooks reach only the account's own request_; a job hears its waits through image_source's
// on_status.
void V2Account::set_wait_hooks(WaitHooks hooks) {
  request_.on_status = std::move(hooks.on_status);
  request_.while_waiting = std::move(hooks.while_waiting);
  request_.stop = hooks.stop;
}

void V2Account::forget_token() {
  user_name_.clear();
  store_.erase(config_.api_key);
}

// A store that cannot be read throws out of here rather than answering false.
bool V2Account::has_token() { return store_.load(config_.api_key).has_value(); }

// Replaces any unfinished sign-in, so only the code from the latest page can be finished.
std::string V2Account::start_sign_in() {
  sign_in_ = std::make_unique<V2SignIn>(request_, config_.v2_origin() + "/services/oauth/1.0a",
                                        config_.api_key, config_.api_secret);
  return sign_in_->start();
}

void V2Account::finish_sign_in(const std::string& code) {
  if (!sign_in_) throw std::logic_error("finish_sign_in before start_sign_in");
  const AccessToken token = sign_in_->finish(code);
  // The request token worked once, whatever happens to the access token now.
  sign_in_.reset();
  user_name_.clear();
  // sign_in_ is already reset here, so a save that throws means starting the sign-in over.
  store_.save(config_.api_key, token);
}

void V2Account::sign_out() { forget_token(); }

// The token is loaded afresh on each call, so a token saved or erased since the last call takes
// effect at once.
OAuth1Signer V2Account::stored_signer() {
  const std::optional<AccessToken> token = store_.load(config_.api_key);
  if (!token) throw SignInNeeded(kNoToken);
  return OAuth1Signer({config_.api_key, config_.api_secret, token->token, token->secret});
}

// incomplete_ is cleared first, so it only describes this listing; the nickname is taken only when
// the reply names one.
std::vector<AlbumInfo> V2Account::albums(const AlbumListProgress& progress) {
  V2Api api(request_, config_.v2_origin(), stored_signer());
  try {
    std::string nickname;
    incomplete_.clear();
    // The job's budget of reading threads, as its image lists will have.
    PageThreads threads(lists_at_once_);
    std::vector<AlbumInfo> albums =
        list_albums(api, &nickname, &incomplete_, PageReading{lists_at_once_, &client_, &threads},
                    progress);
    if (!nickname.empty()) user_name_ = std::move(nickname);
    return albums;
  } catch (const ServiceRefusal& refusal) {
    if (!token_refused(refusal)) throw;
    // A token the service has let go of is of no further use: the next
    // attempt signs in afresh.
    forget_token();
    throw SignInRefused(refusal.what());
  }
}

// The signer is built now, so the job keeps the token stored at this moment. Without a token,
// SignInNeeded is thrown before any JobSource is made.
std::unique_ptr<ImageSource> V2Account::image_source(
    std::function<void(const std::string&)> on_status, int transfers) {
  return std::make_unique<JobSource>(client_, config_.v2_origin(), stored_signer(),
                                     std::move(on_status), transfers);
}

// The path comes from QSettings' own file name, so it is known even before the settings file has
// been written.
std::string default_token_file() {
  // The folder of the window's settings file, whether or not it exists yet.
  const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Pixhoard"),
                           QStringLiteral("Settings"));
  return QDir(QFileInfo(settings.fileName()).absolutePath())
      .filePath(QStringLiteral("access-token"))
      .toStdString();
}

// rfind at position 0 tests for a prefix. For example, code "401" with the problem
// "token_rejected" is true; "401" with another problem is false; any code other than "401" is
// false.
bool token_refused(const ServiceRefusal& refusal) {
  if (refusal.code() != "401") return false;
  const std::string problem = oauth_problem(refusal.message());
  return problem.rfind("token_", 0) == 0;
}

}  // namespace pixhoard::v2
