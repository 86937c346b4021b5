#include "files/name_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace volra::files {
namespace {

struct Entry {
  std::string host;
};

using Table = NameTable<Entry>;

// prefix, i in decimal, suffix (appended in turn: GCC 12 warns wrongly of a
// literal joined to a temporary string).
std::string named(const char* prefix, int i, const char* suffix = "") {
  std::string name(prefix);
  name.append(std::to_string(i)).append(suffix);
  return name;
}

// The hosts of name's entries, sorted.
std::vector<std::string> hostsOf(const Table& table, std::string_view name) {
  std::vector<std::string> hosts;
  table.forEach(name, [&](const Entry& entry) { hosts.push_back(entry.host); });
  std::sort(hosts.begin(), hosts.end());
  return hosts;
}

TEST(NameTableTest, NamesThatDifferInLengthOrOneByteAreApart) {
  Table table;
  table.add("AB", {"ab"});
  table.add("ABC", {"abc"});
  table.add("ABCDEFGH.LZH", {"abcdefgh.lzh"});
  table.add("ABCDEFGH.LZI", {"abcdefgh.lzi"});
  EXPECT_EQ(hostsOf(table, "AB"), std::vector<std::string>{"ab"});
  EXPECT_EQ(hostsOf(table, "ABC"), std::vector<std::string>{"abc"});
  EXPECT_EQ(hostsOf(table, "ABCDEFGH.LZH"), std::vector<std::string>{"abcdefgh.lzh"});
  EXPECT_FALSE(table.holds("A"));
  EXPECT_FALSE(table.holds(""));
  EXPECT_FALSE(table.holds(std::string_view("AB\0", 3)));
}

TEST(NameTableTest, ANameLongerThanAStoredNameIsNeverHeld) {
  Table table;
  table.add("ABCDEFGHI.LZH", {"long"});
  EXPECT_EQ(table.size(), 0U);
  EXPECT_FALSE(table.holds("ABCDEFGHI.LZH"));
  table.add("A.LZH", {"a.lzh"});
  EXPECT_FALSE(table.rename(
      "A.LZH", [](const Entry&) { return true; }, "ABCDEFGHI.LZH", [](Entry&) {}));
  EXPECT_TRUE(table.holds("A.LZH"));
}

TEST(NameTableTest, EntriesOfOneNameAreRenamedAndRemovedOneByOne) {
  Table table;
  table.add("FOO.LZH", {"foo.lzh"});
  table.add("FOO.LZH", {"FOO.LZH"});
  table.add("FOO.LZH", {"Foo.lzh"});
  EXPECT_EQ(hostsOf(table, "FOO.LZH"), (std::vector<std::string>{"FOO.LZH", "Foo.lzh", "foo.lzh"}));

  auto is = [](const char* host) { return [host](const Entry& entry) { return entry.host == host; }; };
  ASSERT_TRUE(table.rename("FOO.LZH", is("FOO.LZH"), "BAR.LZH", [](Entry& entry) { entry.host = "BAR.LZH"; }));
  EXPECT_EQ(hostsOf(table, "FOO.LZH"), (std::vector<std::string>{"Foo.lzh", "foo.lzh"}));
  EXPECT_EQ(hostsOf(table, "BAR.LZH"), std::vector<std::string>{"BAR.LZH"});

  table.remove("FOO.LZH", is("foo.lzh"));
  EXPECT_EQ(hostsOf(table, "FOO.LZH"), std::vector<std::string>{"Foo.lzh"});
  table.remove("FOO.LZH", is("nothing"));
  EXPECT_EQ(hostsOf(table, "FOO.LZH"), std::vector<std::string>{"Foo.lzh"});
  table.remove("FOO.LZH", is("Foo.lzh"));
  EXPECT_FALSE(table.holds("FOO.LZH"));
  EXPECT_EQ(table.size(), 1U);
}

// Adds, renames and removes at random, as a long run does to a directory,
// and compares every name with a plain multimap after each step: a slot
// shifted back to the wrong place, or a chain left pointing at a removed
// entry, shows as a name lost or one found that is gone.
TEST(NameTableTest, AgreesWithAMultimapThroughManyChanges) {
  std::mt19937 random(7);
  // Few names, so that runs of occupied slots, chains and reuse of removed
  // entries all happen often.
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back(named("N", i, ".LZH"));
  auto anyName = [&] { return names[random() % names.size()]; };

  Table table;
  std::multimap<std::string, std::string> model;
  int next = 0;
  for (int step = 0; step < 20000; ++step) {
    const unsigned what = random() % 10;
    const std::string name = anyName();
    if (what < 5) {
      const std::string host = named("h", next++);
      table.add(name, {host});
      model.emplace(name, host);
    } else if (what < 8) {
      // The first entry the table gives up is the one to rename, wherever
      // it stands in its chain.
      std::string host;
      table.forEach(name, [&](const Entry& entry) {
        if (host.empty()) host = entry.host;
      });
      if (host.empty()) continue;
      const std::string target = anyName();
      ASSERT_TRUE(table.rename(
          name, [&](const Entry& entry) { return entry.host == host; }, target, [](Entry&) {}));
      const auto [first, last] = model.equal_range(name);
      model.erase(std::find_if(first, last, [&](const auto& named) { return named.second == host; }));
      model.emplace(target, host);
    } else {
      const auto [first, last] = model.equal_range(name);
      if (first == last) continue;
      const std::string host = std::next(first, static_cast<long>(random() % std::distance(first, last)))->second;
      table.remove(name, [&](const Entry& entry) { return entry.host == host; });
      model.erase(std::find_if(first, last, [&](const auto& named) { return named.second == host; }));
    }
    if (step % 97 != 0 && step != 19999) continue;
    ASSERT_EQ(table.size(), model.size()) << "step " << step;
    for (const std::string& each : names) {
      std::vector<std::string> expected;
      const auto [first, last] = model.equal_range(each);
      for (auto it = first; it != last; ++it) expected.push_back(it->second);
      std::sort(expected.begin(), expected.end());
      ASSERT_EQ(hostsOf(table, each), expected) << each << " at step " << step;
      ASSERT_EQ(table.holds(each), !expected.empty());
    }
  }
  std::size_t visited = 0;
  table.forEachEntry([&](std::string_view name, const Entry& entry) {
    ++visited;
    const auto [first, last] = model.equal_range(std::string(name));
    EXPECT_TRUE(std::any_of(first, last, [&](const auto& named) { return named.second == entry.host; }));
  });
  EXPECT_EQ(visited, model.size());
}

TEST(NameTableTest, ClearedAndReservedTablesHoldWhatIsAddedAfter) {
  Table table;
  table.reserve(1000);
  for (int i = 0; i < 1000; ++i) table.add(named("F", i), {std::to_string(i)});
  table.clear();
  EXPECT_EQ(table.size(), 0U);
  EXPECT_FALSE(table.holds("F1"));
  for (int i = 0; i < 5000; ++i) table.add(named("G", i), {std::to_string(i)});
  for (int i = 0; i < 5000; i += 499) {
    EXPECT_EQ(hostsOf(table, named("G", i)), std::vector<std::string>{std::to_string(i)});
  }
}

}  // namespace
}  // namespace volra::files
