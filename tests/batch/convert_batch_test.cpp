/*
 * Runs ConvertBatch against in-memory controls and a recorded HTTP layer, with neither a window
 * nor a network. A test puts text into the fake InputEdit, and HttpAnswer plays the relay for each
 * request. The results are then read from three places: the recorded request bodies, the text of
 * the fake OutputEdit and the log of control calls. All of this state is global, so SetUp has to
 * run before each batch, also between the cases of one test.
 */
#include "batch/convert_batch.h"

#include <gtest/gtest.h>

#include "batch/shorten_url.h"
#include "bytes.h"
#include "fake_controls.h"
#include "recorded_http.h"
#include "service_code.h"

namespace {

// The relay of these tests answers with the address it was sent, so each
// output line shows which request it answers.
Bytes EchoTheForm(const RecordedHttpCall& call) { return BytesOf("<" + *call.body + ">"); }

const std::vector<std::string> ReEnabledInOrder = {
    "SetEnabled SinaRadio 1", "SetEnabled BaiduRadio 1", "SetEnabled ThirdServiceRadio 1",
    "SetEnabled StartButton 1"};

class ConvertBatchTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetFakeControls();
    ResetRecordedHttp();
    HttpAnswer = EchoTheForm;
    ServiceCode = 2;
  }

  void Run(const Text& input) {
    FakeControls[Control::InputEdit].text = input;
    ConvertBatch();
  }

  // Dereferences the body of each call, so it relies on each recorded request being a post that
  // carries one.
  std::vector<Text> SentBodies() const {
    std::vector<Text> bodies;
    for (const RecordedHttpCall& call : RecordedHttpCalls) bodies.push_back(*call.body);
    return bodies;
  }

  static Text Output() { return FakeControls[Control::OutputEdit].text; }

  // The log must end with the four controls enabled again, in order.
  static void ExpectReEnabledLast() {
    // Asserted first, because stepping back 4 entries in a shorter log would be undefined.
    ASSERT_GE(FakeControlLog.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(FakeControlLog.end() - 4, FakeControlLog.end()), ReEnabledInOrder);
  }
};

struct BatchCase {
  const char* name;
  Text input;
  std::vector<Text> sent;  // the url field of each request, in order
};

// The expected fields are in their encoded form, so a TAB appears as %09. A line made of spaces or
// of the byte pair A1 A1, the full-width space in GBK, is blank and skipped; a TAB is not. Only CR
// and LF together end a line.
const BatchCase BatchCases[] = {
    {"empty input", "", {}},
    {"one address", "a", {"a"}},
    {"one address and a final line break", "a\r\n", {"a"}},
    {"two addresses", "a\r\nb", {"a", "b"}},
    {"two addresses and a final line break", "a\r\nb\r\n", {"a", "b"}},
    {"an empty line between", "a\r\n\r\nb", {"a", "b"}},
    {"only a line break", "\r\n", {}},
    {"only blank lines", "  \r\n\xA1\xA1\r\n \xA1\xA1 \r\n", {}},
    {"spaces around the address", "  a  ", {"  a  "}},
    {"a lone TAB is sent", "\t", {"%09"}},
    {"LF without CR does not cut", "a\nb", {"a%0Ab"}},
    {"CR without LF does not cut", "a\rb", {"a%0Db"}},
};

TEST_F(ConvertBatchTest, SendsEveryNonBlankLineInOrderAndAnswersEachOnItsOwnLine) {
  for (const BatchCase& c : BatchCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Run(c.input);

    std::vector<Text> expectedBodies;
    // Built from the same list as the bodies: for "a" the request is url=a&type=t.cn and the
    // output line is that form in angle brackets.
    Text expectedOutput;
    for (const Text& url : c.sent) {
      expectedBodies.push_back("url=" + url + "&type=t.cn");
      expectedOutput += "<url=" + url + "&type=t.cn>\r\n";
    }
    EXPECT_EQ(SentBodies(), expectedBodies);
    EXPECT_EQ(Output(), expectedOutput);
    // The input is read once, each answer appended with one call as it
    // arrives, and nothing else touches the window before the re-enabling.
    ASSERT_EQ(FakeControlLog.size(), 1 + c.sent.size() + 4);
    // With the log's length fixed above, entries can be checked by position: two addresses give 1
    // + 2 + 4 = 7 entries.
    EXPECT_EQ(FakeControlLog.front(), "GetText InputEdit");
    for (size_t i = 0; i < c.sent.size(); ++i) EXPECT_EQ(FakeControlLog[1 + i], "AppendText OutputEdit");
    ExpectReEnabledLast();
  }
}

TEST_F(ConvertBatchTest, UsesThePresentServiceCode) {
  for (auto [code, token] : {std::pair{2, "t.cn"}, {3, "dwz.cn"}, {4, "is.gd"}}) {
    SetUp();
    // Has to follow SetUp, which puts the code back to 2.
    ServiceCode = code;
    Run("a\r\nb");
    EXPECT_EQ(SentBodies(), (std::vector<Text>{"url=a&type=" + Text(token), "url=b&type=" + Text(token)}));
  }
}

TEST_F(ConvertBatchTest, UnreachableRelayGivesOneEmptyLinePerNonBlankLine) {
  // An empty answer stands for a relay that cannot be reached. Lines a, b and c still get a line
  // break each, while the two blank lines get none.
  HttpAnswer = [](const RecordedHttpCall&) { return Bytes(); };
  Run("a\r\n\r\nb\r\n  \r\nc");
  EXPECT_EQ(Output(), "\r\n\r\n\r\n");
  ExpectReEnabledLast();
}

// Answers are appended unchanged, so output lines match input lines only as long as no answer
// contains a line break.
TEST_F(ConvertBatchTest, AnswerHoldingCrLfTakesMoreThanOneLine) {
  HttpAnswer = [](const RecordedHttpCall&) { return BytesOf("x\r\ny"); };
  Run("a");
  EXPECT_EQ(Output(), "x\r\ny\r\n");
}

// Text the user types into the output box between two answers stays, and
// later answers come after it.
TEST_F(ConvertBatchTest, AppendsAfterWhatTheUserTypedMeanwhile) {
  // The callback runs in the middle of the batch, before the answer to b is appended, so "typed"
  // lands between the first two answers. The answer itself is the one letter after "url=".
  HttpAnswer = [](const RecordedHttpCall& call) {
    if (*call.body == "url=b&type=t.cn") FakeControls[Control::OutputEdit].text += "typed";
    return BytesOf(call.body->substr(4, 1));
  };
  Run("a\r\nb\r\nc");
  EXPECT_EQ(Output(), "a\r\ntypedb\r\nc\r\n");
}

// A code without a service sends no request at all, yet each address still gets its line and the
// controls come back.
TEST_F(ConvertBatchTest, InvalidServiceCodeStillEndsWithEmptyLinesAndReEnables) {
  ServiceCode = 0;
  Run("a\r\nb");
  EXPECT_TRUE(RecordedHttpCalls.empty());
  EXPECT_EQ(Output(), "\r\n\r\n");
  ExpectReEnabledLast();
}

TEST_F(ConvertBatchTest, LargeBatchKeepsEveryLineInOrder) {
  Text input;
  for (int i = 0; i < 10000; ++i) input += "http://a.cn/" + std::to_string(i) + "\r\n";
  // Cuts out what stands between "url=" and the first "&", giving back the encoded address.
  HttpAnswer = [](const RecordedHttpCall& call) { return BytesOf(call.body->substr(4, call.body->find('&') - 4)); };
  Run(input);
  ASSERT_EQ(RecordedHttpCalls.size(), 10000u);
  const std::vector<Text> lines = SplitLines(Output());
  // The output ends with a line break, and SplitLines must not count an empty line after it.
  ASSERT_EQ(lines.size(), 10000u);
  EXPECT_EQ(lines.front(), "http%3A%2F%2Fa%2Ecn%2F0");
  EXPECT_EQ(lines.back(), "http%3A%2F%2Fa%2Ecn%2F9999");
}

}  // namespace
