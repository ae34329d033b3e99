// Record strings: parsing, reading and setting by name, writing back, escapes.
#include <gtest/gtest.h>

#include <vector>

#include "directory/Directory.h"
#include "rtl/Exception.h"

namespace {

// Gives the raw items: escapes and the quotes around a value's own text stay as parsed. The vector
// is returned by value, so it outlives the temporary Tokens.
std::vector<std::string> Items(const std::string& text) {
  return Tokens(text).items.Lines();
}

TEST(TokensTest, ParsesItems) {
  struct Case {
    const char* text;
    std::vector<std::string> items;
  };
  // Braces around the whole text come off once, and an item that is nothing but a braced group
  // loses its pair too, so "{{a=1,b=2}}" ends as the single item "a=1,b=2". A blank before the
  // group keeps its braces. A trailing comma adds no item, while a leading or doubled one adds an
  // empty item.
  const Case cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"{}", {}},
      {"a=1", {"a=1"}},
      {"{a=1,b=2}", {"a=1", "b=2"}},
      {"{{a=1,b=2}}", {"a=1,b=2"}},
      {"a=1,b={x,y}", {"a=1", "b={x,y}"}},
      {"a=1,{b=2}", {"a=1", "b=2"}},
      {"a=1, {b=2}", {"a=1", "{b=2}"}},
      {"a=1,", {"a=1"}},
      {",a=1", {"", "a=1"}},
      {"a=1,,b=2", {"a=1", "", "b=2"}},
      {"a = 1 , b=2", {"a = 1", "b=2"}},
      {"\"x=a b\",y=2", {"x=a b", "y=2"}},
      {"\"x=1,2\"", {"x=", "2\""}},
      {"times={1,2,3,},last_write=2004-05-17 14:03:22",
       {"times={1,2,3,}", "last_write=2004-05-17 14:03:22"}},
      {"a={b={c,d},e},f=1", {"a={b={c,d},e}", "f=1"}},
      {"\"", {""}},
      {"\"\"", {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Items(c.text), c.items);
  }
}

TEST(TokensTest, ReportsUnbalancedBraces) {
  struct Case {
    const char* text;
    const char* rest;
  };
  // The message quotes what is left after trimming and after the outer pair is removed: "{{}"
  // loses its first and last character and is reported as "{".
  const Case cases[] = {
      {"{a=1", "{a=1"}, {"a=1}", "a=1}"}, {"{{}", "{"}, {"  {a=1  ", "{a=1"}, {"}}{", "}}{"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      Tokens t(c.text);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Tokens, {...} do not match, ") + c.rest);
    }
  }
}

TEST(TokensTest, GetReadsFirstMatchIgnoringCaseAndUnescapes) {
  // The name ends at the first "=", so "c=p=q" has the value "p=q".
  Tokens t("Name=x,name=y,b={x,y},a = 1,c=p=q,plain,path=C:\\a|b*c<d>");
  EXPECT_EQ(t.Get("NAME"), "x");
  EXPECT_EQ(t.Get("b"), "{x,y}");
  EXPECT_EQ(t.Get("a"), "");  // the item's name is "a " with its blank
  EXPECT_EQ(t.Get("c"), "p=q");
  // An item without "=" and an absent name both read as empty, so Get alone cannot tell them
  // apart.
  EXPECT_EQ(t.Get("plain"), "");
  EXPECT_EQ(t.Get("missing"), "");
  EXPECT_EQ(t.Get("path"), "C:\\a,b#c{d}");
}

TEST(TokensTest, SetReplacesAppendsAndDeletes) {
  struct Case {
    const char* text;
    const char* name;
    const char* value;
    std::vector<std::string> items;
  };
  // An empty value deletes the item, or does nothing if the name is absent. Only the first match
  // changes, and it takes the caller's spelling of the name. Values are stored as given, without
  // escaping.
  const Case cases[] = {
      {"a=1,b=2", "b", "", {"a=1"}}, {"a=1,b=2", "c", "3", {"a=1", "b=2", "c=3"}},
      {"a=1", "A", "9", {"A=9"}},    {"a=1,b=2,a=3", "a", "x", {"a=x", "b=2", "a=3"}},
      {"a=1", "zz", "", {"a=1"}},    {"a=1", "v", "x,y", {"a=1", "v=x,y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.name);
    Tokens t(c.text);
    t.Set(c.name, c.value);
    EXPECT_EQ(t.items.Lines(), c.items);
  }
}

TEST(TokensTest, TextQuotesWhereNeededAndParsesBack) {
  Tokens t("\"name=My Folder\",type=dir,times={1,2,}");
  EXPECT_EQ(t.Text(), "\"name=My Folder\",type=dir,\"times={1,2,}\"");
  EXPECT_EQ(Items(t.Text()),
            (std::vector<std::string>{"name=My Folder", "type=dir", "times={1,2,}"}));

  Tokens empty("");
  EXPECT_EQ(empty.Text(), "");
  // One empty item is written as a pair of quotes, because empty text parses to no items.
  Tokens oneEmpty("\"\"");
  EXPECT_EQ(oneEmpty.Text(), "\"\"");
  EXPECT_EQ(Items(oneEmpty.Text()), std::vector<std::string>{""});

  // A double quote inside an item is doubled between the enclosing pair, and read as one.
  Tokens quoted("cmd=\"C:\\Program Files\\x.exe\" /full");
  EXPECT_EQ(quoted.Text(), "\"cmd=\"\"C:\\Program Files\\x.exe\"\" /full\"");
  EXPECT_EQ(Tokens(quoted.Text()).Get("cmd"), "\"C:\\Program Files\\x.exe\" /full");
}

TEST(TokensTest, EntryRecordsSurviveTextAndParse) {
  // Name and path are escaped because a raw comma or brace would split or unbalance the record.
  // The braces of times stay raw, as they hold its commas together in one item.
  const std::string record =
      "name=" + EscapeField("a,b {c} #1.ovj") +
      ",type=file,size=512,path=" + EscapeField("C:\\Apps\\Backup Jobs\\") +
      ",last_write=2004-05-17 14:03:22,archive=true,attrib=32,times={1,2,3,4,5,6,}";
  Tokens first(record);
  Tokens second(first.Text());
  EXPECT_EQ(second.items.Lines(), first.items.Lines());
  EXPECT_EQ(second.Get("name"), "a,b {c} #1.ovj");
  EXPECT_EQ(second.Get("path"), "C:\\Apps\\Backup Jobs\\");
  // The value is itself a braced list, and its trailing comma adds no seventh item.
  EXPECT_EQ(Tokens(second.Get("times")).items.Count(), 6);
}

TEST(TokensTest, EscapedCharactersAtTheEndsOfValuesStay) {
  // "<", ">", "|" and "*" are escaped to control codes 1 to 4, which trimming must keep.
  const char* values[] = {"run.exe *", "<first>", "a|", "|b", "*", "x >"};
  for (const char* value : values) {
    SCOPED_TRACE(value);
    const std::string record = "cmd=" + EscapeField(value);
    EXPECT_EQ(Tokens(record).Get("cmd"), value);
    // The blank before the comma must go while the control code next to it stays.
    EXPECT_EQ(Tokens("a=1," + record + " ,b=2").Get("cmd"), value);
    EXPECT_EQ(Tokens(Tokens(record).Text()).Get("cmd"), value);
  }
  EXPECT_EQ(Tokens(" \t a=1 \r\n").items.Lines(), std::vector<std::string>{"a=1"});
}

TEST(TokensTest, EscapesExchangeOneForOne) {
  EXPECT_EQ(EscapeField("{a},b#c"), "<a>|b*c");
  EXPECT_EQ(EscapeField("<"), "\x01");
  // Each character is exchanged once. Replacing "{" first and then every "<" would give two
  // control codes here.
  EXPECT_EQ(EscapeField("<{"), "\x01<");
  EXPECT_EQ(UnescapeField("\x01<"), "<{");
  EXPECT_EQ(EscapeField("<>|*"), "\x01\x02\x03\x04");

  // Every byte but the four control codes that stand in for escaped characters.
  std::string every;
  // Codes 1 to 4 are left out because they would unescape to "<", ">", "|" and "*". The zero byte
  // is included, so lengths must not depend on a terminator.
  for (int c = 0; c < 256; ++c)
    if (c < 1 || c > 4) every += static_cast<char>(c);
  const std::string escaped = EscapeField(every);
  EXPECT_EQ(escaped.size(), every.size());
  EXPECT_EQ(UnescapeField(escaped), every);
  EXPECT_EQ(escaped.find_first_of("{},#"), std::string::npos);
}

}  // namespace
