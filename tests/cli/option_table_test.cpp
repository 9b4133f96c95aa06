// --help and the manual page hold the options of the option table, each option once with
// all its names together, and no other option.
#include "option_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "help_text.hpp"

namespace korumi::test {
namespace {

using Names = std::set<std::string>;

// Each option of the table as the set of its names ("-o", "--output").
std::vector<Names> table_options() {
    std::map<cli::Opt, Names> by_option;
    for (const cli::OptionEntry& entry : cli::option_table) {
        Names& names = by_option[entry.opt];
        if (entry.short_name) names.insert(std::string("-") + entry.short_name);
        names.insert("--" + std::string(entry.long_name));
    }
    std::vector<Names> all;
    for (auto& [opt, names] : by_option) all.push_back(names);
    std::sort(all.begin(), all.end());
    return all;
}

// The option names in `text` ("-o", "--output"), but not "--" itself.
Names names_in(const std::string& text) {
    static const std::regex name(R"((^|[ ,])(--?[A-Za-z0-9][-A-Za-z0-9]*))");
    Names names;
    for (std::sregex_iterator it(text.begin(), text.end(), name), end; it != end; ++it)
        names.insert((*it)[2]);
    return names;
}

// --help: a line that begins with an option holds its names up to the description
// column, or all of the line when the names stand alone on it.
std::vector<Names> help_options(const std::string& help) {
    std::vector<Names> all;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("  -") || line.starts_with("  -- ")) continue;
        const std::string names = line.size() > 24 && line[22] == ' ' && line[23] == ' '
                                      ? line.substr(0, 24)
                                      : line.substr(0, line.find("  ", 2));
        all.push_back(names_in(names));
    }
    std::sort(all.begin(), all.end());
    return all;
}

// The manual page: an option's item is ".TP" and a line of .B, .BR or .BI with its names.
std::vector<Names> manual_options() {
    std::ifstream page(KORUMI_MAN_PAGE);
    EXPECT_TRUE(page) << KORUMI_MAN_PAGE;
    std::stringstream text;
    text << page.rdbuf();
    const std::string man = std::regex_replace(text.str(), std::regex(R"(\\-)"), "-");
    static const std::regex item(R"(\.TP\n\.B[RI]? (-[^\n]*))");
    std::vector<Names> all;
    for (std::sregex_iterator it(man.begin(), man.end(), item), end; it != end; ++it) {
        // Values and fonts ("\fIFILE\fR") are no names.
        const std::string line = std::regex_replace((*it)[1].str(), std::regex(R"(\\f.)"), " ");
        Names names = names_in(" " + line);
        if (!names.empty()) all.push_back(std::move(names));  // "--" has none
    }
    std::sort(all.begin(), all.end());
    return all;
}

std::string shown(const std::vector<Names>& all) {
    std::string text;
    for (const Names& names : all) {
        for (const std::string& name : names) text += name + " ";
        text += "| ";
    }
    return text;
}

TEST(OptionTable, HelpListsEveryOptionOnceAndNoOther) {
    EXPECT_EQ(shown(help_options(cli::help_text())), shown(table_options()));
}

TEST(OptionTable, ManualPageDescribesEveryOptionOnceAndNoOther) {
    EXPECT_EQ(shown(manual_options()), shown(table_options()));
}

}  // namespace
}  // namespace korumi::test
