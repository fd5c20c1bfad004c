/*
 * XML text from memory and from temporary files goes through the parser, and the tests check
 * either the node tree that comes back or the exact message of the exception. In-memory cases
 * mostly pass through document(), which supplies the namespace the schema demands, and
 * parseText(), which validates unless told otherwise. Switching validation off reaches the
 * parser's own checks and conversions, which the schema would otherwise forestall. Messages are
 * compared as whole strings, so changing their wording breaks these tests.
 */
#include <vyr/algorithms/utility/XmlAnnotationsParser.hpp>

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <locale>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vyr/algorithms/tagging/AnnotationGroup.hpp>
#include <vyr/algorithms/tagging/AnnotationLeaf.hpp>
#include <vyr/algorithms/tagging/AnnotationMap.hpp>
#include <vyr/algorithms/tagging/AnnotationNode.hpp>
#include <vyr/algorithms/tagging/AnnotationRoot.hpp>
#include <vyr/independent/punct_facet.hpp>

#include "support/TemporaryFolder.hpp"
#include "support/ThrownMessage.hpp"

namespace {

using vyr::test::messageOf;

using vyr::algorithms::tagging::AnnotationGroup;
using vyr::algorithms::tagging::AnnotationLeaf;
using vyr::algorithms::tagging::AnnotationMap;
using vyr::algorithms::tagging::AnnotationNode;
using vyr::algorithms::tagging::AnnotationRoot;
using vyr::algorithms::utility::loadTagsFromXml;
using vyr::algorithms::utility::XmlAnnotationsParser;

const std::string NAMESPACE = "https://vyr.example.org/schemas/tagging/Annotations";

// Builds a complete document on one line. The declared encoding matters to the test that puts
// bytes into a name which are not valid UTF-8.
std::string document(const std::string& content) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root xmlns=\"" + NAMESPACE + "\">" + content +
         "</root>";
}

// The name given to parse is only a label for messages; UNREADABLE and INVALID below end with the
// same text and must change along with it.
std::unique_ptr<AnnotationRoot> parseText(const std::string& text, bool validate = true) {
  const XmlAnnotationsParser parser(validate);
  return parser.parse(text.data(), text.size(), "in-memory.xml");
}

// Binary mode keeps line ends exactly as given, which the tests on joined lines depend on. The
// temporary stream closes at the end of its statement, so the content is on disk before the path
// is returned.
std::string writeFile(const vyr::test::TemporaryFolder& folder, const std::string& name,
                      const std::string& content) {
  const std::string path = (folder.get() / name).string();
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// Returns a reference into the tree, valid only while the root lives. Calls on a temporary root
// therefore read their field within the same expression. With no children at all, at() throws
// instead of reading past the end.
const AnnotationNode& only(const AnnotationRoot& root) {
  EXPECT_EQ(root.children.size(), 1U);
  return *root.children.at(0);
}

// A leaf without a threshold gets positive infinity with hasThreshold false, so both have to be
// looked at to tell a default from a value that was read.
TEST(XmlAnnotationsParser, ReadsALeafWithItsDefaults) {
  const auto root = parseText(document(R"(<leaf name="a" index="0"/>)"));
  const AnnotationNode& a = only(*root);
  EXPECT_NE(dynamic_cast<const AnnotationLeaf*>(&a), nullptr);
  EXPECT_EQ(a.name, "a");
  EXPECT_TRUE(a.hasIndex);
  EXPECT_EQ(a.index, 0);
  EXPECT_FALSE(a.hasThreshold);
  // isinf accepts either sign, hence the second condition.
  EXPECT_TRUE(std::isinf(a.threshold) && a.threshold > 0);
  EXPECT_FALSE(a.hasSoftmaxGroup);
  // A node directly under the root has no parent; the root itself is not reported as one.
  EXPECT_EQ(a.parent, nullptr);
}

// The XML comment between a and h must not become a child, so g has two children and not three.
TEST(XmlAnnotationsParser, BuildsGroupsInDocumentOrderWithParentLinks) {
  const auto root = parseText(document(
      R"(<group name="g" index="4"><leaf name="a"/><!-- note --><group name="h"><leaf name="b"/></group></group><leaf name="c"/>)"));
  ASSERT_EQ(root->children.size(), 2U);
  // A cast to a reference throws if the node is not a group, so this line checks the type as well.
  const auto& g = dynamic_cast<const AnnotationGroup&>(*root->children[0]);
  EXPECT_EQ(g.index, 4);
  ASSERT_EQ(g.children.size(), 2U);
  EXPECT_EQ(g.children[0]->name, "a");
  EXPECT_EQ(g.children[0]->parent, &g);
  const auto& h = dynamic_cast<const AnnotationGroup&>(*g.children[1]);
  EXPECT_EQ(h.parent, &g);
  EXPECT_EQ(h.children.at(0)->parent, &h);
  EXPECT_EQ(root->children[1]->name, "c");
  EXPECT_EQ(root->children[1]->parent, nullptr);
}

// One row of the attribute table: the text placed inside a leaf's tag and a function that checks
// the resulting node.
struct AttributeCase {
  const char* label;
  const char* attributes;  // of a leaf next to leaves "b" and "c"
  std::function<void(const AnnotationNode&)> expect;
};

void PrintTo(const AttributeCase& testCase, std::ostream* out) { *out << testCase.label; }

class XmlAnnotationsParserAttributes : public testing::TestWithParam<AttributeCase> {};

TEST_P(XmlAnnotationsParserAttributes, ReadsTheAttributeIntoTheNode) {
  // The leaves b and c are there so that associated and dismiss lists can name them; a name
  // without a node in the tree would make the parse fail.
  const auto root = parseText(document(std::string("<leaf ") + GetParam().attributes +
                                       R"(/><leaf name="b"/><leaf name="c"/>)"));
  GetParam().expect(*root->children.at(0));
}

using Names = std::vector<std::string>;

// Names are taken whole, with inner and trailing blanks, whereas associated and dismiss are split
// at blanks without producing empty entries. Repeats stay: " c b c" gives c, b, c. Flags are set
// by the text "true" alone, so a "1" that passes the schema still reads as false.
INSTANTIATE_TEST_SUITE_P(
    Table, XmlAnnotationsParserAttributes,
    testing::Values(
        AttributeCase{"NameOfSeveralWordsIsOneName", R"(name="big  cat ")",
                      [](const AnnotationNode& node) { EXPECT_EQ(node.name, "big  cat "); }},
        AttributeCase{"EscapeInNameStaysLiteral", R"(name="big%20cat")",
                      [](const AnnotationNode& node) { EXPECT_EQ(node.name, "big%20cat"); }},
        AttributeCase{"EmptyNameIsAName", R"(name="")",
                      [](const AnnotationNode& node) { EXPECT_EQ(node.name, ""); }},
        AttributeCase{"IndexWithLeadingZeros", R"(name="a" index="007")",
                      [](const AnnotationNode& node) {
                        EXPECT_TRUE(node.hasIndex);
                        EXPECT_EQ(node.index, 7);
                      }},
        AttributeCase{"Threshold", R"(name="a" threshold="0.35")",
                      [](const AnnotationNode& node) {
                        EXPECT_TRUE(node.hasThreshold);
                        EXPECT_EQ(node.threshold, 0.35F);
                      }},
        AttributeCase{"ThresholdWithExponent", R"(name="a" threshold="-2.5e-1")",
                      [](const AnnotationNode& node) { EXPECT_EQ(node.threshold, -0.25F); }},
        AttributeCase{"TrueFlags",
                      R"(name="a" global="true" entire_image="true" unassignable="true")",
                      [](const AnnotationNode& node) {
                        EXPECT_TRUE(node.global);
                        EXPECT_TRUE(node.entireImage);
                        EXPECT_TRUE(node.unassignable);
                      }},
        AttributeCase{"OneIsAValidBooleanButNotTrue",
                      R"(name="a" global="1" entire_image="1" unassignable="1" hidden="1")",
                      [](const AnnotationNode& node) {
                        EXPECT_FALSE(node.global);
                        EXPECT_FALSE(node.entireImage);
                        EXPECT_FALSE(node.unassignable);
                      }},
        AttributeCase{"SoftmaxGroupMayBeNegative", R"(name="a" softmax-group="-3")",
                      [](const AnnotationNode& node) {
                        EXPECT_TRUE(node.hasSoftmaxGroup);
                        EXPECT_EQ(node.softmaxGroup, -3);
                      }},
        AttributeCase{"NameListsSplitAtBlanks", R"(name="a" associated="b  c " dismiss="b  c ")",
                      [](const AnnotationNode& node) {
                        EXPECT_EQ(node.associated, (Names{"b", "c"}));
                        EXPECT_EQ(node.dismiss, (Names{"b", "c"}));
                      }},
        AttributeCase{"NameListsKeepRepeats", R"(name="a" associated=" c b c")",
                      [](const AnnotationNode& node) {
                        EXPECT_EQ(node.associated, (Names{"c", "b", "c"}));
                        EXPECT_TRUE(node.dismiss.empty());
                      }},
        AttributeCase{"EmptyNameListAddsNothing", R"(name="a" associated="" dismiss=" ")",
                      [](const AnnotationNode& node) {
                        EXPECT_TRUE(node.associated.empty());
                        EXPECT_TRUE(node.dismiss.empty());
                      }}),
    [](const testing::TestParamInfo<AttributeCase>& info) { return info.param.label; });

// Kept out of the table because the dismissed name needs a node of its own in the tree, and the
// table supplies just b and c.
TEST(XmlAnnotationsParser, EscapeInNameListStaysLiteral) {
  const auto root =
      parseText(document(R"(<leaf name="big%20cat"/><leaf name="a" dismiss="big%20cat"/>)"));
  EXPECT_EQ(root->children.at(1)->dismiss, (Names{"big%20cat"}));
}

// Installs a global locale whose numbers use a comma as decimal point, for one test.
class CommaDecimalLocale {
 public:
  // Setting the global locale returns the old one, which is saved for the destructor. The new
  // locale takes ownership of the facet, so the bare new is not a leak.
  CommaDecimalLocale()
      : previous(std::locale::global(
            std::locale(std::locale::classic(), new vyr::independent::punct_facet<char, ','>()))) {}
  // Restores the locale even when the test leaves by an exception, so that later tests do not run
  // with commas.
  ~CommaDecimalLocale() { std::locale::global(previous); }
  // A copy would restore the locale a second time.
  CommaDecimalLocale(const CommaDecimalLocale&) = delete;
  CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

 private:
  std::locale previous;
};

// With the comma locale in force, "0.35" must still read as 0.35, and "0,35" must stop at the
// comma and give 0. A parser that followed the global locale would get both wrong.
TEST(XmlAnnotationsParser, ThresholdsIgnoreTheGlobalDecimalPoint) {
  const CommaDecimalLocale comma;
  EXPECT_EQ(only(*parseText(document(R"(<leaf name="a" threshold="0.35"/>)"))).threshold, 0.35F);
  // The schema rejects this spelling, so only a parser that does not validate gets to read it.
  EXPECT_EQ(only(*parseText(document(R"(<leaf name="a" threshold="0,35"/>)"), false)).threshold,
            0.0F);
}

// One row of the failure table. The validate flag decides whether the schema or the parser's own
// checks get to refuse the text.
struct FailureCase {
  const char* label;
  std::string text;
  bool validate;
  std::string message;
};

void PrintTo(const FailureCase& testCase, std::ostream* out) { *out << testCase.label; }

class XmlAnnotationsParserFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(XmlAnnotationsParserFailures, ThrowsItsMessage) {
  const FailureCase& failure = GetParam();
  EXPECT_EQ(messageOf([&] { parseText(failure.text, failure.validate); }), failure.message);
}

// Text that is not well formed gives the first message, with or without validation; text that is
// well formed but breaks the schema gives the second.
const std::string UNREADABLE = "XmlAnnotationsParser::parse: File could not be read: in-memory.xml";
const std::string INVALID = "XmlAnnotationsParser::parse: File does not validate: in-memory.xml";

// References are checked in document order, a group before its children, and associated before
// dismiss whatever order the attributes are written in. In "a ghost" the first name exists, so the
// message names the second. A missing name is the schema's business under validation and otherwise
// ends in the parser's own "name empty" error.
INSTANTIATE_TEST_SUITE_P(
    Table, XmlAnnotationsParserFailures,
    testing::Values(
        FailureCase{"NotWellFormed", document(R"(<leaf name="a">)"), true, UNREADABLE},
        FailureCase{"NotXmlAtAll", "tags: a, b", false, UNREADABLE},
        FailureCase{"NoNamespace", R"(<root><leaf name="a"/></root>)", true, INVALID},
        FailureCase{"OtherNamespace",
                    R"(<root xmlns="https://vyr.example.org/Annotations"><leaf name="a"/></root>)",
                    true, INVALID},
        FailureCase{"EmptyRoot", document(""), true, INVALID},
        FailureCase{"EmptyGroup", document(R"(<group name="g"/>)"), true, INVALID},
        FailureCase{"LeafWithChild", document(R"(<leaf name="a"><leaf name="b"/></leaf>)"), true,
                    INVALID},
        FailureCase{"MissingName", document(R"(<leaf index="1"/>)"), true, INVALID},
        FailureCase{"NegativeIndex", document(R"(<leaf name="a" index="-1"/>)"), true, INVALID},
        FailureCase{"UnknownAttribute", document(R"(<leaf name="a" colour="red"/>)"), true,
                    INVALID},
        FailureCase{"BooleanSpelledInCapitals", document(R"(<leaf name="a" global="True"/>)"), true,
                    INVALID},
        FailureCase{"RootAttribute",
                    "<root xmlns=\"" + NAMESPACE + "\" name=\"r\"><leaf name=\"a\"/></root>", true,
                    INVALID},
        FailureCase{"UnknownAssociated", document(R"(<leaf name="a" associated="a ghost"/>)"), true,
                    "ghost has no corresponding node in tree!"},
        FailureCase{"AssociatedCheckedBeforeDismissed",
                    document(R"(<leaf name="a" dismiss="ghost2" associated="ghost1"/>)"), true,
                    "ghost1 has no corresponding node in tree!"},
        FailureCase{"GroupCheckedBeforeItsChildren",
                    document(R"(<group name="g" dismiss="fromGroup"><leaf name="a" )"
                             R"(associated="fromLeaf"/></group>)"),
                    true, "fromGroup has no corresponding node in tree!"},
        FailureCase{"EarlierNodeReportedFirst",
                    document(R"(<group name="g"><leaf name="a" associated="first"/></group>)"
                             R"(<leaf name="b" associated="second"/>)"),
                    true, "first has no corresponding node in tree!"},
        FailureCase{"NameAbsentWithoutValidation", document(R"(<leaf index="1"/>)"), false,
                    "parseNodeAttributes: name empty"},
        FailureCase{"NameAbsentInGroupWithoutValidation",
                    document(R"(<group><leaf name="a"/></group>)"), false,
                    "parseNodeAttributes: name empty"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.label; });

// Conversion errors come out as the standard exception types, not wrapped in a message with the
// file name. Callers that skip validation have to expect them.
TEST(XmlAnnotationsParser, IntegerConversionErrorsPropagateWithoutValidation) {
  EXPECT_THROW(parseText(document(R"(<leaf name="a" index="seven"/>)"), false),
               std::invalid_argument);
  // This is 2 to the power of 32, which does not fit a 32-bit integer.
  EXPECT_THROW(parseText(document(R"(<leaf name="a" index="4294967296"/>)"), false),
               std::out_of_range);
  EXPECT_THROW(parseText(document(R"(<leaf name="a" softmax-group="x"/>)"), false),
               std::invalid_argument);
  // A value the schema accepts but 32 bits do not hold.
  EXPECT_THROW(parseText(document(R"(<leaf name="a" index="2147483648"/>)")), std::out_of_range);
}

// Leading blanks are skipped and trailing text is ignored: "  12ab" gives 12, and "3.9" gives 3
// without rounding.
TEST(XmlAnnotationsParser, IntegerConversionStopsAtTheFirstNonDigit) {
  const auto root =
      parseText(document(R"(<leaf name="a" index="  12ab" softmax-group="3.9"/>)"), false);
  EXPECT_EQ(only(*root).index, 12);
  EXPECT_EQ(only(*root).softmaxGroup, 3);
}

// Neither the root's name nor a namespace matters here. The unknown element and the loose text are
// skipped, leaving the leaf and the group as children.
TEST(XmlAnnotationsParser, WithoutValidationFindsElementsByTheirNamesAlone) {
  const auto root = parseText(
      R"(<tags><leaf name="a"/><other name="x"/>text<group name="g"><leaf name="b"/></group></tags>)",
      false);
  ASSERT_EQ(root->children.size(), 2U);
  EXPECT_EQ(root->children[0]->name, "a");
  EXPECT_EQ(dynamic_cast<const AnnotationGroup&>(*root->children[1]).children.at(0)->name, "b");
}

// The markup inside the CDATA section is mere text, so the leaf named hidden must not appear.
TEST(XmlAnnotationsParser, CdataBecomesTextAndIsSkipped) {
  const auto root = parseText(R"(<r><![CDATA[<leaf name="hidden"/>]]><leaf name="a"/></r>)", false);
  ASSERT_EQ(root->children.size(), 1U);
  EXPECT_EQ(root->children[0]->name, "a");
}

// The "x" yields 0 without an exception. The next threshold has to be read afresh: a failure state
// carried over from the first would spoil the 0.25, which also has a leading blank.
TEST(XmlAnnotationsParser, ReadsEveryThresholdOfADocumentAfterAnUnreadableOne) {
  const auto root = parseText(
      document(R"(<leaf name="a" threshold="x"/><leaf name="b" threshold=" 0.25"/>)"), false);
  EXPECT_EQ(root->children.at(0)->threshold, 0.0F);
  EXPECT_EQ(root->children.at(1)->threshold, 0.25F);
}

// The references expand in turn to "Cat", a blank, an ampersand and the letter A, which gives "Cat
// &A".
TEST(XmlAnnotationsParser, ExpandsCharacterAndInternalEntityReferencesInValues) {
  const auto root = parseText(
      R"(<!DOCTYPE r [<!ENTITY cat "Cat">]><r><leaf name="&cat;&#32;&amp;&#x41;"/></r>)", false);
  EXPECT_EQ(only(*root).name, "Cat &A");
}

// GoogleTest builds a fixture object for each test, so each one gets a folder of its own and file
// names can repeat between tests.
class XmlAnnotationsParserFiles : public testing::Test {
 protected:
  vyr::test::TemporaryFolder folder;
};

// These messages put the path in quotation marks, unlike the parse and validation errors, which
// give it bare.
TEST_F(XmlAnnotationsParserFiles, ReportsMissingAndEmptyFilesWithTheQuotedPath) {
  const std::string missing = (folder.get() / "missing.xml").string();
  EXPECT_EQ(messageOf([&] { XmlAnnotationsParser(true).parse(missing); }),
            "XmlAnnotationsParser::parse: file not found: \"" + missing + "\"");
  // A file with nothing but line ends counts as empty too, because joining its lines leaves no
  // text.
  for (const std::string content : {"", "\n\n\n"}) {
    const std::string empty = writeFile(folder, "empty.xml", content);
    EXPECT_EQ(messageOf([&] { XmlAnnotationsParser(true).parse(empty); }),
              "XmlAnnotationsParser::parse: file is empty: \"" + empty + "\"");
  }
}

// Opening a pipe would block until a writer came, and a device would be read without end.
TEST_F(XmlAnnotationsParserFiles, ReadsOnlyRegularFilesOfABoundedSize) {
  const std::string pipe = (folder.get() / "pipe.xml").string();
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // The directory completes the set of paths that can exist without being a regular file.
  for (const std::string& path : {pipe, std::string("/dev/zero"), folder.get().string()}) {
    EXPECT_EQ(messageOf([&] { loadTagsFromXml(path); }),
              "XmlAnnotationsParser::parse: not a regular file: \"" + path + "\"");
  }
  // 16 * 1024 * 1024 is 16777216, so this file is one byte over the limit. Being all blanks it
  // would fail as XML anyway; the message shows that the size is what stopped it.
  const std::string large = writeFile(folder, "large.xml", std::string(16 * 1024 * 1024 + 1, ' '));
  EXPECT_EQ(messageOf([&] { loadTagsFromXml(large); }),
            "XmlAnnotationsParser::parse: file is larger than 16777216 bytes: \"" + large + "\"");
}

// The first file is never closed and fails as XML. The second is well formed but lacks the
// namespace, so it fails against the schema.
TEST_F(XmlAnnotationsParserFiles, NamesTheFileInParseAndValidationErrors) {
  const std::string broken = writeFile(folder, "broken.xml", "<root>");
  EXPECT_EQ(messageOf([&] { loadTagsFromXml(broken); }),
            "XmlAnnotationsParser::parse: File could not be read: " + broken);
  const std::string invalid = writeFile(folder, "invalid.xml", "<root><leaf name=\"a\"/></root>");
  EXPECT_EQ(messageOf([&] { loadTagsFromXml(invalid); }),
            "XmlAnnotationsParser::parse: File does not validate: " + invalid);
}

TEST_F(XmlAnnotationsParserFiles, JoinsLinesWithoutTheirLineEnds) {
  const std::string header = "<root xmlns=\"" + NAMESPACE + "\">\n";
  // The indentation left after joining separates the tag name from its attributes, so this
  // document survives the loss of its line ends.
  const std::string indented = writeFile(
      folder, "indented.xml", header + "<leaf\n    name=\"a\"\n  index=\"3\"/>\n</root>\n");
  EXPECT_EQ(only(*XmlAnnotationsParser(true).parse(indented)).index, 3);

  // A line end inside a value vanishes without leaving a blank, so "big" and "cat" run together.
  const std::string splitValue =
      writeFile(folder, "value.xml", header + "<leaf name=\"big\ncat\"/>\r\n</root>");
  EXPECT_EQ(only(*XmlAnnotationsParser(true).parse(splitValue)).name, "bigcat");

  // The attribute becomes part of the element's name.
  const std::string unindented =
      writeFile(folder, "unindented.xml", header + "<leaf\nname=\"a\"/>\n</root>");
  EXPECT_EQ(messageOf([&] { XmlAnnotationsParser(true).parse(unindented); }),
            "XmlAnnotationsParser::parse: File could not be read: " + unindented);
}

// An entity that points at a real file must not bring that file's content into a name. The file
// exists and can be read, so a parser that did load it would be caught by the search for its text.
TEST_F(XmlAnnotationsParserFiles, NeverLoadsExternalEntities) {
  const std::string secret = writeFile(folder, "secret.txt", "SECRET");
  const std::string text = "<!DOCTYPE r [<!ENTITY outside SYSTEM \"file://" + secret +
                           "\">]><r><leaf name=\"a&outside;b\"/></r>";
  const std::string path = writeFile(folder, "entity.xml", text);
  std::string name;
  try {
    // Validation is off so that the schema cannot refuse the document before the entity matters.
    name = only(*XmlAnnotationsParser(false).parse(path)).name;
  } catch (const std::runtime_error&) {
    return;  // refusing the document is as good as not loading the entity
  }
  EXPECT_EQ(name.find("SECRET"), std::string::npos) << name;
}

// Each level names the one below ten times, so e10 stands for 10 to the power of 10 copies of
// "laugh", about 50 GB, from a document of very modest size. The parse has to fail before that
// text is built.
TEST(XmlAnnotationsParser, StopsEntityExpansionBeforeItExplodes) {
  std::string declarations = "<!ENTITY e0 \"laugh\">";
  for (int level = 1; level <= 10; ++level) {
    std::string value;
    for (int copy = 0; copy < 10; ++copy) {
      // The first pass of the outer loop refers to e0, the one entity that holds plain text.
      value += "&e" + std::to_string(level - 1) + ";";
    }
    declarations += "<!ENTITY e" + std::to_string(level) + " \"" + value + "\">";
  }
  const std::string text = "<!DOCTYPE r [" + declarations + "]><r><leaf name=\"&e10;\"/></r>";
  EXPECT_THROW(parseText(text, false), std::runtime_error);
}

// One entity of 100,000 characters named 200 times in a name: 20 MB from 100 KB, which the
// nesting check of the XML library lets through.
TEST(XmlAnnotationsParser, RefusesEntitiesThatExpandBeyondTheBound) {
  std::string references;
  for (int copy = 0; copy < 200; ++copy) {
    references += "&big;";
  }
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE root [<!ENTITY big \"" +
      std::string(100000, 'x') + "\">]><root xmlns=\"" + NAMESPACE + "\"><leaf name=\"" +
      references + "\" index=\"0\"/></root>";
  // The bound holds in both modes, and the message is the usual unreadable one with the reason
  // added.
  for (const bool validate : {true, false}) {
    EXPECT_EQ(messageOf([&] { parseText(text, validate); }),
              UNREADABLE + " (its entities expand beyond 1048576 bytes)");
  }
}

// The library prints nothing: the exception is the whole report.
TEST(XmlAnnotationsParser, PrintsNothingForAFaultyDocument) {
  // The three bytes are not valid UTF-8, although document() declares that encoding.
  const std::string encodingFault = document("<leaf name=\"caf\xE9\xFF\xFE\"/>");
  for (const std::string& text : {std::string("<root>"), encodingFault,
                                  document("<leaf index=\"0\"/>"), document("<oops/>")}) {
    // Capturing starts anew for each document and ends when the text is fetched below, so output
    // is charged to the document that caused it.
    testing::internal::CaptureStderr();
    EXPECT_THROW(parseText(text), std::runtime_error);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << text;
  }
}

// The limit is inclusive: 1024 bytes pass and 1025 do not. The message comes from the reading of
// attributes, so such a name gets past the schema.
TEST(XmlAnnotationsParser, RefusesANameLongerThanTheBound) {
  EXPECT_EQ(only(*parseText(document("<leaf name=\"" + std::string(1024, 'n') + "\"/>"))).name,
            std::string(1024, 'n'));
  EXPECT_EQ(
      messageOf([] { parseText(document("<leaf name=\"" + std::string(1025, 'n') + "\"/>")); }),
      "parseNodeAttributes: name longer than 1024 bytes");
}

// Builds a flat document with leaves n0, n1 and so on, used to test breadth without depth.
std::string siblings(int count) {
  std::string content;
  // The longest element for a million nodes, the one named n999999, takes 22 bytes, so 24 for each
  // avoids regrowth. The cast makes the product a size_t instead of an int.
  content.reserve(static_cast<std::size_t>(count) * 24);
  for (int node = 0; node < count; ++node) {
    content += "<leaf name=\"n" + std::to_string(node) + "\"/>";
  }
  return document(content);
}

// The text is larger than the 16777216 bytes allowed for a file, so that limit does not apply to
// parsing from memory. Here width alone must cause no failure.
TEST(XmlAnnotationsParser, LoadsAMillionSiblings) {
  const auto root = parseText(siblings(1000000));
  ASSERT_EQ(root->children.size(), 1000000U);
  EXPECT_EQ(root->children.back()->name, "n999999");
}

// Depth is refused where width is not. The document is well formed, yet it fails with the plain
// unreadable message in both modes, which means it is stopped while the XML is being read.
TEST(XmlAnnotationsParser, RefusesAMillionNestedGroups) {
  constexpr int depth = 1000000;
  std::string text = document("");
  const std::string open = "<group name=\"g\">";
  const std::string close = "</group>";
  std::string nested;
  // The extra 16 bytes are exactly the length of the one leaf in the middle.
  nested.reserve(depth * (open.size() + close.size()) + 16);
  for (int level = 0; level < depth; ++level) {
    nested += open;
  }
  nested += "<leaf name=\"a\"/>";
  for (int level = 0; level < depth; ++level) {
    nested += close;
  }
  for (const bool validate : {true, false}) {
    EXPECT_EQ(messageOf([&] { parseText(document(nested), validate); }), UNREADABLE);
  }
}

// Ties the tests to the example file in the source tree: changing its nodes, indices or attributes
// means changing the numbers here. Groups count among the 14 nodes, and nodes are looked up by
// index as well as by name.
TEST(XmlAnnotationsParser, LoadsTheExampleFile) {
  const AnnotationMap map = loadTagsFromXml(VYR_SOURCE_DIR "/data/ExampleTags.xml");
  EXPECT_EQ(map.getAllNodes().size(), 14U);
  const AnnotationNode* masterpiece = map.getNode(2);
  EXPECT_EQ(masterpiece->name, "Masterpiece");
  EXPECT_EQ(masterpiece->threshold, 0.9F);
  EXPECT_TRUE(masterpiece->entireImage);
  EXPECT_EQ(masterpiece->associated, (Names{"HighQuality"}));
  // The flag sits on the parent group and not on Masterpiece itself.
  EXPECT_TRUE(masterpiece->parent->unassignable);
  EXPECT_EQ(map.getNode(0)->dismiss, (Names{"Masterpiece"}));
  EXPECT_EQ(map.getNode(5)->name, "Golden hour");
  // The softmax group is read from Cat's parent, so the competition is set up between groups here.
  EXPECT_EQ(map.getNode("Cat")->parent->softmaxGroup, 2);
  EXPECT_EQ(map.getNode(11)->parent->name, "Animal");
}

}  // namespace
