// What the manual page, README and the forge's build list say about the
// show's keys and files is what the show's own tables say: one of them
// changing without the others fails here.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "main/key_table.h"
#include "platform/show_files.h"

namespace {

namespace fs = std::filesystem;

std::string ReadSource(const char* relative) {
    std::ifstream in(fs::path(MORVENDEL_SOURCE_DIR) / relative);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The manual page's text with its font changes taken out.
std::string ManualText(const char* relative) {
    return std::regex_replace(ReadSource(relative), std::regex(R"(\\f[RPBI])"), "");
}

std::string Capitalised(std::string text) {
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

TEST(Documents, ManualPageAndReadmeListEveryKeyAsTheTableHasIt) {
    const std::string manual = ManualText("packaging/morvendel8.6.in");
    const std::string readme = ReadSource("README.md");
    ASSERT_FALSE(manual.empty());
    ASSERT_FALSE(readme.empty());
    for (const KeyBinding& key : KeyTable()) {
        const std::string entry = std::string(".B ") + key.name + "\n" + Capitalised(key.help) + ".";
        EXPECT_NE(manual.find(entry), std::string::npos) << "the manual page lacks:\n" << entry;
        const std::string item = std::string("`") + key.name + "`: " + key.help + "\n";
        EXPECT_NE(readme.find(item), std::string::npos) << "README lacks: " << item;
    }
    // Keys the table does not have are not documented as keys either.
    const std::regex manualKey(R"(\n\.SH KEYS\n([\s\S]*?)\n\.SH )");
    std::smatch section;
    ASSERT_TRUE(std::regex_search(manual, section, manualKey));
    const std::string keys = section[1];
    std::set<std::string> documented;
    const std::regex bold(R"(\.TP\n\.B ([^\n]+)\n)");
    for (auto it = std::sregex_iterator(keys.begin(), keys.end(), bold); it != std::sregex_iterator(); ++it) {
        documented.insert((*it)[1]);
    }
    std::set<std::string> table;
    for (const KeyBinding& key : KeyTable()) {
        table.insert(key.name);
    }
    EXPECT_EQ(documented, table);
}

TEST(Documents, ManualPageAndForgeBuildListEveryShowFile) {
    const std::string manual = ManualText("packaging/morvendel8.6.in");
    for (const ShowFile& file : kShowFiles) {
        EXPECT_NE(manual.find(file.path), std::string::npos) << "the manual page lacks " << file.path;
    }
    // The forge's outputs as its build declares them, in order.
    const std::string build = ReadSource("tools/forge/CMakeLists.txt");
    std::smatch list;
    ASSERT_TRUE(std::regex_search(build, list, std::regex(R"(set\(SHOW_DATA_FILES\s+([^)]*)\))")));
    std::istringstream words(list[1].str());
    std::vector<std::string> declared;
    for (std::string word; words >> word;) {
        declared.push_back(word);
    }
    std::vector<std::string> files;
    for (const ShowFile& file : kShowFiles) {
        files.emplace_back(file.path);
    }
    EXPECT_EQ(declared, files);
}

// The forged folder holds every file the show reads.
TEST(Documents, TheForgedFolderHoldsEveryShowFile) {
    for (const ShowFile& file : kShowFiles) {
        EXPECT_TRUE(fs::is_regular_file(fs::path(MORVENDEL_SHOW_DIR) / file.path)) << file.path;
    }
}

}  // namespace
