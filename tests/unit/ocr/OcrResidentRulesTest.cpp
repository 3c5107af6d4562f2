// The resident engine's pure parts: the request, progress and answer
// framing, the build's identity and the pipe's name, a call's waits, the
// idle setting, the rules that end an engine and when it reloads.
#include <gtest/gtest.h>

#include <cwchar>
#include <set>
#include <string>
#include <vector>

#include "ocr/OcrCli.h"
#include "ocr/OcrPipeFrame.h"
#include "ocr/OcrResidentRules.h"
#include "platform/LittleEndian.h"
#include "testkit/BmpBuilder.h"

namespace {

// A path of non-ASCII characters, so the round trips carry UTF-16 units beyond ASCII and not only
// single-byte text.
const std::wstring kPath = L"C:\\Users\\用户\\截图\\识别图片.jpg";

// --- requests --------------------------------------------------------------

TEST(EngineRequest, RoundTripsAPathOfAnyCharacters) {
  // Three lengths: a real path, a single unit, and exactly kMaxRequestPathUnits units, which shows
  // the bound itself is still encodable.
  for (const std::wstring& path : {kPath, std::wstring(L"x"), std::wstring(kMaxRequestPathUnits, L'a')}) {
    const ByteBuffer bytes = EncodeRequest(path);
    // Two bytes follow the header for each UTF-16 unit; L"x" gives kRequestHeaderBytes + 2.
    ASSERT_EQ(bytes.size(), kRequestHeaderBytes + path.size() * 2);
    const RequestFrame frame = ParseRequest(bytes.data(), bytes.size());
    EXPECT_EQ(frame.status, FrameStatus::kComplete);
    EXPECT_EQ(frame.frameBytes, bytes.size());
    EXPECT_EQ(frame.path, path);
  }
}

TEST(EngineRequest, IsNotMadeForAPathNoRequestCanCarry) {
  // EncodeRequest signals refusal with an empty buffer: an empty path, one unit over the bound, or
  // a path holding a zero unit (built with an explicit length of 3).
  EXPECT_TRUE(EncodeRequest(L"").empty());
  EXPECT_TRUE(EncodeRequest(std::wstring(kMaxRequestPathUnits + 1, L'a')).empty());
  EXPECT_TRUE(EncodeRequest(std::wstring(L"a\0b", 3)).empty());
}

// Every prefix of a request asks for more, and says how long the whole is
// once the header is there: a reader never reads past the request.
TEST(EngineRequest, ATruncatedOneAsksForExactlyTheRest) {
  const ByteBuffer bytes = EncodeRequest(kPath);
  // Every size from zero up to one byte short of the whole frame.
  for (size_t size = 0; size < bytes.size(); ++size) {
    const RequestFrame frame = ParseRequest(bytes.data(), size);
    ASSERT_EQ(frame.status, FrameStatus::kNeedMore) << size;
    // Below the header the parser can ask only for the header; once the length field is readable
    // it names the whole frame's size.
    EXPECT_EQ(frame.frameBytes, size < kRequestHeaderBytes ? kRequestHeaderBytes : bytes.size()) << size;
  }
}

// One refused input: a name printed on failure, the bytes, and the status ParseRequest must give.
struct BadRequest {
  const char* name;
  ByteBuffer bytes;
  FrameStatus status;
};

// Four magic bytes, then a little-endian 32-bit length at offset 4 that counts bytes, not units: a
// length of 4 is two units.
ByteBuffer RequestHeader(const char magic[4], std::uint32_t length) {
  ByteBuffer bytes(kRequestHeaderBytes, 0);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(magic[i]);
  PutLe32(bytes.data() + 4, length);
  return bytes;
}

// Takes the header by value and appends bodyBytes of fill, so each case gets its own buffer.
ByteBuffer WithBody(ByteBuffer bytes, size_t bodyBytes, std::uint8_t fill = 'a') {
  bytes.resize(bytes.size() + bodyBytes, fill);
  return bytes;
}

TEST(EngineRequest, AMalformedOrOversizedOneIsRefusedFromItsHeader) {
  // A valid request with one extra byte after the end its header announces.
  ByteBuffer trailing = EncodeRequest(L"ab");
  trailing.push_back('x');
  // Two units of body whose second unit, at body bytes 2 and 3, is zeroed.
  ByteBuffer zeroUnit = WithBody(RequestHeader("SOQ1", 4), 4);
  zeroUnit[kRequestHeaderBytes + 2] = 0;
  zeroUnit[kRequestHeaderBytes + 3] = 0;
  // A single stranger byte is refused at once rather than answered with kNeedMore, and a length
  // past the bound is kOversized from the header alone, before any body arrives.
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
    // Only the status is checked; frameBytes is not asserted for refused frames.
    EXPECT_EQ(ParseRequest(c.bytes.data(), c.bytes.size()).status, c.status) << c.name;
  }
}

// --- answers ---------------------------------------------------------------

TEST(EngineAnswer, RoundTripsTextExitCodeAndTimes) {
  EngineAnswer answer;
  answer.exitCode = kOcrExitOk;
  answer.text = L"网络连接已断开\r\nRetrying in 5 seconds";
  answer.times = {1.5, 2.25, 3, 4, 5.125, 6};
  // Besides a full answer: success with empty text, and a failure code carrying its message.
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
  // The answer's six times are given by brace order.
  const ByteBuffer bytes = EncodeAnswer({kOcrExitOk, L"Hello World", {1, 2, 3, 4, 5, 6}});
  for (size_t size = 0; size < bytes.size(); ++size) {
    const AnswerFrame frame = ParseAnswer(bytes.data(), size);
    ASSERT_EQ(frame.status, FrameStatus::kNeedMore) << size;
    // The same rule as for requests: the header size first, then the full frame size once the
    // header is there.
    EXPECT_EQ(frame.frameBytes, size < kAnswerHeaderBytes ? kAnswerHeaderBytes : bytes.size()) << size;
  }
}

TEST(EngineAnswer, TooLongATextIsNotEncoded) {
  // kMaxAnswerTextUnits units are accepted and one more is refused with an empty buffer.
  EXPECT_TRUE(EncodeAnswer({kOcrExitOk, std::wstring(kMaxAnswerTextUnits + 1, L'a'), {}}).empty());
  EXPECT_FALSE(EncodeAnswer({kOcrExitOk, std::wstring(kMaxAnswerTextUnits, L'a'), {}}).empty());
}

// Nonsense from the engine is told from an answer, so the call falls back.
TEST(EngineAnswer, NonsenseIsRefused) {
  // Every case starts from a valid frame with zero times and breaks one field.
  auto answer = [](int code, const std::wstring& text) { return EncodeAnswer({code, text, {}}); };
  ByteBuffer unknownCode = answer(kOcrExitOk, L"a");
  // The exit code lies at offset 4; 7 is not one of the codes the tool uses.
  PutLe32(unknownCode.data() + 4, 7);
  ByteBuffer negativeTime = answer(kOcrExitOk, L"a");
  // The first time sits at offset 12, after magic, exit code and text length.
  for (int i = 0; i < 8; ++i) negativeTime[12 + i] = 0xFF;  // a NaN
  ByteBuffer trailing = answer(kOcrExitOk, L"a");
  trailing.push_back(0);
  ByteBuffer oversized = answer(kOcrExitOk, L"");
  // An empty text whose length field at offset 8 claims one unit more than the bound: refused as
  // oversized from the header.
  PutLe32(oversized.data() + 8, static_cast<std::uint32_t>(kMaxAnswerTextUnits * 2 + 2));
  ByteBuffer odd = answer(kOcrExitOk, L"ab");
  PutLe32(odd.data() + 8, 3);
  // Length 3 with a body trimmed to 3 bytes, so the frame is whole and only its odd byte count is
  // wrong.
  odd.pop_back();
  // A request's magic differs from an answer's, so a request echoed back is never read as an
  // answer.
  ByteBuffer request = EncodeRequest(kPath);
  // An engine-failed code with empty text is malformed: a failure must carry a message.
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

// --- progress -------------------------------------------------------------

TEST(EngineProgress, RoundTripsAndIsToldFromAnAnswer) {
  // A queued step with no wait and a large wait, and a started step, which carries no wait.
  const std::pair<EngineProgress, std::uint32_t> cases[] = {
      {EngineProgress::kQueued, 0}, {EngineProgress::kQueued, 123456}, {EngineProgress::kStarted, 0}};
  for (const auto& [progress, aheadMs] : cases) {
    const ByteBuffer bytes = EncodeProgress(progress, aheadMs);
    ASSERT_EQ(bytes.size(), kProgressBytes);
    // ParseReply takes either kind of frame and sets isProgress to say which it found.
    const ReplyFrame frame = ParseReply(bytes.data(), bytes.size());
    ASSERT_EQ(frame.status, FrameStatus::kComplete);
    EXPECT_TRUE(frame.isProgress);
    EXPECT_EQ(frame.progress, progress);
    EXPECT_EQ(frame.aheadMs, aheadMs);
  }
  // An answer through ParseReply comes back with isProgress false and its text filled in.
  const ByteBuffer answer = EncodeAnswer({kOcrExitOk, L"Hello", {1, 2, 3, 4, 5, 6}});
  const ReplyFrame frame = ParseReply(answer.data(), answer.size());
  ASSERT_EQ(frame.status, FrameStatus::kComplete);
  EXPECT_FALSE(frame.isProgress);
  EXPECT_EQ(frame.answer.text, L"Hello");
}

// A reader takes kProgressBytes first, then exactly what each parse asks
// for: an answer's header, then its text.
TEST(EngineProgress, ATruncatedReplyAsksForExactlyTheRest) {
  // Called without a wait, which the started step requires to be zero.
  const ByteBuffer progress = EncodeProgress(EngineProgress::kStarted);
  for (size_t size = 0; size < progress.size(); ++size) {
    const ReplyFrame frame = ParseReply(progress.data(), size);
    ASSERT_EQ(frame.status, FrameStatus::kNeedMore) << size;
    // Before the magic is whole, any prefix asks for kProgressBytes, the size a reader takes
    // first.
    EXPECT_EQ(frame.frameBytes, kProgressBytes) << size;
  }
  const ByteBuffer answer = EncodeAnswer({kOcrExitOk, L"Hello", {}});
  // From kProgressBytes on, the magic shows an answer, so the parse asks for the answer's header
  // and then its full size.
  for (size_t size = kProgressBytes; size < answer.size(); ++size) {
    const ReplyFrame frame = ParseReply(answer.data(), size);
    ASSERT_EQ(frame.status, FrameStatus::kNeedMore) << size;
    EXPECT_EQ(frame.frameBytes, size < kAnswerHeaderBytes ? kAnswerHeaderBytes : answer.size()) << size;
  }
}

TEST(EngineProgress, NonsenseIsRefused) {
  ByteBuffer unknownStep = EncodeProgress(EngineProgress::kQueued);
  // The step field lies at offset 4; 3 names no step.
  PutLe32(unknownStep.data() + 4, 3);
  ByteBuffer trailing = EncodeProgress(EngineProgress::kQueued);
  trailing.push_back(0);
  ByteBuffer startedWithAWait = EncodeProgress(EngineProgress::kStarted);
  // The wait at offset 8 is nonzero on a started step; only a queued step may carry one.
  PutLe32(startedWithAWait.data() + 8, 5);
  const ByteBuffer request = EncodeRequest(kPath);
  const std::vector<std::pair<const char*, ByteBuffer>> cases = {
      {"UnknownStep", unknownStep},
      {"BytesBeyondItsEnd", trailing},
      {"StartedWithAWait", startedWithAWait},
      {"ARequestInstead", request},
      {"Stranger", TextToBytes("HTTP/1.1 200 OK")},
  };
  for (const auto& [name, bytes] : cases)
    EXPECT_EQ(ParseReply(bytes.data(), bytes.size()).status, FrameStatus::kMalformed) << name;
}

// --- the build's identity --------------------------------------------------

ByteBuffer Bytes(size_t count) {
  // A fixed byte pattern: i*131+7 modulo 256 gives 7, 138, 13, ..., so neighbouring bytes differ
  // and any shorter length is a prefix of a longer one.
  ByteBuffer bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + 7);
  return bytes;
}

// Feeds the bytes to ContentDigest in pieces ending at each cut, then the rest; cuts {3, 5, 6} on
// 100 bytes add 3, 2, 1 and 94 bytes. Cuts must be ascending and within the buffer.
std::uint64_t DigestOf(const ByteBuffer& bytes, const std::vector<size_t>& cuts = {}) {
  ContentDigest digest;
  size_t from = 0;
  for (size_t cut : cuts) {
    digest.Add(bytes.data() + from, cut - from);
    from = cut;
  }
  digest.Add(bytes.data() + from, bytes.size() - from);
  return digest.Value();
}

TEST(ContentDigest, IsTheSameHoweverTheBytesAreCut) {
  const ByteBuffer bytes = Bytes(100);
  const std::uint64_t whole = DigestOf(bytes);
  // Cuts just before, at and after multiples of 8, empty pieces ({0, 0, 50}), a one-byte tail
  // ({99}) and many one-byte pieces.
  const std::vector<std::vector<size_t>> cuts = {{1}, {7}, {8}, {9}, {3, 5, 6}, {8, 16, 24}, {0, 0, 50}, {99},
                                                 {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}};
  for (const auto& cut : cuts) EXPECT_EQ(DigestOf(bytes, cut), whole) << cut.size() << " cuts from " << cut[0];
}

// Any one bit of any byte, in a whole word or in the tail, and any length.
TEST(ContentDigest, TellsApartBytesThatDifferAnywhere) {
  // Every variant must add a digest the set does not yet hold.
  std::set<std::uint64_t> digests;
  const ByteBuffer base = Bytes(21);
  digests.insert(DigestOf(base));
  size_t variants = 1;
  // Positions in both 8-byte words of the 21-byte buffer and in its 5-byte tail, flipping low,
  // middle and high bits.
  for (size_t at : {size_t{0}, size_t{7}, size_t{8}, size_t{15}, size_t{16}, size_t{20}}) {
    for (int bit : {0, 3, 7}) {
      ByteBuffer flipped = base;
      flipped[at] ^= static_cast<std::uint8_t>(1 << bit);
      digests.insert(DigestOf(flipped));
      ++variants;
    }
  }
  // Lengths 0 through 17 are prefixes of the base pattern, so a digest must also depend on where
  // the bytes end.
  for (size_t length = 0; length <= 17; ++length) {
    if (length == base.size()) continue;
    digests.insert(DigestOf(Bytes(length)));
    ++variants;
  }
  // Trailing zeros count.
  ByteBuffer zeros(8, 0);
  digests.insert(DigestOf(zeros));
  zeros.push_back(0);
  digests.insert(DigestOf(zeros));
  variants += 2;
  // 1 base + 18 flips + 18 lengths + 2 zero runs = 39 distinct digests expected.
  EXPECT_EQ(digests.size(), variants);
}

// Each file: name, presence, size and content digest; the absent file has zero size and digest.
std::vector<FileDigest> Digests() {
  return {{L"Windows.Media.Ocr.Cli.exe", true, 1160674, 0x1111},
          {L"ppocr_keys_v1.txt", true, 26249, 0x2222},
          {L"ch_PP-OCRv4_rec_infer.ort", false, 0, 0}};
}

// Builds that differ in any file's name, presence, size or contents have
// other identities; nothing else enters them.
TEST(BuildIdentity, DiffersForBuildsThatDifferInAnyFile) {
  const std::uint64_t base = BuildIdentity(Digests());
  EXPECT_EQ(BuildIdentity(Digests()), base);
  auto changed = [](auto change) {
    std::vector<FileDigest> files = Digests();
    change(files);
    return BuildIdentity(files);
  };
  // Each change alters one thing: a digest bit, a size, presence, only the name's case, file
  // order, the absent file dropped, or size and digest swapped, so field positions count.
  const std::vector<std::uint64_t> others = {
      changed([](auto& f) { f[1].digest ^= 1; }),
      changed([](auto& f) { f[1].size += 1; }),
      changed([](auto& f) { f[2].present = true; }),
      changed([](auto& f) { f[0].name = L"windows.media.ocr.cli.exe"; }),
      changed([](auto& f) { std::swap(f[0], f[1]); }),
      changed([](auto& f) { f.pop_back(); }),
      changed([](auto& f) { std::swap(f[1].size, f[1].digest); }),
  };
  std::set<std::uint64_t> identities = {base};
  identities.insert(others.begin(), others.end());
  // One more than the number of changes means no two identities coincided.
  EXPECT_EQ(identities.size(), others.size() + 1);
}

// Each stamp: name, presence, size and two 64-bit file times.
std::vector<FileStamp> Stamps() {
  return {{L"Windows.Media.Ocr.Cli.exe", true, 1075541, 133780000000000000ull, 133780000000000005ull},
          {L"ppocr_keys_v1.txt", true, 26249, 133780000000000001ull, 133780000000000009ull},
          {L"ch_PP-OCRv4_rec_infer.ort", false, 0, 0, 0}};
}

const std::wstring kExe = L"C:\\Tools\\SnapText\\Windows.Media.Ocr.Cli.exe";

// The remembered identity is found again only while nothing about the
// files has moved: a file written (even with its times set back), one put
// in place of another, or the same folder named in another case.
TEST(StampsKey, ChangesWithAnyStampAndWithThePathsSpelling) {
  // The key depends on the tool's path too, not only on the stamps.
  const std::uint64_t base = StampsKey(kExe, Stamps());
  EXPECT_EQ(StampsKey(kExe, Stamps()), base);
  auto changed = [](auto change) {
    std::vector<FileStamp> stamps = Stamps();
    change(stamps);
    return StampsKey(kExe, stamps);
  };
  // Swapping the two times must change the key, and so must a folder name differing only in case
  // or a sibling folder.
  const std::vector<std::uint64_t> others = {
      changed([](auto& s) { s[1].changeTime += 1; }),
      changed([](auto& s) { s[1].writeTime += 1; }),
      changed([](auto& s) { s[1].size += 1; }),
      changed([](auto& s) { s[2].present = true; }),
      changed([](auto& s) { std::swap(s[0].changeTime, s[0].writeTime); }),
      StampsKey(L"C:\\Tools\\snaptext\\Windows.Media.Ocr.Cli.exe", Stamps()),
      StampsKey(L"C:\\Tools\\SnapText2\\Windows.Media.Ocr.Cli.exe", Stamps()),
  };
  std::set<std::uint64_t> keys = {base};
  keys.insert(others.begin(), others.end());
  EXPECT_EQ(keys.size(), others.size() + 1);
}

TEST(Hex16, RoundTripsAndTakesNothingElse) {
  // parsed starts at 5, so success must write every value, including 0.
  for (std::uint64_t value : {0ull, 1ull, 0x0123456789abcdefull, ~0ull}) {
    std::uint64_t parsed = 5;
    ASSERT_TRUE(ParseHex16(Hex16(value), &parsed));
    EXPECT_EQ(parsed, value);
  }
  // Always sixteen lowercase digits, zero-padded on the left.
  EXPECT_EQ(Hex16(0xabcull), L"0000000000000abc");
  // Refused: empty, 15 or 17 digits, uppercase, a non-hex digit, a sign and a leading space.
  for (const wchar_t* text : {L"", L"0123456789abcde", L"0123456789abcdef0", L"0123456789ABCDEF",
                              L"0123456789abcdeg", L"-123456789abcdef", L" 123456789abcdef"}) {
    std::uint64_t parsed = 0;
    EXPECT_FALSE(ParseHex16(text, &parsed)) << std::string(text, text + wcslen(text));
  }
}

TEST(EngineName, CarriesTheSessionAndTheBuildAndIsAValidPipeName) {
  const std::uint64_t identity = BuildIdentity(Digests());
  // Session 0x3e7 appears as sixteen hex digits between dots, ahead of the build identity.
  const std::wstring name = EnginePipeName(0x00000000000003e7ull, identity);
  // rfind at position 0 tests that the name begins with the prefix.
  EXPECT_EQ(name.rfind(L"\\\\.\\pipe\\SnapText.Ocr.", 0), 0u) << name;
  EXPECT_NE(name.find(L".00000000000003e7."), std::wstring::npos) << name;
  EXPECT_EQ(name.substr(name.size() - 16), Hex16(identity));
  // A pipe's name is at most 256 characters, with no backslash after the prefix.
  EXPECT_LE(name.size(), 256u);
  // The prefix "\\.\pipe\" is 9 characters, so the search starts just after it.
  EXPECT_EQ(name.find(L'\\', 9), std::wstring::npos);
  // An object's name drops the pipe prefix for "Local\" and adds the kind after a dot.
  EXPECT_EQ(EngineObjectName(0x3e7, identity, L"stop"), std::wstring(L"Local\\") + name.substr(9) + L".stop");
  EXPECT_NE(EnginePipeName(0x3e8, identity), name);
}

// --- a request's course ----------------------------------------------------

TEST(PicturePixels, ComeFromTheHeadersOfABmpAlone) {
  // A 3x2 picture; the first 58 bytes are taken as this layout's headers.
  const ByteBuffer own = MakeBmp(bmptest::Colours{3, 2, std::vector<std::uint32_t>(6, 0)}, {44, 32, false, false});
  const ByteBuffer header(own.begin(), own.begin() + 58);
  ByteBuffer topDown = header;
  // A negative height at offset 22 marks rows stored top-down; the pixel count uses its size, 1920
  // * 1080.
  PutLe32(topDown.data() + 22, static_cast<std::uint32_t>(-1080));
  PutLe32(topDown.data() + 18, 1920);
  ByteBuffer notBmp = header;
  notBmp[0] = 'P';
  // A bare 124-byte info header with only its size, width and height set; the rest is zero.
  ByteBuffer v5(14 + 124, 0);
  v5[0] = 'B';
  v5[1] = 'M';
  PutLe32(v5.data() + 14, 124);
  PutLe32(v5.data() + 18, 3840);
  PutLe32(v5.data() + 22, 2160);
  const struct {
    const char* name;
    ByteBuffer bytes;
    std::uint64_t pixels;
  } rows[] = {
      {"OwnLayoutHeaderOnly", header, 6},
      {"WholeFile", own, 6},
      {"TopDown", topDown, 1920 * 1080},
      {"LongestHeader", v5, 3840ull * 2160},
      {"HeaderCutShort", ByteBuffer(header.begin(), header.begin() + 40), 0},
      {"NotABmp", notBmp, 0},
      {"Nothing", ByteBuffer(), 0},
  };
  // Any cut, foreign or empty header gives 0, which ReplyWaitMs treats as an unknown size.
  for (const auto& row : rows) EXPECT_EQ(PicturePixels(row.bytes), row.pixels) << row.name;
}

// A call gives an engine that is alive moments to reply, a queued request
// what the engine says the pictures ahead may take, a started picture time
// by its size.
TEST(CallWaits, FitThePhaseAndThePicturesSize) {
  // Started waits grow by 12 ms per thousand pixels, rounded down: 72000 pixels give 864 and
  // 2073600 give 24883.
  const struct {
    const char* name;
    CallPhase phase;
    std::uint64_t pixels;
    std::uint32_t aheadMs;
    unsigned waitMs;
  } rows[] = {
      {"NoReplyToTheRequest", CallPhase::kSent, 3840ull * 2160, 0, kFirstReplyWaitMs},
      {"QueuedBehindALine", CallPhase::kQueued, 3840ull * 2160, 15864, 15864 + kFirstReplyWaitMs},
      {"QueuedBehindAnAbsurdClaim", CallPhase::kQueued, 600 * 120, 0xFFFFFFFFu, kMaxQueuedWaitMs + kFirstReplyWaitMs},
      {"StartedOnALine", CallPhase::kStarted, 600 * 120, 0, kStartedBaseWaitMs + 864},
      {"StartedOnAScreen", CallPhase::kStarted, 1920 * 1080, 0, kStartedBaseWaitMs + 24883},
      // The measured 3840x2160 page took at most 57 s.
      {"StartedOnA4kPage", CallPhase::kStarted, 3840ull * 2160, 0, kStartedBaseWaitMs + 99532},
      {"StartedOnAnUnknownSize", CallPhase::kStarted, 0, 0, kStartedBaseWaitMs},
      // Capped at 2^32 pixels.
      {"StartedOnAnAbsurdHeader", CallPhase::kStarted, 0x7FFFFFFFull * 0x7FFFFFFFull, 0, kStartedBaseWaitMs + 51539607},
  };
  // A queued claim of 0xFFFFFFFF ms is cut to kMaxQueuedWaitMs before kFirstReplyWaitMs is added.
  for (const auto& row : rows) EXPECT_EQ(ReplyWaitMs(row.phase, row.pixels, row.aheadMs), row.waitMs) << row.name;
  // The 4K bound, base plus 99532 ms, stays above twice the 57 s measured.
  EXPECT_GT(ReplyWaitMs(CallPhase::kStarted, 3840ull * 2160), 2 * 57000u);
}

// The engine's word to a queued request: the started waits of the
// pictures ahead, less what the one being read has had.
TEST(CallWaits, QueuedOnesAreToldWhatThePicturesAheadMayTake) {
  const std::uint64_t line = 600 * 120, screen = 1920 * 1080;
  // Each picture ahead counts its full started wait, base included.
  const unsigned lineMs = ReplyWaitMs(CallPhase::kStarted, line), screenMs = ReplyWaitMs(CallPhase::kStarted, screen);
  const struct {
    const char* name;
    std::vector<std::uint64_t> ahead;
    std::uint64_t elapsedMs;
    unsigned waitMs;
  } rows[] = {
      {"ALineJustStarted", {line}, 0, lineMs},
      {"ALineHalfDone", {line}, 5000, lineMs - 5000},
      {"AScreenAndTwoLinesQueued", {screen, line, line}, 1000, screenMs + 2 * lineMs - 1000},
      {"ALineOverItsTime", {line}, lineMs + 7000, 0},
      {"TooManyToWaitFor", std::vector<std::uint64_t>(200, screen), 0, kMaxQueuedWaitMs},
  };
  // Elapsed time past the waits ahead gives 0, never a wrapped value; 200 screens hit
  // kMaxQueuedWaitMs.
  for (const auto& row : rows) EXPECT_EQ(QueuedWaitMs(row.ahead, row.elapsedMs), row.waitMs) << row.name;
}

// --- how long an idle engine stays ----------------------------------------

TEST(EngineIdle, SecondsAreDecimalDigitsUpToAWeek) {
  // Only decimal digits are taken, leading zeros allowed ("0007" is 7), up to 604800, a week in
  // seconds; signs, units, spaces, fractions and values past 32 bits are refused.
  const std::vector<std::pair<std::wstring, int>> cases = {
      {L"0", 0},     {L"600", 600},   {L"2", 2},    {L"604800", 604800}, {L"0007", 7},
      {L"604801", -1}, {L"", -1},     {L"-1", -1},  {L"+5", -1},         {L"10m", -1},
      {L" 5", -1},   {L"1.5", -1},    {L"99999999999", -1}};
  for (const auto& [text, expected] : cases) {
    // seconds starts at 12345 and is checked only when parsing succeeds.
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
  // With neither source given, the default of 600 seconds.
  EXPECT_TRUE(ChooseIdleSeconds(nullptr, nullptr, &s));
  EXPECT_EQ(s, 600u);
  EXPECT_TRUE(ChooseIdleSeconds(nullptr, &two, &s));
  EXPECT_EQ(s, 2u);
  // The command line wins over the environment, and 0 there is a setting in its own right, not a
  // missing one.
  EXPECT_TRUE(ChooseIdleSeconds(&zero, &two, &s));
  EXPECT_EQ(s, 0u);
  // A value the environment spells wrong never breaks a capture.
  EXPECT_TRUE(ChooseIdleSeconds(nullptr, &bad, &s));
  EXPECT_EQ(s, 600u);
  // A bad command-line value fails the choice instead of falling back.
  EXPECT_FALSE(ChooseIdleSeconds(&bad, &two, &s));
}

// --- when an engine ends ---------------------------------------------------

TEST(EngineEnds, NeverWithARequestHalfAnswered) {
  // now and the state's second value are milliseconds; idle is seconds.
  struct Case {
    const char* name;
    EngineState state;
    std::uint64_t now;
    unsigned idle;
    EngineEnd expected;
  };
  // An engine with requests in hand (the "Answering" rows) always stays, even with files changed
  // or a stop asked. Idling ends at elapsed >= idle * 1000: 600000 ms after 1000 ends, 599999
  // stays. Idle 0 never ends, and a clock behind the last activity stays rather than wrapping.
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
  // Each case is checked on its own; EngineShouldEnd keeps no state between calls.
  for (const Case& c : cases) EXPECT_EQ(EngineShouldEnd(c.state, c.now, c.idle), c.expected) << c.name;
}

// The engine reloads only when it is over the bound and a reload gives
// back enough: never for memory a reload keeps (connections' threads), so
// never again and again.
TEST(EngineReloads, WhenOverTheBoundAndAReloadGivesEnoughBack) {
  // Sizes below are written in mebibytes.
  constexpr std::uint64_t kMb = 1ull << 20;
  const struct {
    const char* name;
    std::uint64_t workingSet, afterLoad;
    bool reload;
  } rows[] = {
      {"AfterALine", 85 * kMb, 55 * kMb, false},
      {"AtTheBound", kIdleWorkingSetBytes, 55 * kMb, false},
      // Measured: a fully optimised engine after a 1920x1080 page.
      {"FullyOptimisedAfterAPage", 115 * kMb, 88 * kMb, true},
      {"JustEnoughBack", kIdleWorkingSetBytes + kMb, kIdleWorkingSetBytes + kMb - kMinReloadGainBytes, true},
      {"TooLittleBack", 118 * kMb, 112 * kMb, false},
      {"OverTheBoundRightAfterItsLoad", 121 * kMb, 121 * kMb, false},
      {"OverTheBoundNeverReloaded", kIdleWorkingSetBytes + kMb, 0, true},
      {"UnderTheBoundNeverReloaded", 100 * kMb, 0, false},
  };
  // A reload needs a working set strictly over kIdleWorkingSetBytes and a gain of at least
  // kMinReloadGainBytes (JustEnoughBack is exactly that gain); afterLoad 0, never reloaded,
  // reloads whenever over the bound.
  for (const auto& row : rows) EXPECT_EQ(ShouldReload(row.workingSet, row.afterLoad), row.reload) << row.name;
}

}  // namespace
