// The whole batch through Wine's own wininet.dll: the in-memory controls on
// one side, the loopback stub relay on the other, at the relay address this
// test tree is built with.
#include <gtest/gtest.h>

#include "batch/convert_batch.h"
#include "batch/shorten_url.h"
#include "bytes.h"
#include "fake_controls.h"
#include "http/url_parts.h"
#include "service_code.h"
#include "stub_server.h"

namespace {

// What the relay answers for each address it is sent: the url field
// between brackets, or a scripted answer for a few special ones.
StubAnswer RelayAnswer(const StubRequest& request) {
  const std::string url = request.body.substr(4, request.body.find("&type=") - 4);
  if (url == "zero") return AnswerBody(BytesOf(std::string("abc\0def", 7)));
  if (url == "crlf") return AnswerBody(BytesOf("x\r\ny"));
  if (url == "missing") return AnswerBody(BytesOf("not here"), 404);
  if (url == "closed") return NoAnswer();
  return AnswerBody(BytesOf("[" + url + "]"));
}

class BatchThroughRelay : public testing::Test {
 protected:
  void SetUp() override {
    ResetFakeControls();
    ServiceCode = 2;
  }

  static void Run(const Text& input) {
    FakeControls[Control::InputEdit].text = input;
    ConvertBatch();
  }

  static Text Output() { return FakeControls[Control::OutputEdit].text; }
};

TEST_F(BatchThroughRelay, TestTreeIsBuiltAgainstTheStubPort) {
  ASSERT_EQ(UrlHost(RelayAddress), "127.0.0.1");
  ASSERT_EQ(UrlPort(RelayAddress), 18086) << "configure the Windows test tree with "
                                             "-DTESSARO_RELAY_HOST=127.0.0.1:18086";
}

TEST_F(BatchThroughRelay, EveryNonBlankLineIsOnePostAndOneOutputLine) {
  StubServer relay(UrlPort(RelayAddress));
  ASSERT_TRUE(relay.Listening());
  relay.AnswerOthers(RelayAnswer);
  ServiceCode = 3;

  Run("http://a.cn/1\r\n\r\n  \xD6\xD0\xCE\xC4 \r\n\xA1\xA1\r\nzero\r\ncrlf\r\nmissing\r\nclosed\r\nlast\r\n");

  const std::vector<StubRequest> requests = relay.Requests();
  ASSERT_EQ(requests.size(), 7u);
  EXPECT_EQ(requests[0].requestLine, "POST /url.php HTTP/1.1");
  EXPECT_EQ(requests[0].body, "url=http%3A%2F%2Fa%2Ecn%2F1&type=dwz.cn");
  EXPECT_EQ(requests[1].body, "url=  %E4%B8%AD%E6%96%87 &type=dwz.cn");
  EXPECT_EQ(requests[6].body, "url=last&type=dwz.cn");
  EXPECT_EQ(Output(),
            "[http%3A%2F%2Fa%2Ecn%2F1]\r\n"
            "[  %E4%B8%AD%E6%96%87 ]\r\n"
            "abc\r\n"
            "x\r\ny\r\n"
            "not here\r\n"
            "\r\n"
            "[last]\r\n");
  EXPECT_EQ(FakeControlLog.back(), "SetEnabled StartButton 1");
}

TEST_F(BatchThroughRelay, UnreachableRelayGivesOnlyLineBreaks) {
  // Nothing listens on the relay port while this runs.
  Run("a\r\nb\r\n\r\nc");
  EXPECT_EQ(Output(), "\r\n\r\n\r\n");
  EXPECT_EQ(FakeControlLog.back(), "SetEnabled StartButton 1");
}

}  // namespace
