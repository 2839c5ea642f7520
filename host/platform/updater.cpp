/*
 * Runs checks and installs in a worker object on its own thread, while the public class only
 * queues calls to it and receives the answers through its own event loop. A check stores the newer
 * release it found, and an install accepts only that stored release. The download goes into a
 * staged file, which is finished, verified against the signature and only then committed over the
 * program. Both operations share one request routine and one way of turning a finished reply into
 * an error text.
 */
#include "updater.hpp"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "update/minisign.hpp"
#include "update/release.hpp"
#include "update/replace.hpp"

namespace qor::platform {

using nlohmann::ordered_json;

class Updater::Worker : public QObject {
 public:
  // Runs on the creating thread, before the move to the worker thread. An unusable key does not
  // fail here: its error is kept, and each check or install reports it.
  Worker(UpdateSettings settings, Updater* owner) : settings_(std::move(settings)), owner_(owner) {
    if (!settings_.public_key.empty()) {
      auto key = minisign::parse_public_key_setting(settings_.public_key);
      if (key) key_ = *key;
      else key_error_ = "the update key of this build is unusable: " + key.error();
    }
  }

  void check(std::chrono::milliseconds limit, CheckDone done);
  void install(std::string version, EventSink on_event, InstallDone done);

 private:
  // Runs `fn` on the owner's thread; dropped when the owner is gone.
  void post(std::function<void()> fn) { QMetaObject::invokeMethod(owner_, std::move(fn), Qt::QueuedConnection); }
  QNetworkReply* get(const QUrl& url);
  std::optional<std::string> precondition() const;

  UpdateSettings settings_;
  Updater* owner_;
  std::optional<minisign::PublicKey> key_;
  std::string key_error_;
  QNetworkAccessManager* net_ = nullptr;
  // The newer release from the last successful check; install needs it, and a completed install
  // clears it.
  std::optional<release::Release> found_;
  // Set from the start of a download until its reply finishes, so that two installs cannot
  // overlap.
  bool installing_ = false;
};

namespace {

// Marks put on a reply before it is aborted, because the finished handler would otherwise see only
// a cancelled request and not the reason.
constexpr const char* refused_property = "qorRefusedRedirect";
constexpr const char* stopped_property = "qorStopped";

// A missing port counts as the scheme's default, so an https address without a port matches the
// same host with port 443. The schemes themselves are not compared; the redirect handler looks for
// a downgrade separately.
bool same_host(const QUrl& a, const QUrl& b) {
  return a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(a.scheme() == "https" ? 443 : 80) ==
                                                                       b.port(b.scheme() == "https" ? 443 : 80);
}

// The failure of a finished reply, in words; none when it succeeded with status 200.
std::optional<std::string> reply_failure(QNetworkReply* reply, const std::string& what) {
  // The marks are read first: an aborted reply also carries a network error, which would hide the
  // real reason. The HTTP status comes next, since Qt reports a 404 as a network error too.
  if (auto to = reply->property(refused_property); to.isValid())
    return "the update server redirected to another host (" + to.toUrl().toDisplayString().toStdString() +
           "); refusing the " + what;
  if (auto why = reply->property(stopped_property); why.isValid()) return why.toString().toStdString();
  int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status != 0 && status != 200)
    return "the update server answered HTTP " + std::to_string(status) + " for the " + what;
  if (reply->error() != QNetworkReply::NoError)
    return "the " + what + " could not be downloaded: " + reply->errorString().toStdString();
  if (status != 200) return "the update server gave no answer for the " + what;
  return std::nullopt;
}

void stop(QNetworkReply* reply, const std::string& why) {
  // The first reason wins when a reply is stopped more than once. It is set before abort(), which
  // can emit finished before it returns.
  if (!reply->property(stopped_property).isValid()) reply->setProperty(stopped_property, QString::fromStdString(why));
  reply->abort();
}

}  // namespace

QNetworkReply* Updater::Worker::get(const QUrl& url) {
  if (!net_) net_ = new QNetworkAccessManager(this);
  QNetworkRequest request(url);
  // The server's bytes are what the signature covers: no transparent decompression.
  request.setRawHeader("Accept-Encoding", "identity");
  // With this policy a redirect waits until redirectAllowed is emitted, so the handler below
  // decides on each hop.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  request.setMaximumRedirectsAllowed(5);
  request.setTransferTimeout(int(download_stall_limit.count()));
  QNetworkReply* reply = net_->get(request);
  QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, url](const QUrl& to) {
    // `url` is the address first asked for, not the previous hop, so a chain of redirects cannot
    // drift to another host step by step.
    bool downgrade = url.scheme() == "https" && to.scheme() != "https";
    if (!same_host(url, to) || downgrade || !release::check_address(to.toString().toStdString())) {
      reply->setProperty(refused_property, to);
      reply->abort();
      return;
    }
    Q_EMIT reply->redirectAllowed();
  });
  return reply;
}

std::optional<std::string> Updater::Worker::precondition() const {
  if (settings_.endpoint.empty() || settings_.public_key.empty()) return not_configured;
  if (!key_) return key_error_;
  return std::nullopt;
}

void Updater::Worker::check(std::chrono::milliseconds limit, CheckDone done) {
  if (auto bad = precondition()) return post([done, e = *bad] { done(std::unexpected(e)); });
  if (auto ok = release::check_address(settings_.endpoint); !ok)
    return post([done, e = ok.error()] { done(std::unexpected(e)); });
  QNetworkReply* reply = get(QUrl(QString::fromStdString(settings_.endpoint)));
  // As a child of the reply the timer goes away with it. It bounds the whole exchange, body
  // included, unlike the transfer timeout, which restarts when data arrives.
  auto* timer = new QTimer(reply);
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, reply, [reply, limit] {
    stop(reply, "the update server did not answer within " + std::to_string(limit.count() / 1000) + " s");
  });
  timer->start(limit);
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply] {
    // Nothing is read before the reply finishes, so the available bytes are the whole body so far
    // and this bounds the memory it takes.
    if (reply->bytesAvailable() > qint64(release::longest_description))
      stop(reply, "the release description is too large");
  });
  QObject::connect(reply, &QNetworkReply::finished, this, [this, reply, done] {
    reply->deleteLater();
    if (auto failure = reply_failure(reply, "release description"))
      return post([done, e = *failure] { done(std::unexpected(e)); });
    QByteArray body = reply->readAll();
    auto parsed = release::parse(std::string_view(body.constData(), std::size_t(body.size())));
    if (!parsed) return post([done, e = parsed.error()] { done(std::unexpected(e)); });
    auto newer = release::is_newer(parsed->version, settings_.version);
    if (!newer) return post([done, e = newer.error()] { done(std::unexpected(e)); });
    if (!*newer) {
      found_.reset();
      // An empty Found is a success that means there is no update; failures travel as the
      // unexpected value.
      return post([done] { done(Found{}); });
    }
    ordered_json answer;
    answer["version"] = parsed->version;
    answer["notes"] = parsed->notes ? ordered_json(*parsed->notes) : ordered_json(nullptr);
    answer["pubDate"] = parsed->pub_date ? ordered_json(*parsed->pub_date) : ordered_json(nullptr);
    // During an install, a newer release is still reported to the caller but does not replace the
    // stored one.
    if (!installing_) found_ = std::move(*parsed);
    post([done, answer] { done(Found{answer}); });
  });
}

void Updater::Worker::install(std::string version, EventSink on_event, InstallDone done) {
  auto fail = [this, done](std::string e) { post([done, e] { done(std::unexpected(e)); }); };
  if (auto bad = precondition()) return fail(*bad);
  if (installing_) return fail("an update is already being installed");
  // The version must match exactly, so what gets installed is the release the caller was told
  // about and not one found by a later check.
  if (!found_ || found_->version != version)
    return fail("no release " + version + " has been found; check for updates first");
  if (auto ok = replace::replaceable(settings_.program); !ok) return fail(ok.error());
  auto staged = replace::Staged::create(settings_.program);
  if (!staged) return fail(staged.error());

  // Set only after the checks that can return early, so those paths have nothing to undo; the
  // finished handler clears it.
  installing_ = true;
  // State of one download, shared by the reply's handlers and freed with the last of them. The
  // release is a copy, so a later check cannot change the signature in mid-download.
  struct Run {
    replace::Staged file;
    release::Release release;
    bool started = false;
    std::optional<std::uint64_t> length;
    std::uint64_t unreported = 0;
  };
  auto run = std::make_shared<Run>(Run{std::move(*staged), *found_});
  auto report = [this, on_event](ordered_json e) { post([on_event, e] { on_event(e); }); };
  auto progress = [report, run](bool all) {
    // Small chunks are added up: 40,000 bytes report nothing, another 30,000 make 70,000, which
    // passes 65,536 and goes out as one event. With `all` set, any remainder is sent, but never an
    // empty event.
    if (run->unreported == 0 || (!all && run->unreported < progress_step)) return;
    report(ordered_json{{"event", "Progress"}, {"chunkLength", run->unreported}});
    run->unreported = 0;
  };

  QNetworkReply* reply = get(QUrl(QString::fromStdString(run->release.url)));
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, run, report, progress] {
    // The first data decides whether to go on: the status is checked before a byte is staged, so
    // the text of an error page never reaches the file.
    if (!run->started) {
      int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      if (status != 200) return stop(reply, "the update server answered HTTP " + std::to_string(status) +
                                                " for the release file");
      bool known = false;
      qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
      if (known && length >= 0) {
        if (std::uint64_t(length) > largest_artifact) return stop(reply, "the release file is too large");
        run->length = std::uint64_t(length);
      }
      run->started = true;
      report(ordered_json{{"event", "Started"},
                        {"contentLength", run->length ? ordered_json(*run->length) : ordered_json(nullptr)}});
    }
    QByteArray chunk = reply->readAll();
    if (auto ok = run->file.write(std::string_view(chunk.constData(), std::size_t(chunk.size()))); !ok)
      return stop(reply, ok.error());
    // Without a declared length the general limit of 1 GiB applies. With a declared length of
    // 1,000, byte 1,001 stops the download.
    std::uint64_t limit = run->length ? *run->length : largest_artifact;
    if (run->file.size() > limit) return stop(reply, "the update server sent more than the release file");
    run->unreported += std::uint64_t(chunk.size());
    progress(false);
  });
  QObject::connect(reply, &QNetworkReply::finished, this, [this, reply, run, report, progress, done] {
    reply->deleteLater();
    installing_ = false;
    auto fail_run = [this, run, done](std::string e) {
      run->file.discard();
      post([done, e] { done(std::unexpected(e)); });
    };
    progress(true);
    // A reply that was stopped here is usually short as well, but its own reason says more, so the
    // length check leaves it alone.
    bool ours = reply->property(refused_property).isValid() || reply->property(stopped_property).isValid();
    // A connection closed early is reported as such, whatever the network layer calls it.
    if (!ours && run->length && run->file.size() < *run->length)
      return fail_run("the download was cut short (" + std::to_string(run->file.size()) + " of " +
                      std::to_string(*run->length) + " bytes); nothing was installed");
    if (auto failure = reply_failure(reply, "release file")) return fail_run(*failure);
    if (auto ok = run->file.finish(); !ok) return fail_run(ok.error());
    // The signature is checked on the finished staged file, before commit touches the installed
    // program. The key is present because precondition() passed before the download began.
    if (auto ok = minisign::verify_file(run->file.path(), run->release.signature, *key_); !ok)
      return fail_run("refusing release " + run->release.version + ": " + ok.error() + "; nothing was installed");
    if (auto ok = run->file.commit(); !ok) return fail_run(ok.error());
    found_.reset();
    report(ordered_json{{"event", "Finished"}});
    post([done, size = run->file.size()] { done(size); });
  });
}

Updater::Updater(UpdateSettings settings, QObject* parent) : QObject(parent), settings_(std::move(settings)) {
  thread_.setObjectName("qor-updater");
  // The worker has no parent, because Qt refuses to move an object with a parent to another
  // thread.
  worker_ = new Worker(settings_, this);
  worker_->moveToThread(&thread_);
  thread_.start();
}

Updater::~Updater() {
  // The worker is deleted on its own thread, where its network objects live, and the call waits
  // for that before the loop is stopped. Destroying the updater from the worker thread would
  // deadlock here.
  QMetaObject::invokeMethod(worker_, [w = worker_] { delete w; }, Qt::BlockingQueuedConnection);
  thread_.quit();
  thread_.wait();
}

void Updater::check(std::chrono::milliseconds limit, CheckDone done) {
  // The worker lives on another thread, so the call is queued and returns at once.
  QMetaObject::invokeMethod(worker_, [w = worker_, limit, done = std::move(done)] { w->check(limit, done); });
}

void Updater::install(std::string version, EventSink on_event, InstallDone done) {
  QMetaObject::invokeMethod(worker_, [w = worker_, version = std::move(version), on_event = std::move(on_event),
                                      done = std::move(done)] { w->install(version, on_event, done); });
}

}  // namespace qor::platform
