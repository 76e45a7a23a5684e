// The upload step against loopback servers, plain and TLS.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "loopback_server.h"
#include "temp_dir.h"
#include "tinyproxy.h"
#include "tls_server.h"
#include "upload/base64.h"
#include "upload/deadline.h"
#include "upload/http_response.h"
#include "agent/run_steps.h"
#include "upload/soap_upload.h"
#include "upload/tls_library.h"
#include "upload/tcp_connection.h"

namespace {

// The text of `text` between `open` and the `close` after it; empty when missing.
std::string Between(const std::string& text, const std::string& open, const std::string& close) {
  const size_t from = text.find(open);
  if (from == std::string::npos) return {};
  const size_t to = text.find(close, from + open.size());
  return to == std::string::npos ? "" : text.substr(from + open.size(), to - from - open.size());
}

// Whether `received` is the upload of a file holding `content` to `host`.
bool IsUploadOf(const std::string& received, const std::string& host, const std::string& content) {
  return received.starts_with("POST /inv/Service.asmx HTTP/1.1\r\nHost: " + host + "\r\n") &&
         Between(received, "<SOAPSDK4:f SOAP-ENV:encodingStyle=\"\">", "</SOAPSDK4:f>") ==
             Base64Encode(content);
}

class SoapUpload : public ::testing::Test {
 protected:
  SoapUpload() { settings_.retries = 0; }  // the retries have a test of their own
  // Uploads to `host`:`port`; what is printed and what is logged are kept.
  bool Upload(int port, const std::string& host = "localhost") {
    settings_.address = scheme_ + "://" + host + ":" + std::to_string(port) + "/inv";
    std::ostringstream out, errors;
    std::filesystem::remove(dir_ / "log");
    Log log(level_, out, errors);
    log.SetFile(dir_ / "log");
    sent_ = RunUpload(file_, settings_, log, options_);
    logged_ = scanunix_test::ReadFile(dir_ / "log");
    printed_ = out.str();
    return sent_.has_value();
  }

  scanunix_test::TempDir dir_;
  std::filesystem::path file_ = dir_.Write("host_00AABBCCDDEE.scn", "abc");
  UploadSettings settings_;
  std::string scheme_ = "http";
  UploadOptions options_;
  int level_ = Log::kDisplay;
  std::string logged_, printed_;
  std::optional<FileIdentity> sent_;
};

TEST_F(SoapUpload, RequestIsByteForByteTheSoapCall) {
  std::string large;  // several chunks, and not a multiple of the chunk size
  for (unsigned i = 0; i < 300001; ++i) large.push_back(static_cast<char>((i * 7919u) >> 3));
  using Case = std::tuple<std::string, std::string, std::string, std::string>;
  for (const auto& [user, password, content, header] : std::vector<Case>{
           {"a\"d>", "p&w<d>", "", "<SOAP-ENV:Header><AuthHeader xmlns=\"http://tempuri.org/\">"
            "<Username>a&quot;d&gt;</Username><Password>p&amp;w&lt;d&gt;</Password></AuthHeader>"
            "</SOAP-ENV:Header>"},
           {"", "ignored", large, ""}}) {  // no user: no header
    scanunix_test::WriteFile(file_, content);
    settings_.username = user;
    settings_.password = password;
    LoopbackServer server(AnswerWith(SoapAnswer("OK")));
    EXPECT_TRUE(Upload(server.Port()));
    const std::string received = server.Received();
    const size_t headEnd = received.find("\r\n\r\n") + 4;
    const std::string body = received.substr(headEnd);
    EXPECT_EQ(received.substr(0, headEnd),
              "POST /inv/Service.asmx HTTP/1.1\r\nHost: localhost\r\nContent-Type: text/xml; "
              "charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
              "\r\nSOAPAction: \"http://tempuri.org/UploadFile\"\r\n\r\n");
    EXPECT_TRUE(body.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>"));
    EXPECT_EQ(Between(body, "envelope/\">", "<SOAP-ENV:Body "), header) << user;
    EXPECT_TRUE(IsUploadOf(received, "localhost", content));
    EXPECT_TRUE(body.ends_with("</SOAPSDK4:f>\r\n<SOAPSDK4:fileName SOAP-ENV:encodingStyle=\"\">"
                               "host_00AABBCCDDEE.scn</SOAPSDK4:fileName></SOAPSDK4:UploadFile>"
                               "</SOAP-ENV:Body></SOAP-ENV:Envelope>"));
    EXPECT_EQ(printed_, "HTTP Connect OK\nHTTP Write OK\nHTTP Uploaded OK\n");
    EXPECT_EQ(logged_, "");
  }
  level_ = Log::kMessages;  // progress goes to the log as well
  file_ = dir_.Write("a&b<c>.scn", "abc");
  LoopbackServer server(AnswerWith(SoapAnswer("OK, stored as 42")));
  EXPECT_TRUE(Upload(server.Port()));
  EXPECT_NE(server.Received().find(">a&amp;b&lt;c&gt;.scn</SOAPSDK4:fileName>"), std::string::npos);
  EXPECT_EQ(logged_, "UploadFileHttp\n\nHTTP Connect OK\n\nHTTP Write OK\n\n"
                     "OK, stored as 42</UploadFileResult>\n");
  EXPECT_EQ(printed_, logged_);
}

TEST_F(SoapUpload, ResponsesAreJudged) {
  settings_.timeoutSeconds = 1;  // a client that waits for the close logs "HTTP timeout"
  const std::string error = "HTTP/1.1 500 Oops\r\nContent-Length: 5\r\n\r\nerror";
  const std::string result = "<UploadFileResult>OK</UploadFileResult>";
  const std::string cut = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + result;
  const std::string inHeader =
      "HTTP/1.1 200 OK\r\nX-R: " + result + "\r\nContent-Length: 0\r\n\r\n";
  const std::string endless = "HTTP/1.1 200 OK\r\n" + std::string(200000, 'X');
  const std::string bad = "bad response from HTTP\n\n";
  using enum AfterAnswer;
  for (const auto& [answer, after, ok, logged] :
       std::vector<std::tuple<std::string, AfterAnswer, bool, std::string>>{
      {SoapAnswer("Ok"), kClose, false, ""},  // a refusal is not reported
      {error, kClose, false, bad + LogText(error) + "\n"},
      {"HTTP/1.0 200 OK\r\n\r\n<x>" + result + "</x>", kClose, true, ""},  // read to the close
      {inHeader, kClose, false, bad + LogText(inHeader) + "\n"},  // the result counts in the body
      {cut, kReset, true, ""},  // what arrived before a reset or a time-out is judged
      {cut, kKeepOpen, true, "HTTP timeout\n"},
      // A header that never ends is cut at the bound.
      {endless, kKeepOpen, false, bad + LogText(endless.substr(0, kMaxResponseBytes)) + "\n"}}) {
    LoopbackServer server(AnswerWith(answer, after));
    EXPECT_EQ(Upload(server.Port()), ok) << logged;
    EXPECT_EQ(logged_, logged);
  }
  // Text after a zero byte is not part of the answer; the tags come in order; 2xx only.
  EXPECT_FALSE(JudgeHttpResponse(200, std::string("x\0", 2) + result).tagsFound);
  EXPECT_FALSE(JudgeHttpResponse(200, "</UploadFileResult><UploadFileResult>OK").tagsFound);
  for (const int status : {199, 300, 500}) EXPECT_FALSE(JudgeHttpResponse(status, result).ok);
  EXPECT_TRUE(JudgeHttpResponse(299, result).ok);
}

TEST_F(SoapUpload, TricklingServerIsCutOffAtTheDeadline) {
  settings_.timeoutSeconds = 1;  // so the whole upload may take 3 s
  LoopbackServer server([](TcpConnection& c) {
    ReadHttpRequest(c);
    // 21 s at this pace, each byte well within Timeout.
    for (const char byte : "HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\n" + std::string(99, ' ')) {
      if (!c.Write(&byte, 1)) break;  // the client is gone
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    return "";
  });
  EXPECT_FALSE(Upload(server.Port()));
  EXPECT_TRUE(logged_.starts_with("HTTP timeout\nbad response from HTTP\n\nHTTP/1.1 200"))
      << logged_;
}

// After the OK only the file that was sent is deleted; a file renamed over
// it meanwhile is kept, with one line.
TEST_F(SoapUpload, OnlyTheFileThatWasSentIsDeleted) {
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced);
    scanunix_test::WriteFile(file_, "abc");
    LoopbackServer server(AnswerWith(SoapAnswer("OK")));
    ASSERT_TRUE(Upload(server.Port(), "127.0.0.1"));
    if (replaced) std::filesystem::rename(dir_.Write("next.scn", "newer"), file_);
    std::ostringstream out, errors;
    Log log(Log::kMessages, out, errors);
    RemoveSentFile(file_, *sent_, log);
    EXPECT_EQ(std::filesystem::exists(file_), replaced);
    EXPECT_EQ(out.str(), replaced ? "scan file replaced during the upload, kept: " + file_.string() + "\n" : "");
  }
}

TEST(UploadTimeLimit, TwiceTheTimeoutAndASecondPer16KiB) {
  EXPECT_EQ(UploadTimeLimit(1, 16385).count(), 4);
  EXPECT_EQ(UploadTimeLimit(0, 16384).count(), 3601);  // no step bound, still an overall one
  EXPECT_EQ(UploadTimeLimit(300, 0, RetryWaitsTotal(kRetryWaits, 3)).count(), 670);  // 10 + 30 + 30
  EXPECT_FALSE(Deadline::In(UploadTimeLimit(INT_MAX, UINT64_MAX)).Passed());
}

TEST_F(SoapUpload, NoConnectionOrNoFile) {
  LoopbackServer server([](TcpConnection&) { return ""; });
  TcpConnection client;
  EXPECT_FALSE(client.Connect("no-such-host.invalid", 80));
  EXPECT_FALSE(client.TimedOut());
  EXPECT_FALSE(client.Connect("127.0.0.1", server.Port() + 65536));  // not cut to 16 bits
  file_ = dir_ / "absent.scn";
  EXPECT_FALSE(Upload(server.Port()));
  EXPECT_EQ(logged_, "");  // a missing file fails quietly
}

class TlsUpload : public SoapUpload {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TestCertificates()) << "openssl could not make the test certificates";
    settings_.caFile = *TestCertificates() / "ca.pem";
    settings_.timeoutSeconds = 10;
    scheme_ = "https";
  }
};

TEST_F(TlsUpload, OnlyAVerifiedCertificateGetsTheRequest) {
  using Case = std::tuple<std::string, std::string, std::string, std::string>;
  for (const auto& [cert, caFile, host, logged] : std::vector<Case>{  // log line; empty: uploaded
           {"good", settings_.caFile, "localhost", ""},
           {"good", settings_.caFile, "[::1]", ""},  // checked against the IP entry
           {"good", "", "localhost", "TLS: certificate verify failed"},  // the system's CAs only
           {"other", settings_.caFile, "localhost",
            "TLS: certificate verify failed (hostname mismatch)"},
           {"good", dir_ / "absent.pem", "localhost", "TLS: cannot load CAFile"}}) {
    settings_.caFile = caFile;
    LoopbackServer server({TlsServer(cert)}, 0, host == "[::1]" ? "::1" : "127.0.0.1");
    EXPECT_EQ(Upload(server.Port(), host), logged.empty()) << logged_;
    EXPECT_TRUE(logged_.starts_with(logged)) << logged_;
    // The same request as over plain HTTP, and nothing unless the peer is verified.
    EXPECT_EQ(IsUploadOf(server.Received(), host, "abc"), logged.empty());
  }
}

// The server closes the connection while the client is still sending; plain
// HTTP writes to the same TcpConnection under the TLS session.
TEST_F(TlsUpload, ServerHangingUpMidRequestFailsWithoutEndingTheProcess) {
  scanunix_test::WriteFile(file_, std::string(8 << 20, 'r'));
  LoopbackServer server(TlsServer("good", [](TlsServerSession& t, TcpConnection&) {
    char head[64];
    return std::string(ReadExactly(t, head, sizeof head) == sizeof head ? "accepted" : "");
  }));
  EXPECT_FALSE(Upload(server.Port()));
  EXPECT_EQ(server.Received(), "accepted");
}

TEST_F(TlsUpload, KeyUpdateAndABrokenRecordBeforeAResetNeitherKillNorLoseTheAnswer) {
  LoopbackServer server(TlsServer("good", [](TlsServerSession& session, TcpConnection& c) {
    ReadHttpRequest(session);
    // Enough of the answer ahead that the reset arrives while the client
    // still reads, so whatever it writes then (its own key update, and the
    // alert for the forged record) meets a dead connection.
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 90000\r\n\r\n<Upload"
                               "FileResult>OK</UploadFileResult>" + std::string(60000, ' ');
    session.Write(answer.data(), answer.size());
    const bool updated = session.RequestKeyUpdate();
    const std::string forged = "\x17\x03\x03\x00\x20" + std::string(32, 'x');
    c.Write(forged.data(), forged.size());
    ::shutdown(c.Get(), SHUT_WR);
    ResetConnection(c);
    return std::string(updated ? "updated" : "");
  }));
  // SIGPIPE is at its default here: a write meeting the reset would end the test process.
  EXPECT_TRUE(Upload(server.Port())) << "the OK before the reset is an OK";
  EXPECT_EQ(server.Received(), "updated");
}

TEST_F(TlsUpload, NoRequestWithoutAHandshake) {
  settings_.timeoutSeconds = 1;
  for (const bool library : {true, false}) {
    // A library that is missing or lacks functions is passed over for the next one.
    options_.tlsLibraries = library ? DefaultTlsLibraryNames()
                                    : std::vector<std::string>{"libscanunix-no-such-tls.so.0"};
    options_.tlsLibraries.insert(options_.tlsLibraries.begin(), FAKE_TLS_LIBRARY);
    LoopbackServer server(ReadUntilHangUp);  // stalls in the handshake
    EXPECT_FALSE(Upload(server.Port()));
    EXPECT_EQ(logged_, library ? "TLS: handshake timed out\n" : "TLS: no TLS library found\n");
    // The hello, a TLS handshake record naming the server; and no plain text.
    const std::string received = server.Received();
    EXPECT_EQ(received.substr(0, 2), library ? "\x16\x03" : "");
    EXPECT_EQ(received.find("localhost") != std::string::npos, library);
  }
}

// Through Debian's tinyproxy, chosen by the setting or the environment:
// plain requests reach the server with the Host tinyproxy gives them (with
// the port), and TLS runs through CONNECT to the server, whose certificate is
// the one checked. The proxy is named with its password masked.
TEST_F(TlsUpload, ThroughTinyproxyByTheSettingOrTheEnvironment) {
  const Tinyproxy open, guarded("agent s3cret");
  ASSERT_NE(open.Port(), 0) << "tinyproxy did not start";
  ASSERT_NE(guarded.Port(), 0);
  const std::string authed = "http://agent:s3cret@127.0.0.1:" + std::to_string(guarded.Port());
  const std::string refused = "proxy authentication required\n";
  level_ = Log::kMessages;
  using Case = std::tuple<std::string, std::string, ProxyEnvironment, std::string, std::string>;
  for (const auto& [scheme, proxy, environment, cert, logged] : std::vector<Case>{
           {"http", open.Url(), {}, "", ""},
           {"http", authed, {}, "", ""},
           {"http", guarded.Url(), {}, "", refused},
           {"http", "", {open.Url(), open.Url(), ""}, "", ""},
           {"https", open.Url(), {}, "good", ""},
           {"https", guarded.Url(), {}, "good", refused},
           {"https", open.Url(), {}, "other",
            "TLS: certificate verify failed (hostname mismatch)\n"}}) {
    SCOPED_TRACE(scheme + " " + proxy + " " + cert);
    scheme_ = scheme;
    settings_.proxy = proxy;
    options_.environment = environment;
    LoopbackServer server(cert.empty() ? AnswerWith(SoapAnswer("OK")) : TlsServer(cert));
    const std::string host = scheme == "http" ? "127.0.0.1" : "localhost";
    EXPECT_EQ(Upload(server.Port(), host), logged.empty());
    EXPECT_TRUE(logged_.ends_with(logged)) << logged_;
    const std::string shown = proxy == authed ? "http://agent:***@" + guarded.Url().substr(7)
                              : proxy.empty() ? open.Url() : proxy;
    EXPECT_NE(logged_.find("\nHTTP proxy " + shown + "\n"), std::string::npos) << logged_;
    EXPECT_EQ((logged_ + printed_).find("s3cret"), std::string::npos);
    const std::string port = scheme == "http" ? ":" + std::to_string(server.Port()) : "";
    EXPECT_EQ(IsUploadOf(server.Finish(), host + port, "abc"), logged.empty());
  }
}

// Tried again: a connection refused, a 503; never after a certificate that
// does not verify. Every retry says why in one line.
TEST_F(TlsUpload, RetriedOnlyBeforeTheServerAnsweredAndAfterA503) {
  options_.retryWaits = {std::chrono::seconds(1)};
  const std::string busy = "HTTP/1.1 503 Busy\r\nContent-Length: 39\r\n\r\n"
                           "<UploadFileResult>OK</UploadFileResult>";
  const std::string retrying = "upload failed, retrying in 1 s: ";
  using Handlers = std::vector<LoopbackServer::Handler>;
  const Handlers busyThenOk = {AnswerWith(busy), AnswerWith(SoapAnswer("OK"))};
  // A retry too many would show in the log.
  using Case = std::tuple<std::string, int, Handlers, bool, bool, std::string>;
  for (const auto& [scheme, retries, handlers, late, ok, logged] : std::vector<Case>{
           {"http", 2, {AnswerWith(SoapAnswer("OK"))}, true, true,
            retrying + "connect: Connection refused\n"},
           {"http", 0, {}, false, false, "error connect HTTP\n\n"},
           {"http", 2, busyThenOk, false, true, retrying + "HTTP status 503\n"},
           {"https", 2, {TlsServer("other"), TlsServer("other")}, false, false,
            "TLS: certificate verify failed (hostname mismatch)\n"}}) {
    SCOPED_TRACE(logged);
    scheme_ = scheme;
    settings_.retries = retries;
    const int port = UnusedPort();
    std::unique_ptr<LoopbackServer> server;
    std::thread starter;
    if (late) {  // listens only once the first attempt was refused
      starter = std::thread([&, handlers = handlers] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        server = std::make_unique<LoopbackServer>(handlers, port);
      });
    } else if (!handlers.empty()) {
      server = std::make_unique<LoopbackServer>(handlers, port);
    }
    EXPECT_EQ(Upload(port), ok);
    if (starter.joinable()) starter.join();
    EXPECT_EQ(logged_, logged);
  }
}

// A server that asks for a client certificate gets the one of CertFile and
// KeyFile; without it the run reports the server's alert.
TEST_F(TlsUpload, ClientCertificateOrTheServersAlert) {
  const std::string certs = TestCertificates()->path().string() + "/";
  const std::string openKey = dir_.Write("open.key", scanunix_test::ReadFile(certs + "client.key"));
  std::filesystem::permissions(openKey, std::filesystem::perms::owner_read |
                                            std::filesystem::perms::group_read |
                                            std::filesystem::perms::others_read);
  using Case = std::tuple<std::string, std::string, bool, std::string>;
  for (const auto& [certFile, keyFile, ok, logged] : std::vector<Case>{
           {certs + "client.pem", certs + "client.key", true, ""},
           {certs + "client.pem", openKey, true,
            "warning: KeyFile " + openKey + " can be read by group or others\n"},
           {"", "", false, "TLS: certificate required\n"},
           {certs + "client.pem", certs + "good.key", false, "TLS: cannot load KeyFile " + certs + "good.key"}}) {
    SCOPED_TRACE(certFile + " " + keyFile);
    settings_.certFile = certFile;
    settings_.keyFile = keyFile;
    LoopbackServer server(TlsServer("good", nullptr, true));
    EXPECT_EQ(Upload(server.Port()), ok);
    EXPECT_TRUE(logged_.starts_with(logged)) << logged_;
    EXPECT_EQ(IsUploadOf(server.Received(), "localhost", "abc"), ok);
  }
}

}  // namespace
