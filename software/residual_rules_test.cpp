// The two readers of the rule library's XML.
#include "software/residual_rules.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>
#include <vector>

namespace {

// EXPECT is used here because ASSERT cannot appear in a function that returns a value. A failed
// parse still returns the empty document and the test continues.
TiXmlDocument Parse(const std::string& xml) {
  TiXmlDocument document;
  EXPECT_TRUE(ParseResidualLibrary(xml, document));
  return document;
}

TEST(ResidualRulesTest, GroupsKeepOnlyWantedIdsInDocumentOrder) {
  // The XML holds an unwanted gid 13, a repeated gid 24, a gid with trailing letters, an item
  // without a gid and a second groupdes list; the checks below cover each one.
  const TiXmlDocument document = Parse(R"(<?xml version="1.0" encoding="UTF-8"?>
<anyroot><groupdes>
  <item gid="24" description="后"><softlist><soft id="5" name="E"/><soft name="no id"/></softlist></item>
  <item gid="13" description="skipped"><softlist><soft id="6" name="F"/></softlist></item>
  <item gid="12abc" description="前"><softlist><soft id=" 7" name="G"/></softlist><softlist><soft id="8"/></softlist></item>
  <item gid="24"><softlist/></item>
  <item description="no gid"><softlist><soft id="9"/></softlist></item>
</groupdes><groupdes><item gid="12"/></groupdes></anyroot>)");
  std::vector<ResidualGroup> groups;
  // {12, 24} is already ascending, as ReadResidualGroups requires.
  ReadResidualGroups(document, groups, {12, 24});
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].gid, 24);
  EXPECT_EQ(groups[0].description, L"后");
  // A soft without an id reads as 0 but is still kept.
  EXPECT_EQ(groups[0].softs, (std::vector<ResidualSoft>{{5, L"E"}, {0, L"no id"}}));
  EXPECT_EQ(groups[1].gid, 12);  // "12abc" reads as 12
  EXPECT_EQ(groups[1].softs, (std::vector<ResidualSoft>{{7, L"G"}}));  // the first softlist only
  EXPECT_EQ(groups[2].gid, 24);  // a gid twice gives two groups
  EXPECT_TRUE(groups[2].softs.empty());

  std::vector<ResidualGroup> withZero;
  ReadResidualGroups(document, withZero, {0});
  ASSERT_EQ(withZero.size(), 1u);  // a missing gid reads 0
  EXPECT_EQ(withZero[0].description, L"no gid");
}

TEST(ResidualRulesTest, RulesCarryEveryFieldAndTheFirstItemPerKeyWins) {
  // A second install element, an empty os element, a repeated soft 1, and items with and without a
  // rule body each exercise one skip rule.
  const TiXmlDocument document = Parse(R"(<?xml version="1.0" encoding="UTF-8"?>
<r><softs>
  <item soft="1" id="7" name="播放器" defsel="1">
    <uninstall_residual_rule>
      <process name="a.exe"/><process name="b.exe"/>
      <install><reg keypath="HKEY_LOCAL_MACHINE\SOFTWARE\A" valname="Dir"/><reg keypath="K2"/></install>
      <install><reg keypath="ignored second install"/></install>
      <os name=" win7 | win10 ">
        <execute level="2" name="x" subid="3" category="a; b;">
          <dir recursion="1" depth="2" delFolder="1" wildcard="*.log;*.tmp" path="%APPDATA%\A" checksoft="4"/>
          <dir path="C:\B"/>
        </execute>
      </os>
      <os/>
    </uninstall_residual_rule>
  </item>
  <item soft="1" name="second with the same key"><uninstall_residual_rule/></item>
  <item soft="2" name="no rule body"/>
  <item soft="3"><uninstall_residual_rule/></item>
</softs></r>)");
  ResidualRuleMap rules;
  ReadResidualRules(document, rules);
  // Only soft 1 and soft 3 remain, because soft 2 has no rule body.
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules.count(2), 0u);
  const ResidualRule& rule = rules.at(1);
  // The name comes from the first soft 1 item, not from "second with the same key".
  EXPECT_EQ(rule.name, L"播放器");
  EXPECT_EQ(rule.id, 7);
  EXPECT_EQ(rule.defsel, 1);
  EXPECT_EQ(rule.processNames, (std::vector<std::wstring>{L"a.exe", L"b.exe"}));
  ASSERT_EQ(rule.installChecks.size(), 2u);
  EXPECT_EQ(rule.installChecks[0].keypath, L"HKEY_LOCAL_MACHINE\\SOFTWARE\\A");
  EXPECT_EQ(rule.installChecks[0].valname, L"Dir");
  // A reg element without valname gives empty text.
  EXPECT_EQ(rule.installChecks[1].valname, L"");
  ASSERT_EQ(rule.osRules.size(), 2u);
  EXPECT_EQ(rule.osRules[0].osWords, (std::vector<std::wstring>{L"win7", L"win10"}));
  EXPECT_TRUE(rule.osRules[1].osWords.empty());
  ASSERT_EQ(rule.osRules[0].executes.size(), 1u);
  const ResidualExecute& execute = rule.osRules[0].executes[0];
  EXPECT_EQ(execute.level, 2);
  EXPECT_EQ(execute.subid, 3);
  // The trailing ';' leaves an empty third category.
  EXPECT_EQ(execute.categories, (std::vector<std::wstring>{L"a", L"b", L""}));
  ASSERT_EQ(execute.dirRules.size(), 2u);
  const ResidualDirRule& dir = execute.dirRules[0];
  EXPECT_EQ(dir.recursion, 1);
  EXPECT_EQ(dir.depth, 2);
  EXPECT_EQ(dir.delFolder, 1);
  EXPECT_EQ(dir.wildcard, L"*.log;*.tmp");
  EXPECT_EQ(dir.path, L"%APPDATA%\\A");
  EXPECT_EQ(dir.checksoft, 4);
  // The second dir has only a path, so its numbers read 0 and its wildcard is empty.
  EXPECT_EQ(execute.dirRules[1].recursion, 0);
  EXPECT_EQ(execute.dirRules[1].wildcard, L"");
  // An empty rule body still yields a rule, with no install checks.
  EXPECT_TRUE(rules.at(3).installChecks.empty());
}

TEST(ResidualRulesTest, EmptyDocumentGivesNothing) {
  TiXmlDocument document;
  // The unclosed elements make the parse fail and leave the document empty, so both readers add
  // nothing.
  EXPECT_FALSE(ParseResidualLibrary("<r><softs>", document));
  std::vector<ResidualGroup> groups;
  ResidualRuleMap rules;
  ReadResidualGroups(document, groups, {12, 24});
  ReadResidualRules(document, rules);
  EXPECT_TRUE(groups.empty());
  EXPECT_TRUE(rules.empty());
}

}  // namespace
