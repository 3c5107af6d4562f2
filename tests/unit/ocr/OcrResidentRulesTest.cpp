// The resident engine's pure parts: the request and answer framing, the
// pipe's name, the idle setting and the rules that end an engine.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ocr/OcrCli.h"
#include "ocr/OcrPipeFrame.h"
#include "ocr/OcrResidentRules.h"
#include "platform/LittleEndian.h"

namespace {

const std::wstring kPath = L"C:\\Users\\用户\\截图\\识别图片.jpg";

// --- requests --------------------------------------------------------------

TEST(EngineRequest, RoundTripsAPathOfAnyCharacters) {
  for (const std::wstring& path : {kPath, std::wstring(L"x"), std::wstring(kMaxRequestPathUnits, L'a')}) {
    const ByteBuffer bytes = EncodeRequest(path);
    ASSERT_EQ(bytes.size(), kRequestHeaderBytes + path.size() * 2);
    const RequestFrame frame = ParseRequest(bytes.data(), bytes.size());
    EXPECT_EQ(frame.status, FrameStatus::kComplete);
    EXPECT_EQ(frame.frameBytes, bytes.size());
    EXPECT_EQ(frame.path, path);
  }
}

TEST(EngineRequest, IsNotMadeForAPathNoRequestCanCarry) {
  EXPECT_TRUE(EncodeRequest(L"").empty());
  EXPECT_TRUE(EncodeRequest(std::wstring(kMaxRequestPathUnits + 1, L'a')).empty());
  EXPECT_TRUE(EncodeRequest(std::wstring(L"a\0b", 3)).empty());
}

// Every prefix of a request asks for more, and says how long the whole is
// once the header is there: a reader never reads past the request.
TEST(EngineRequest, ATruncatedOneAsksForExactlyTheRest) {
  const ByteBuffer bytes = EncodeRequest(kPath);
  for (size_t size = 0; size < bytes.size(); ++size) {
    const RequestFrame frame = ParseRequest(bytes.data(), size);
    ASSERT_EQ(frame.status, FrameStatus::kNeedMore) << size;
    EXPECT_EQ(frame.frameBytes, size < kRequestHeaderBytes ? kRequestHeaderBytes : bytes.size()) << size;
  }
}

struct BadRequest {
  const char* name;
  ByteBuffer bytes;
  FrameStatus status;
};

ByteBuffer RequestHeader(const char magic[4], std::uint32_t length) {
  ByteBuffer bytes(kRequestHeaderBytes, 0);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(magic[i]);
  PutLe32(bytes.data() + 4, length);
  return bytes;
}

ByteBuffer WithBody(ByteBuffer bytes, size_t bodyBytes, std::uint8_t fill = 'a') {
  bytes.resize(bytes.size() + bodyBytes, fill);
  return bytes;
}

TEST(EngineRequest, AMalformedOrOversizedOneIsRefusedFromItsHeader) {
  ByteBuffer trailing = EncodeRequest(L"ab");
  trailing.push_back('x');
  ByteBuffer zeroUnit = WithBody(RequestHeader("SOQ1", 4), 4);
  zeroUnit[kRequestHeaderBytes + 2] = 0;
  zeroUnit[kRequestHeaderBytes + 3] = 0;
  const std::vector<BadRequest> cases = {
      {"WrongMagic", WithBody(RequestHeader("SOA1", 4), 4), FrameStatus::kMalformed},
      {"StrangerAfterOneByte", ByteBuffer{'G'}, FrameStatus::kMalformed},
      {"HttpRequest", TextToBytes("GET / HTTP/1.1\r\n\r\n"), FrameStatus::kMalformed},
      {"EmptyPath", RequestHeader("SOQ1", 0), FrameStatus::kMalformed},
      {"OddLength", WithBody(RequestHeader("SOQ1", 3), 3), FrameStatus::kMalformed},
      {"ZeroUnitInPath", zeroUnit, FrameStatus::kMalformed},
      {"BytesBeyondItsEnd", trailing, FrameStatus::kMalformed},
      {"JustOverTheBound", RequestHeader("SOQ1", kMaxRequestPathUnits * 2 + 2), FrameStatus::kOversized},
      {"HugeLength", RequestHeader("SOQ1", 0xFFFFFFFFu), FrameStatus::kOversized},
  };
  for (const BadRequest& c : cases) {
    EXPECT_EQ(ParseRequest(c.bytes.data(), c.bytes.size()).status, c.status) << c.name;
  }
}

// --- answers ---------------------------------------------------------------

TEST(EngineAnswer, RoundTripsTextExitCodeAndTimes) {
  EngineAnswer answer;
  answer.exitCode = kOcrExitOk;
  answer.text = L"网络连接已断开\r\nRetrying in 5 seconds";
  answer.times = {1.5, 2.25, 3, 4, 5.125, 6};
  const std::vector<EngineAnswer> answers = {answer, EngineAnswer{kOcrExitOk, L"", {}},
                                             EngineAnswer{kOcrExitUndecodable, L"not a BMP", {}}};
  for (const EngineAnswer& sent : answers) {
    const ByteBuffer bytes = EncodeAnswer(sent);
    const AnswerFrame frame = ParseAnswer(bytes.data(), bytes.size());
    ASSERT_EQ(frame.status, FrameStatus::kComplete);
    EXPECT_EQ(frame.answer.exitCode, sent.exitCode);
    EXPECT_EQ(frame.answer.text, sent.text);
    EXPECT_EQ(frame.answer.times.decode, sent.times.decode);
    EXPECT_EQ(frame.answer.times.detection, sent.times.detection);
    EXPECT_EQ(frame.answer.times.recognition, sent.times.recognition);
  }
}

TEST(EngineAnswer, ATruncatedOneIsNeverComplete) {
  const ByteBuffer bytes = EncodeAnswer({kOcrExitOk, L"Hello World", {1, 2, 3, 4, 5, 6}});
  for (size_t size = 0; size < bytes.size(); ++size) {
    const AnswerFrame frame = ParseAnswer(bytes.data(), size);
    ASSERT_EQ(frame.status, FrameStatus::kNeedMore) << size;
    EXPECT_EQ(frame.frameBytes, size < kAnswerHeaderBytes ? kAnswerHeaderBytes : bytes.size()) << size;
  }
}

TEST(EngineAnswer, TooLongATextIsNotEncoded) {
  EXPECT_TRUE(EncodeAnswer({kOcrExitOk, std::wstring(kMaxAnswerTextUnits + 1, L'a'), {}}).empty());
  EXPECT_FALSE(EncodeAnswer({kOcrExitOk, std::wstring(kMaxAnswerTextUnits, L'a'), {}}).empty());
}

// Nonsense from the engine is told from an answer, so the call falls back.
TEST(EngineAnswer, NonsenseIsRefused) {
  auto answer = [](int code, const std::wstring& text) { return EncodeAnswer({code, text, {}}); };
  ByteBuffer unknownCode = answer(kOcrExitOk, L"a");
  PutLe32(unknownCode.data() + 4, 7);
  ByteBuffer negativeTime = answer(kOcrExitOk, L"a");
  for (int i = 0; i < 8; ++i) negativeTime[12 + i] = 0xFF;  // a NaN
  ByteBuffer trailing = answer(kOcrExitOk, L"a");
  trailing.push_back(0);
  ByteBuffer oversized = answer(kOcrExitOk, L"");
  PutLe32(oversized.data() + 8, static_cast<std::uint32_t>(kMaxAnswerTextUnits * 2 + 2));
  ByteBuffer odd = answer(kOcrExitOk, L"ab");
  PutLe32(odd.data() + 8, 3);
  odd.pop_back();
  ByteBuffer request = EncodeRequest(kPath);
  const std::vector<std::pair<const char*, std::pair<ByteBuffer, FrameStatus>>> cases = {
      {"ExitCodeTheToolHasNot", {unknownCode, FrameStatus::kMalformed}},
      {"FailureWithoutMessage", {answer(kOcrExitEngineFailed, L""), FrameStatus::kMalformed}},
      {"TimeNotANumber", {negativeTime, FrameStatus::kMalformed}},
      {"BytesBeyondItsEnd", {trailing, FrameStatus::kMalformed}},
      {"OddTextLength", {odd, FrameStatus::kMalformed}},
      {"ARequestInstead", {request, FrameStatus::kMalformed}},
      {"TextLongerThanTheBound", {oversized, FrameStatus::kOversized}},
  };
  for (const auto& [name, c] : cases) EXPECT_EQ(ParseAnswer(c.first.data(), c.first.size()).status, c.second) << name;
}

// --- the pipe's name -------------------------------------------------------

std::vector<FileStamp> Stamps() {
  return {{L"Windows.Media.Ocr.Cli.exe", true, 1075541, 133780000000000000ull},
          {L"ch_PP-OCRv4_det_infer.ort", true, 4700000, 133780000000000001ull},
          {L"ch_PP-OCRv4_rec_infer.ort", false, 0, 0}};
}

const std::wstring kExe = L"C:\\Tools\\SnapText\\Windows.Media.Ocr.Cli.exe";

TEST(EngineName, CarriesTheSessionAndTheBuildAndIsAValidPipeName) {
  const std::uint64_t identity = BuildIdentity(kExe, Stamps());
  const std::wstring name = EnginePipeName(0x00000000000003e7ull, identity);
  EXPECT_EQ(name.rfind(L"\\\\.\\pipe\\SnapText.Ocr.", 0), 0u) << name;
  EXPECT_NE(name.find(L".00000000000003e7."), std::wstring::npos) << name;
  wchar_t hex[17];
  swprintf(hex, 17, L"%016llx", static_cast<unsigned long long>(identity));
  EXPECT_EQ(name.substr(name.size() - 16), hex);
  // A pipe's name is at most 256 characters, with no backslash after the prefix.
  EXPECT_LE(name.size(), 256u);
  EXPECT_EQ(name.find(L'\\', 9), std::wstring::npos);
  EXPECT_EQ(EngineObjectName(0x3e7, identity, L"stop"), std::wstring(L"Local\\") + name.substr(9) + L".stop");
}

// Any change of the build gives another name, so an engine of another
// build (or another copy, or another user's session) is never reached.
TEST(EngineName, DiffersForAnyOtherBuildCopyOrSession) {
  const std::uint64_t base = BuildIdentity(kExe, Stamps());
  std::set<std::wstring> names = {EnginePipeName(1, base)};
  auto changed = [&](auto change) {
    std::vector<FileStamp> stamps = Stamps();
    change(stamps);
    return BuildIdentity(kExe, stamps);
  };
  const std::vector<std::uint64_t> others = {
      changed([](auto& s) { s[0].writeTime += 1; }),
      changed([](auto& s) { s[0].size += 1; }),
      changed([](auto& s) { s[1].writeTime += 10000000; }),
      changed([](auto& s) { s[2].present = true; }),
      changed([](auto& s) { s.pop_back(); }),
      changed([](auto& s) { std::swap(s[1].size, s[1].writeTime); }),
      BuildIdentity(L"C:\\Tools\\SnapText2\\Windows.Media.Ocr.Cli.exe", Stamps()),
  };
  for (std::uint64_t identity : others) names.insert(EnginePipeName(1, identity));
  names.insert(EnginePipeName(2, base));
  EXPECT_EQ(names.size(), others.size() + 2);
}

TEST(EngineName, IsTheSameForTheSameBuildWhateverTheCaseOfItsPath) {
  EXPECT_EQ(BuildIdentity(kExe, Stamps()), BuildIdentity(L"c:\\tools\\snaptext\\WINDOWS.MEDIA.OCR.CLI.EXE", Stamps()));
}

// --- how long an idle engine stays ----------------------------------------

TEST(EngineIdle, SecondsAreDecimalDigitsUpToAWeek) {
  const std::vector<std::pair<std::wstring, int>> cases = {
      {L"0", 0},     {L"600", 600},   {L"2", 2},    {L"604800", 604800}, {L"0007", 7},
      {L"604801", -1}, {L"", -1},     {L"-1", -1},  {L"+5", -1},         {L"10m", -1},
      {L" 5", -1},   {L"1.5", -1},    {L"99999999999", -1}};
  for (const auto& [text, expected] : cases) {
    unsigned seconds = 12345;
    const bool ok = ParseIdleSeconds(text, &seconds);
    EXPECT_EQ(ok, expected >= 0) << std::string(text.begin(), text.end());
    if (ok) {
      EXPECT_EQ(seconds, static_cast<unsigned>(expected));
    }
  }
}

TEST(EngineIdle, CommandLineThenEnvironmentThenTenMinutes) {
  const std::wstring two = L"2", zero = L"0", bad = L"soon";
  unsigned s = 1;
  EXPECT_TRUE(ChooseIdleSeconds(nullptr, nullptr, &s));
  EXPECT_EQ(s, 600u);
  EXPECT_TRUE(ChooseIdleSeconds(nullptr, &two, &s));
  EXPECT_EQ(s, 2u);
  EXPECT_TRUE(ChooseIdleSeconds(&zero, &two, &s));
  EXPECT_EQ(s, 0u);
  // A value the environment spells wrong never breaks a capture.
  EXPECT_TRUE(ChooseIdleSeconds(nullptr, &bad, &s));
  EXPECT_EQ(s, 600u);
  EXPECT_FALSE(ChooseIdleSeconds(&bad, &two, &s));
}

// --- when an engine ends ---------------------------------------------------

TEST(EngineEnds, NeverWithARequestHalfAnswered) {
  struct Case {
    const char* name;
    EngineState state;
    std::uint64_t now;
    unsigned idle;
    EngineEnd expected;
  };
  const std::vector<Case> cases = {
      {"FreshEngine", {0, 1000, false, false}, 1000, 600, EngineEnd::kStay},
      {"JustBeforeTheIdleTime", {0, 1000, false, false}, 1000 + 599999, 600, EngineEnd::kStay},
      {"AtTheIdleTime", {0, 1000, false, false}, 1000 + 600000, 600, EngineEnd::kIdle},
      {"ShortSetting", {0, 1000, false, false}, 3000, 2, EngineEnd::kIdle},
      {"IdleButAnswering", {1, 1000, false, false}, 1000 + 6000000, 600, EngineEnd::kStay},
      {"FilesChanged", {0, 1000, true, false}, 1001, 600, EngineEnd::kFilesChanged},
      {"FilesChangedWhileAnswering", {2, 1000, true, false}, 1001, 600, EngineEnd::kStay},
      {"StopAsked", {0, 1000, false, true}, 1001, 600, EngineEnd::kStopAsked},
      {"StopAskedWhileAnswering", {1, 1000, true, true}, 1001, 600, EngineEnd::kStay},
      {"NoIdleTimeNeverEndsByIdling", {0, 0, false, false}, 1ull << 40, 0, EngineEnd::kStay},
      {"ClockBeforeTheLastActivity", {0, 5000, false, false}, 1000, 2, EngineEnd::kStay},
  };
  for (const Case& c : cases) EXPECT_EQ(EngineShouldEnd(c.state, c.now, c.idle), c.expected) << c.name;
}

}  // namespace
