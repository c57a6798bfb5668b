/*
 * Checks how ArchiveError builds its text and code from a native error number: an optional
 * component name and colon, then the message for that number with its %-placeholders filled from
 * FormatArg values, then a native suffix five characters wide. ErrorCodeOf and ErrorMessageOf look
 * up by native number and are checked over every number from 0 to 67, and over the higher ones one
 * at a time. what() is checked to give the same message converted to UTF-8. FormatText and the
 * prompt texts are tested on their own with the same placeholder rules.
 */
#include "archive/archive_error.h"

#include <gtest/gtest.h>

#include <vector>

#include "archive/prompt_texts.h"

namespace qm::archive {
namespace {

// Each case gives a native number, its arguments, which constructor to use, the component name,
// and the code and full message expected. An empty component drops the "Name: " prefix, as the
// third case shows against the second.
TEST(ArchiveError, ComposesComponentMessageAndNativeSuffix) {
  struct Case {
    int native;
    std::vector<FormatArg> args;
    // True picks the constructor that fills placeholders from args. False uses the plain one,
    // which leaves placeholders as written, as the last case shows.
    bool fill;
    std::u16string component;
    // The public code the native number maps to. Numbers with no mapping, such as 87, -1 or 12345,
    // give 0 and the text "Unknown error".
    int code;
    std::u16string message;
  };
  // The suffix is the native number zero-padded to five characters, sign included: 12 gives 00012,
  // -1 gives 000-1, and 12345 already fills the width.
  const Case cases[] = {
      {12,
       {u"C:\\Data\\x.zip"},
       true,
       u"Archiver1",
       6,
       u"Archiver1: File \"C:\\Data\\x.zip\" not found - Native error: 00012"},
      {13, {}, false, u"Archiver1", 7, u"Archiver1: Archive is not open - Native error: 00013"},
      {13, {}, false, u"", 7, u"Archive is not open - Native error: 00013"},
      {62,
       {},
       false,
       u"",
       37,
       u"Multiple transactions are not supported for multi-volume archives - Native error: 00062"},
      {36,
       {u"out.zip"},
       true,
       u"",
       19,
       u"Cannot create output file. Probably file is locked by another process. "
       u"FileName = 'out.zip'. - Native error: 00036"},
      {34,
       {std::int64_t{10}, std::int64_t{-3}},
       true,
       u"Z",
       17,
       u"Z: Invalid compressed size, rfs.size = 10, count = -3 - Native error: 00034"},
      {68,
       {u"../x.txt"},
       true,
       u"A",
       41,
       u"A: Path \"../x.txt\" leads outside the destination folder - Native error: 00068"},
      {70,
       {u"a.zip"},
       true,
       u"",
       43,
       u"Cannot merge archive \"a.zip\" into itself - Native error: 00070"},
      {71,
       {},
       false,
       u"A",
       44,
       u"A: Items of the archive overlap each other (a possible zip bomb). Open failed - Native "
       u"error: 00071"},
      {72,
       {u"a/b.txt"},
       true,
       u"",
       45,
       u"Local header of \"a/b.txt\" is missing or overlapped - Native error: 00072"},
      {73,
       {u"a.zip.qmtail"},
       true,
       u"",
       46,
       u"\"a.zip.qmtail\" stands where an interrupted update keeps part of the archive, but was "
       u"not made for this archive as it is now; the archive is neither opened nor changed while "
       u"it is there - Native error: 00073"},
      {74,
       {u"a.txt"},
       true,
       u"A",
       47,
       u"A: Comment of \"a.txt\" is too long: a ZIP record holds at most 65535 bytes - Native "
       u"error: 00074"},
      {75,
       {u"a.zip"},
       true,
       u"",
       48,
       u"\"a.zip\" is an input of this operation and cannot also be its output - Native error: "
       u"00075"},
      {76,
       {u"a.z01"},
       true,
       u"",
       49,
       u"Volume \"a.z01\" would be the archive file itself; give the archive another name - "
       u"Native error: 00076"},
      {77,
       {u"a.txt"},
       true,
       u"",
       50,
       u"File \"a.txt\" changed after it was read into the archive; it was kept - Native error: "
       u"00077"},
      {78,
       {u"a.zip"},
       true,
       u"",
       51,
       u"Comment of \"a.zip\" holds the signature of an archive's end record (PK 5 6), where "
       u"readers would take it for the end of the archive - Native error: 00078"},
      {79,
       {std::int64_t{2}, u"a.z02"},
       true,
       u"",
       52,
       u"Volume 2 of the set is missing: \"a.z02\" was not found - Native error: 00079"},
      {80,
       {u"a.zip"},
       true,
       u"",
       53,
       u"\"a.zip\" is being updated by another program; try again once it has finished - Native "
       u"error: 00080"},
      {81,
       {u"a.txt"},
       true,
       u"",
       54,
       u"File \"a.txt\" changed while it was read (it grew or shrank); it was left out - Native "
       u"error: 00081"},
      {82,
       {u"docs/", u"Permission denied"},
       true,
       u"",
       55,
       u"Cannot read folder \"docs/\" (Permission denied); what it holds was left out - Native "
       u"error: 00082"},
      {83,
       {u"bad\uFFFD.txt"},
       true,
       u"",
       56,
       u"The name of \"bad\uFFFD.txt\" is not valid UTF-8 and cannot be stored; it was left out - "
       u"Native error: 00083"},
      {84,
       {u"docs/"},
       true,
       u"",
       57,
       u"Folder \"docs/\" carries data, which a folder cannot hold; the folder was made, the "
       u"data was not extracted - Native error: 00084"},
      {85,
       {u"a.txt"},
       true,
       u"",
       58,
       u"\"a.txt\" leads to the same file as an earlier item of this extraction; it was not "
       u"extracted over it - Native error: 00085"},
      {86,
       {u"a.txt", u"PPMd", std::int64_t{98}},
       true,
       u"",
       59,
       u"\"a.txt\": compression method PPMd (98) is not supported by this program - Native "
       u"error: 00086"},
      {87, {}, false, u"", 0, u"Unknown error - Native error: 00087"},
      {-1, {}, false, u"", 0, u"Unknown error - Native error: 000-1"},
      {12345, {}, false, u"", 0, u"Unknown error - Native error: 12345"},
      // The plain constructor leaves placeholders as they are.
      {19, {}, false, u"A", 9, u"A: Cannot create file \"%s\" - Native error: 00019"},
  };
  for (const auto& c : cases) {
    // Both branches yield an ArchiveError by value, so the same three getters are checked
    // whichever constructor built it.
    const ArchiveError error =
        c.fill ? ArchiveError(c.native, std::span<const FormatArg>(c.args), c.component)
               : ArchiveError(c.native, c.component);
    // Streaming the native number into a failure names the case that broke.
    EXPECT_EQ(error.Message(), c.message) << c.native;
    EXPECT_EQ(error.ErrorCode(), c.code) << c.native;
    // NativeError hands back the number given, even one that has no mapping.
    EXPECT_EQ(error.NativeError(), c.native);
  }
}

// Walks every native number below 68 against its expected code. The engine's own numbers from 68
// up are then checked one by one, since they map to codes past the array.
TEST(ArchiveError, EveryNativeNumberMapsAsTheTableSays) {
  // The index is the native number and the value is the expected error code; several natives share
  // one code.
  const int expected[68] = {0,  1,  1,  1,  1,  2,  3,  1,  4,  5,  5,  6,  6,  7,  7,  6,  1,
                            8,  6,  9,  10, 1,  11, 9,  1,  11, 13, 14, 15, 5,  6,  6,  16, 12,
                            17, 18, 19, 20, 6,  21, 22, 23, 6,  23, 24, 24, 25, 26, 27, 28, 29,
                            30, 31, 6,  6,  32, 33, 27, 34, 34, 35, 36, 37, 38, 38, 39, 39, 40};
  for (int native = 0; native < 68; ++native) EXPECT_EQ(ErrorCodeOf(native), expected[native]);
  // Native 40's message has no placeholder, so the lookup gives the finished text.
  EXPECT_EQ(ErrorMessageOf(40), u"Invalid password. Cannot decompress encrypted file.");
  EXPECT_EQ(ErrorCodeOf(68), 41);  // the engine's own: a path leading out of the destination
  EXPECT_EQ(ErrorCodeOf(69), 42);  // and a commit's tail file that cannot be played back
  EXPECT_EQ(ErrorCodeOf(70), 43);  // and an archive merged into itself
  EXPECT_EQ(ErrorCodeOf(71), 44);  // items whose data overlap
  EXPECT_EQ(ErrorCodeOf(72), 45);  // an offset that does not lead to a local header
  EXPECT_EQ(ErrorCodeOf(73), 46);  // a tail file beside an archive that was not made for it
  EXPECT_EQ(ErrorCodeOf(74), 47);  // a comment longer than a record can count
  EXPECT_EQ(ErrorCodeOf(75), 48);  // an output that is one of the inputs
  EXPECT_EQ(ErrorCodeOf(76), 49);  // a new volume named like the archive itself
  EXPECT_EQ(ErrorCodeOf(77), 50);  // a moved source that changed after it was read
  EXPECT_EQ(ErrorCodeOf(78), 51);  // an archive comment holding the end record's signature
  EXPECT_EQ(ErrorCodeOf(84), 57);  // a folder entry that carries data
  EXPECT_EQ(ErrorCodeOf(85), 58);  // two items of one extraction leading to one file
  EXPECT_EQ(ErrorCodeOf(86), 59);  // a compression method this build cannot decode
  // A number inside the array can still lack a message of its own: 60 gives the same generic text
  // as numbers with no mapping.
  EXPECT_EQ(ErrorMessageOf(60), u"Unknown error");
}

TEST(ArchiveError, WhatCarriesTheMessageAsUtf8) {
  // The é in the file name must come out as the two UTF-8 bytes C3 A9, so what() has to convert
  // the text rather than narrow each UTF-16 unit.
  const ArchiveError error(12, {u"caf\u00E9.zip"}, u"Archiver1");
  EXPECT_STREQ(error.what(), "Archiver1: File \"caf\xC3\xA9.zip\" not found - Native error: 00012");
}

TEST(FormatText, HandlesWidthPrecisionAndMissingArguments) {
  // %.3d pads the integer with zeros to three digits, so 1 becomes 001.
  EXPECT_EQ(FormatText(u"pkback# %.3d", {std::int64_t{1}}), u"pkback# 001");
  // %5d pads with spaces on the left to width five, so 42 becomes three spaces and 42.
  EXPECT_EQ(FormatText(u"[%5d]", {std::int64_t{42}}), u"[   42]");
  // %% yields one literal percent sign and uses up no argument.
  EXPECT_EQ(FormatText(u"100%% %s", {u"done"}), u"100% done");
  // A placeholder with no argument left stays in the text as written.
  EXPECT_EQ(FormatText(u"%s and %s", {u"one"}), u"one and %s");
  // An argument of the wrong kind for %d is not printed, and the placeholder stays.
  EXPECT_EQ(FormatText(u"%d", {u"text"}), u"%d");
}

// Prompt texts come from PromptTextOf and are filled by the same FormatText, with the arguments
// taken in order.
TEST(PromptTexts, FillLikeTheEngineFillsThem) {
  EXPECT_EQ(FormatText(PromptTextOf(PromptText::kOverwriteFile), {u"a.txt", u"b/a.txt"}),
            u"Overwrite file \"a.txt\" with \"b/a.txt\"");
  EXPECT_EQ(FormatText(PromptTextOf(PromptText::kInsertDisk), {std::int64_t{3}}),
            u"Please insert disk #3");
  // A prompt without placeholders is returned as it is, trailing space included.
  EXPECT_EQ(PromptTextOf(PromptText::kPasswordLabel), u"Enter password: ");
}

}  // namespace
}  // namespace qm::archive
