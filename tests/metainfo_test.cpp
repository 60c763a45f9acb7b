// The AppStream entry's releases, written by packaging/metainfo.cmake from a
// Debian changelog: entries newest first, items with their continuation
// lines, text escaped for XML (and CMake's list separator kept), dates as
// YYYY-MM-DD; a changelog it cannot read fails the build with a reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/headless_gl.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;

struct Written {
    int status;
    std::string output;  // the file written, when it was
    std::string err;
};

// Runs the script on `changelog` with a template that holds only the releases.
Written WriteReleases(const std::string& changelog) {
    const testsupport::TempDir folder;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before cmake reads it.
    std::ofstream(folder / "changelog") << changelog;
    // Because the template holds nothing but the placeholder, out.xml is exactly the releases
    // block the tests compare against.
    std::ofstream(folder / "template") << "@RELEASES@\n";
    testsupport::ProcessOptions options;
    // CMake applies -D definitions only when they come before -P, so the script path must stay
    // last.
    options.arguments = {CMAKE_COMMAND_PATH,
                         "-DCHANGELOG=" + (folder / "changelog").string(),
                         "-DTEMPLATE=" + (folder / "template").string(),
                         "-DOUTPUT=" + (folder / "out.xml").string(),
                         "-P",
                         MORVENDEL_SOURCE_DIR "/packaging/metainfo.cmake"};
    const testsupport::ProcessResult result = testsupport::RunProcess(options);
    // When the script wrote no file, the open fails and the read below copies nothing, so the
    // output is the empty string that the refusal cases expect.
    std::ifstream in(folder / "out.xml");
    std::stringstream text;
    text << in.rdbuf();
    return {result.exitStatus, text.str(), result.err};
}

// The changelog date Fri, 5 Jun 2027 must come out as 2027-06-05, with the day padded to two
// digits. The continuation line is joined to its item with one space. The &, < and > signs are
// escaped, while the semicolon, CMake's list separator, survives.
TEST(MetainfoReleases, EveryChangelogEntryNewestFirst) {
    const Written written = WriteReleases(
        "morvendel8 (1.2.0) unstable; urgency=medium\n"
        "\n"
        "  * Keys: F11 & Alt+Enter; F12 saves <the frame>.\n"
        "  * A second item, continued\n"
        "    on a second line.\n"
        "\n"
        " -- Morvendel 8 developers <morvendel8@example.org>  Fri, 5 Jun 2027 09:30:00 +0000\n"
        "\n"
        "morvendel8 (1.1.0) unstable; urgency=medium\n"
        "\n"
        "  * Installs like any program.\n"
        "\n"
        " -- Morvendel 8 developers <morvendel8@example.org>  Sat, 12 Dec 2026 12:00:00 +0000\n");
    // Streaming err shows the script's own reason when it fails.
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.output,
              "    <release version=\"1.2.0\" date=\"2027-06-05\">\n"
              "      <description>\n"
              "        <ul>\n"
              "          <li>Keys: F11 &amp; Alt+Enter; F12 saves &lt;the frame&gt;.</li>\n"
              "          <li>A second item, continued on a second line.</li>\n"
              "        </ul>\n"
              "      </description>\n"
              "    </release>\n"
              "    <release version=\"1.1.0\" date=\"2026-12-12\">\n"
              "      <description>\n"
              "        <ul>\n"
              "          <li>Installs like any program.</li>\n"
              "        </ul>\n"
              "      </description>\n"
              "    </release>\n");
}

TEST(MetainfoReleases, RefusesAChangelogItCannotRead) {
    // A header and one item with no signature line, reused to build the broken changelogs below.
    const std::string entry = "morvendel8 (1.1.0) unstable; urgency=medium\n\n  * Something.\n\n";
    const std::string signature =
        " -- Morvendel 8 developers <m@example.org>  Sat, 12 Dec 2026 12:00:00 +0000\n";
    // Each case has a label for failure messages, the changelog fed to the script, and a text that
    // must appear in its standard error.
    const struct {
        const char* what;
        std::string changelog;
        const char* reason;
    } cases[] = {
        {"empty", "", "no complete entry"},
        {"an entry without its signature line", entry, "no complete entry"},
        {"an entry running into the next", entry + entry + signature, "the entry for 1.1.0 has no ' -- '"},
        {"an entry with no items", "morvendel8 (1.1.0) unstable; urgency=medium\n\n" + signature,
         "the entry for 1.1.0 says nothing"},
        {"a month it does not know",
         entry + " -- Morvendel 8 developers <m@example.org>  Sat, 12 Dez 2026 12:00:00 +0000\n",
         "cannot read the release"},
    };
    for (const auto& c : cases) {
        const Written written = WriteReleases(c.changelog);
        EXPECT_NE(written.status, 0) << c.what;
        // Only a substring is matched, so the script may add more text around the reason.
        EXPECT_NE(written.err.find(c.reason), std::string::npos) << c.what << ": " << written.err;
        // A refused changelog must leave no out.xml behind, not even a partial one.
        EXPECT_EQ(written.output, "") << c.what;
    }
}

}  // namespace
