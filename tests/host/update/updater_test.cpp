// The update facility against a release server on loopback, with releases signed by minisign.
#include "platform/updater.hpp"

#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "support.hpp"

namespace {

using namespace qor::testing;
using qor::platform::Updater;
using qor::platform::UpdateSettings;
using nlohmann::ordered_json;

// One canned answer. Tests fill it by position and leave out the trailing fields, so the order of
// the fields matters.
struct Route {
  int status = 200;
  QByteArray body;
  QByteArray location;            // for redirects
  qint64 claimed_length = -1;     // a Content-Length larger than the body: the connection closes early
};

// Answers each request from a table of routes, one request per connection.
class ReleaseServer {
 public:
  ReleaseServer() {
    // No port is given, so the system picks a free one and url() reads it back.
    if (!server_.listen(QHostAddress::LocalHost)) std::abort();
    // One signal can stand for several waiting connections, hence the loop until none is left.
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) serve(socket);
    });
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
  }
  // Looked up when a request arrives, so a test can change the answers between two requests.
  std::map<std::string, Route> routes;
  // Every requested path in order, including those answered with 404. Tests use it to show that
  // something was not fetched.
  std::vector<std::string> requested;

 private:
  void serve(QTcpSocket* socket) {
    // A request may arrive in several pieces. The buffer is shared with the handler below and
    // lives as long as that connection does.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
      buffer->append(socket->readAll());
      // The blank line ends the headers; until it has arrived there is nothing to answer. A
      // request body is not expected.
      if (!buffer->contains("\r\n\r\n")) return;
      // The request line "GET /latest HTTP/1.1" splits into three parts, and the second is the
      // path.
      QList<QByteArray> first = buffer->left(buffer->indexOf("\r\n")).split(' ');
      std::string path = first.size() > 1 ? first[1].toStdString() : "/";
      requested.push_back(path);
      auto it = routes.find(path);
      Route r = it == routes.end() ? Route{404, "not here"} : it->second;
      QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\nConnection: close\r\n";
      // The claimed length replaces the real one only when it is set; -1 means the body's own
      // size.
      head += "Content-Length: " + QByteArray::number(r.claimed_length >= 0 ? r.claimed_length : r.body.size()) + "\r\n";
      if (!r.location.isEmpty()) head += "Location: " + r.location + "\r\n";
      socket->write(head + "\r\n" + r.body);
      // Qt sends what is still waiting to be written before it closes the connection, so the
      // answer is not lost.
      socket->disconnectFromHost();
    });
    // Deletion waits for the event loop, because the socket is still sending this signal.
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  }
  // As the last member it is destroyed first, while the tables its handlers use still exist.
  QTcpServer server_;
};

// What one install reported: the progress events in order and the final answer, which is an error
// until the callback replaces it.
struct Installed {
  std::vector<ordered_json> events;
  std::expected<std::uint64_t, std::string> result = std::unexpected(std::string("no answer"));
};

// Public: the case tables change the server through a reference to the fixture.
class UpdaterTest : public ::testing::Test {
 public:
  void SetUp() override {
    if (!have_minisign()) GTEST_SKIP() << "minisign is not installed";
    keys = make_keys(dir.path(), "release");
    other = make_keys(dir.path(), "other");
    // The program has a folder of its own, apart from the keys and the artifact, so a count of one
    // entry there shows that nothing was left behind.
    program = dir / "prefix" / "qor-desktop";
    write_file(program, "#!/bin/sh\necho old program\n", 0755);
    std::string bytes;
    // Numbered lines add up to at least 300,000 bytes, enough for the cases that flip byte 1000 or
    // cut off the last 4096.
    for (int i = 0; bytes.size() < 300'000; ++i) bytes += "new program line " + std::to_string(i) + "\n";
    artifact = QByteArray::fromStdString(bytes);
    write_file(dir / "artifact", bytes);
    // The signature covers the same bytes that the server hands out as the artifact.
    good_signature = sign_base64(dir / "artifact", keys);
    server.routes["/files/qor-desktop"] = Route{200, artifact};
    describe("0.5.0", server.url("/files/qor-desktop"), good_signature);
  }

  // Replaces the description the server gives out. Without a signature the key is left out
  // altogether instead of being empty.
  void describe(const std::string& version, const std::string& url, const std::optional<std::string>& signature) {
    ordered_json d{{"version", version}, {"notes", "## English\nFaster.\n## 中文\n更快。"},
                   {"pub_date", "2026-12-01T00:00:00Z"}, {"url", url}};
    if (signature) d["signature"] = *signature;
    server.routes["/desktop/alpha/latest.json"] = Route{200, QByteArray::fromStdString(d.dump())};
  }

  // Makes an updater that believes it is running 0.4.0-alpha.27. An empty endpoint stands for the
  // server's usual description address.
  std::unique_ptr<Updater> updater(std::string endpoint = "") {
    UpdateSettings s{endpoint.empty() ? server.url("/desktop/alpha/latest.json") : endpoint, keys.setting(),
                     "0.4.0-alpha.27", program};
    return std::make_unique<Updater>(s);
  }

  // Turns the callback into a plain return value by running an event loop until the answer comes.
  // The answer must arrive from within that loop: a quit before exec has no effect, and exec would
  // then wait forever. The captures by reference are valid because the function does not return
  // earlier.
  std::expected<qor::platform::Found, std::string> check(Updater& u) {
    QEventLoop loop;
    std::expected<qor::platform::Found, std::string> out = std::unexpected(std::string("no answer"));
    u.check(qor::platform::check_limit, [&](auto r) {
      out = std::move(r);
      loop.quit();
    });
    loop.exec();
    return out;
  }

  // Waits in the same way as check. Events are collected as they come, and only the final answer
  // ends the loop. It downloads what an earlier check on the same updater found, so tests call
  // check first.
  Installed install(Updater& u, const std::string& version) {
    QEventLoop loop;
    Installed out;
    u.install(version, [&](const ordered_json& e) { out.events.push_back(e); },
              [&](auto r) {
                out.result = std::move(r);
                loop.quit();
              });
    loop.exec();
    return out;
  }

  // The installed program is byte for byte the old one and nothing was left beside it.
  void expect_untouched() {
    EXPECT_EQ(read_file(program), "#!/bin/sh\necho old program\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(program.parent_path()), fs::directory_iterator()), 1);
  }

  TempDir dir;
  KeyPair keys, other;
  fs::path program;
  QByteArray artifact;
  std::string good_signature;
  ReleaseServer server;
};

TEST_F(UpdaterTest, CheckFindsANewerRelease) {
  auto u = updater();
  auto found = check(*u);
  ASSERT_TRUE(found) << found.error();
  // The first test is for an error, this one for a release: a check can succeed and still find
  // nothing.
  ASSERT_TRUE(*found);
  EXPECT_EQ((**found)["version"], "0.5.0");
  EXPECT_EQ((**found)["notes"], "## English\nFaster.\n## 中文\n更快。");
  // The answer uses the name pubDate for what the description calls pub_date.
  EXPECT_EQ((**found)["pubDate"], "2026-12-01T00:00:00Z");
}

TEST_F(UpdaterTest, CheckAnswersNothingWhenNotNewer) {
  // The running version itself and an older one must both give an empty answer, not an error.
  for (const char* version : {"0.4.0-alpha.27", "0.3.0"}) {
    describe(version, server.url("/files/qor-desktop"), good_signature);
    auto u = updater();
    auto found = check(*u);
    ASSERT_TRUE(found) << found.error();
    EXPECT_FALSE(*found) << version;
    // Nothing found means nothing to install.
    auto r = install(*u, version);
    EXPECT_FALSE(r.result);
  }
  expect_untouched();
}

TEST_F(UpdaterTest, GoodSignatureInstallsWithProgress) {
  auto u = updater();
  ASSERT_TRUE(check(*u));
  auto r = install(*u, "0.5.0");
  ASSERT_TRUE(r.result) << r.result.error();
  // A successful install answers with the number of bytes it installed.
  EXPECT_EQ(*r.result, std::uint64_t(artifact.size()));
  EXPECT_EQ(read_file(program), artifact.toStdString());
  EXPECT_EQ(fs::status(program).permissions(), fs::perms(0755));
  EXPECT_EQ(std::distance(fs::directory_iterator(program.parent_path()), fs::directory_iterator()), 1);

  // At least one event for the start, one for progress and one for the end. The number of progress
  // events depends on how the data arrives, so only their sum is checked.
  ASSERT_GE(r.events.size(), 3u);
  EXPECT_EQ(r.events.front()["event"], "Started");
  EXPECT_EQ(r.events.front()["contentLength"], artifact.size());
  EXPECT_EQ(r.events.back()["event"], "Finished");
  std::uint64_t sum = 0;
  for (const auto& e : r.events)
    if (e["event"] == "Progress") sum += e["chunkLength"].get<std::uint64_t>();
  EXPECT_EQ(sum, std::uint64_t(artifact.size()));
}

TEST_F(UpdaterTest, SameHostRedirectIsFollowed) {
  // The description moves through a full address and the artifact through a bare path. Both stay
  // on the same host and port, so both are followed.
  server.routes["/latest"] = Route{302, "", QByteArray::fromStdString(server.url("/desktop/alpha/latest.json"))};
  server.routes["/moved"] = Route{301, "", "/files/qor-desktop"};
  describe("0.5.0", server.url("/moved"), good_signature);
  auto u = updater(server.url("/latest"));
  ASSERT_TRUE(check(*u));
  auto r = install(*u, "0.5.0");
  ASSERT_TRUE(r.result) << r.result.error();
  EXPECT_EQ(read_file(program), artifact.toStdString());
}

TEST_F(UpdaterTest, BadReleasesAreRefusedAndNothingIsReplaced) {
  // The description is valid in all of these cases, so the check succeeds and the refusal has to
  // come from the install.
  struct Case {
    const char* name;
    std::function<void(UpdaterTest&)> serve;
    const char* says;
  } cases[] = {
      {"signed with another key",
       [](UpdaterTest& t) {
         // Signs the right bytes with the wrong key. This overwrites the signature file on disk,
         // but good_signature already holds its text.
         t.describe("0.5.0", t.server.url("/files/qor-desktop"), sign_base64(t.dir / "artifact", t.other));
       },
       "another key"},
      {"a flipped byte",
       [](UpdaterTest& t) {
         QByteArray tampered = t.artifact;
         // Flips the lowest bit of one byte. The length stays right, so only the signature can
         // reveal the change.
         tampered[1000] = char(tampered[1000] ^ 0x01);
         t.server.routes["/files/qor-desktop"] = Route{200, tampered};
       },
       "does not match"},
      {"a truncated download",
       [](UpdaterTest& t) {
         // Sends 4096 bytes less than the Content-Length promises and then closes the connection.
         t.server.routes["/files/qor-desktop"] = Route{200, t.artifact.left(t.artifact.size() - 4096), "",
                                                       t.artifact.size()};
       },
       "cut short"},
      {"an artifact redirected to another host",
       [](UpdaterTest& t) {
         std::string elsewhere = t.server.url("/files/qor-desktop");
         // Both names lead to this machine and are 9 characters long, but the host is compared by
         // name, so the redirect counts as leaving it.
         elsewhere.replace(elsewhere.find("127.0.0.1"), 9, "localhost");
         t.server.routes["/moved"] = Route{302, "", QByteArray::fromStdString(elsewhere)};
         t.describe("0.5.0", t.server.url("/moved"), t.good_signature);
       },
       "another host"},
      {"a missing artifact",
       [](UpdaterTest& t) { t.server.routes.erase("/files/qor-desktop"); },
       "HTTP 404"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier case may have changed the file or the description, so both are put back before
    // the next change.
    server.routes["/files/qor-desktop"] = Route{200, artifact};
    describe("0.5.0", server.url("/files/qor-desktop"), good_signature);
    c.serve(*this);
    auto u = updater();
    auto found = check(*u);
    // The check reads only the description; a bad or missing artifact does not show until the
    // install.
    ASSERT_TRUE(found) << found.error();
    auto r = install(*u, "0.5.0");
    ASSERT_FALSE(r.result);
    EXPECT_NE(r.result.error().find(c.says), std::string::npos) << r.result.error();
    expect_untouched();
  }
}

TEST_F(UpdaterTest, BadDescriptionsFailTheCheck) {
  struct Case {
    const char* name;
    std::function<void(UpdaterTest&)> serve;
    const char* says;
  } cases[] = {
      {"a missing signature",
       [](UpdaterTest& t) { t.describe("0.5.0", t.server.url("/files/qor-desktop"), std::nullopt); }, "not signed"},
      {"a description redirected to another host",
       [](UpdaterTest& t) {
         std::string elsewhere = t.server.url("/desktop/alpha/latest.json");
         elsewhere.replace(elsewhere.find("127.0.0.1"), 9, "localhost");
         t.server.routes["/desktop/alpha/latest.json"] = Route{307, "", QByteArray::fromStdString(elsewhere)};
       },
       "another host"},
      {"a server error",
       [](UpdaterTest& t) { t.server.routes["/desktop/alpha/latest.json"] = Route{500, "oops"}; }, "HTTP 500"},
      {"not JSON", [](UpdaterTest& t) { t.server.routes["/desktop/alpha/latest.json"] = Route{200, "<html>"}; },
       "not a JSON object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No reset is needed between these cases, because each one replaces the whole description
    // route.
    c.serve(*this);
    auto u = updater();
    auto found = check(*u);
    // A failed check must leave nothing behind for install to use, which the message asserted
    // below confirms.
    ASSERT_FALSE(found);
    EXPECT_NE(found.error().find(c.says), std::string::npos) << found.error();
    // With nothing found there is nothing to install.
    auto r = install(*u, "0.5.0");
    ASSERT_FALSE(r.result);
    EXPECT_NE(r.result.error().find("check for updates first"), std::string::npos) << r.result.error();
    // The refusal comes before the Started event, so the caller sees no progress for an install
    // that never began.
    EXPECT_TRUE(r.events.empty());
    expect_untouched();
  }
}

TEST_F(UpdaterTest, PackageManagedProgramIsLeftToThePackageManager) {
  if (::geteuid() == 0) {
    // Changing the owner works only for root, whose writes a read-only folder would not stop.
    ASSERT_EQ(::chown(program.c_str(), 65534, 65534), 0);
  } else {
    fs::permissions(program.parent_path(), fs::perms(0555));
  }
  auto u = updater();
  // Looking for a release is still allowed; only installing it is refused.
  ASSERT_TRUE(check(*u));
  auto r = install(*u, "0.5.0");
  // The folder must be writable again before the assertions, since a failed one returns at once
  // and the cleanup would then be unable to empty it.
  fs::permissions(program.parent_path(), fs::perms(0755));
  ASSERT_FALSE(r.result);
  EXPECT_NE(r.result.error().find("update it through the package manager"), std::string::npos) << r.result.error();
  EXPECT_TRUE(r.events.empty());
  // Nothing was even downloaded.
  EXPECT_EQ(std::count(server.requested.begin(), server.requested.end(), "/files/qor-desktop"), 0);
  expect_untouched();
}

TEST_F(UpdaterTest, UnconfiguredOrBadKeyAnswersClearly) {
  // With neither an address nor a key the updater counts as not configured, and a check answers
  // with that fixed text. The answer still has to come through the event loop, or the helper would
  // not return.
  Updater off(UpdateSettings{"", "", "0.4.0-alpha.27", program});
  EXPECT_FALSE(off.configured());
  auto r = check(off);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), qor::platform::not_configured);

  Updater bad_key(UpdateSettings{server.url("/desktop/alpha/latest.json"), "bm90IGEga2V5", "0.4.0-alpha.27", program});
  r = check(bad_key);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("update key"), std::string::npos) << r.error();
  // Neither updater sent a request, so an unusable key is noticed before anything is fetched.
  EXPECT_TRUE(server.requested.empty());
}

}  // namespace

int main(int argc, char** argv) {
  // The event loops and sockets in these tests need an application object that exists first and
  // outlives them, which is why this program has its own main.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
