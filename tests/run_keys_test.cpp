// The keys every run has: their rows in the key table, F11 and Alt+Enter
// through the window's messages on a headless window, and F12's pictures:
// where they go (the pictures folder rule and user-dirs.dirs), their names,
// and the file itself against the frame that was drawn.
#include "main/run_keys.h"

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>

#include "main/key_table.h"
#include "main/screenshot.h"
#include "platform/gl.h"
#include "platform/window_backend.h"
#include "support/headless_gl.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;

TEST(RunKeys, TheirRowsActInEveryRunAndOncePerPress) {
    struct Case {
        std::uintptr_t key;
        std::optional<KeyCommand> command;
    };
    const Case cases[] = {
        {VK_F11, KeyCommand::ToggleFullScreen},
        {KEY_ALT | VK_RETURN, KeyCommand::ToggleFullScreen},
        {VK_F12, KeyCommand::SaveScreenshot},
        {VK_RETURN, std::nullopt},            // Enter alone is no key of the show's
        {KEY_ALT | VK_F11, std::nullopt},     // nor F11 with Alt
        {KEY_ALT | VK_ESCAPE, std::nullopt},  // (the loops read Escape's state themselves)
    };
    for (const Case& c : cases) {
        for (bool controls : {false, true}) {
            const std::optional<KeyBinding> binding = FindKey(c.key, controls);
            ASSERT_EQ(binding.has_value(), c.command.has_value()) << c.key;
            if (binding) {
                EXPECT_EQ(binding->command, *c.command) << binding->name;
                EXPECT_FALSE(binding->onRepeat) << binding->name << ": a held key acts once";
            }
        }
    }
}

TEST(Screenshots, NamesCarryTheClockAndANumberWhenTaken) {
    EXPECT_EQ(ScreenshotName(45210, 1), "morvendel8-45210.png");
    EXPECT_EQ(ScreenshotName(45210, 2), "morvendel8-45210-2.png");
    EXPECT_EQ(ScreenshotName(0, 1), "morvendel8-0.png");
    EXPECT_EQ(ScreenshotName(104999, 13), "morvendel8-104999-13.png");
}

TEST(Screenshots, UserDirsNamesThePicturesFolder) {
    struct Case {
        const char* text;
        std::string folder;
    };
    const Case cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "/home/ann/Pictures"},
        {"XDG_PICTURES_DIR=\"/srv/photos\"", "/srv/photos"},
        {"XDG_PICTURES_DIR=\"$HOME\"\n", "/home/ann"},
        {"  XDG_PICTURES_DIR = \"$HOME/My Pictures\"  # spaces\n", "/home/ann/My Pictures"},
        {"XDG_PICTURES_DIR=\"$HOME/a\\\"quote\\\\and\\$dollar\"", "/home/ann/a\"quote\\and$dollar"},
        {"XDG_PICTURES_DIR=\"$HOME/first\"\nXDG_PICTURES_DIR=\"$HOME/second\"", "/home/ann/second"},
        {"# XDG_PICTURES_DIR=\"$HOME/commented\"\n", ""},
        {"XDG_PICTURES_DIR=\"Pictures\"", ""},          // relative: not a shape it may take
        {"XDG_PICTURES_DIR=\"$HOMEWORK/x\"", ""},       // not $HOME
        {"XDG_PICTURES_DIR=$HOME/Pictures", ""},        // unquoted
        {"XDG_PICTURES_DIR=\"$HOME/unterminated", ""},  //
        {"XDG_PICTURES_DIRS=\"/elsewhere\"", ""},       // another name
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UserDirsPictures(c.text, "/home/ann"), c.folder) << c.text;
    }
    EXPECT_EQ(UserDirsPictures("XDG_PICTURES_DIR=\"$HOME/Pictures\"", ""), "") << "no home to put in";
}

// $XDG_PICTURES_DIR, else user-dirs.dirs in $XDG_CONFIG_HOME or ~/.config,
// else $HOME; relative values count as unset.
TEST(Screenshots, ThePicturesFolderRule) {
    testsupport::TempDir dir;
    const std::string home = (dir / "home").string();
    const std::string config = (dir / "config").string();
    testsupport::WriteFile(dir / "home" / ".config" / "user-dirs.dirs",
                           "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    testsupport::WriteFile(dir / "config" / "user-dirs.dirs", "XDG_PICTURES_DIR=\"/srv/shots\"\n");
    const std::string bare = (dir / "bare").string();  // a home without user-dirs.dirs
    struct Case {
        const char* pictures;
        const char* configHome;
        const char* homeFolder;
        std::string folder;
    };
    const Case cases[] = {
        {"/data/pictures", config.c_str(), home.c_str(), "/data/pictures"},
        {"relative/pictures", config.c_str(), home.c_str(), "/srv/shots"},
        {nullptr, config.c_str(), home.c_str(), "/srv/shots"},
        {"", nullptr, home.c_str(), home + "/Bilder"},
        {nullptr, "relative", home.c_str(), home + "/Bilder"},
        {nullptr, nullptr, bare.c_str(), bare},
        {nullptr, nullptr, nullptr, ""},
        {nullptr, nullptr, "relative-home", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PicturesFolderFrom(c.pictures, c.configHome, c.homeFolder), c.folder)
            << (c.pictures ? c.pictures : "-") << " " << (c.configHome ? c.configHome : "-") << " "
            << (c.homeFolder ? c.homeFolder : "-");
    }
}

// The keys through the window's message queue, as the window procedure hands
// them to the listener, on a headless window (whose display is 1024 x 768).
class RunKeysTest : public testsupport::HeadlessGLTest {
protected:
    void SetUp() override {
        HeadlessGLTest::SetUp();
        StartRunKeys(*window);
    }
    void TearDown() override {
        StopRunKeys();
        HeadlessGLTest::TearDown();
    }
    void Press(std::uintptr_t key, bool repeat = false) {
        PostMessageToQueue(WindowMessage{nullptr, WM_KEYDOWN, key, repeat ? kKeyWasDown : 0});
        window->Update();
    }
    // Waits until the background jobs given so far (the screenshots') are done.
    static bool JobsDone() {
        std::promise<void> done;
        RunInBackground([&done] { done.set_value(); });
        return done.get_future().wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    }
    int DrawableWidth() const {
        int width = 0;
        int height = 0;
        backend::DrawableSize(window->hwnd, width, height);
        return width;
    }
};

TEST_F(RunKeysTest, F11AndAltEnterSwitchFullScreenAndEnterDoesNot) {
    Press(VK_RETURN);
    EXPECT_FALSE(window->FullScreen());
    Press(VK_F11);
    EXPECT_TRUE(window->FullScreen());
    EXPECT_EQ(DrawableWidth(), 1024);
    Press(VK_F11, true);  // held: its repeats do nothing
    EXPECT_TRUE(window->FullScreen());
    Press(KEY_ALT | VK_RETURN);
    EXPECT_FALSE(window->FullScreen());
    EXPECT_EQ(DrawableWidth(), 800);
    StopRunKeys();
    Press(VK_F11);
    EXPECT_FALSE(window->FullScreen()) << "nobody listens any more";
}

// F12 saves the next picture drawn (not one before it), as a PNG of the
// frame's own size in the pictures folder, its path on standard output; a
// second picture of the same clock takes the next free name.
TEST_F(RunKeysTest, F12SavesTheNextPictureDrawn) {
    testsupport::TempDir pictures;
    setenv("XDG_PICTURES_DIR", pictures.Path().c_str(), 1);
    // A picture with a left and a right half, and a top row apart, to see
    // the rows' order and the colours.
    auto draw = [](float red) {
        glClearColor(red, 0.2f, 0.6f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(400, 0, 400, 600);
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glScissor(0, 599, 800, 1);
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    };
    draw(0.0f);
    PictureDrawn(100);  // nothing asked yet
    window->Update();
    testing::internal::CaptureStdout();
    Press(VK_F12);
    draw(1.0f);
    PictureDrawn(4321);
    window->Update();
    Press(VK_F12);
    PictureDrawn(4321);
    const fs::path file = pictures / "morvendel8-4321.png";
    const fs::path second = pictures / "morvendel8-4321-2.png";
    ASSERT_TRUE(JobsDone());
    const std::string out = testing::internal::GetCapturedStdout();
    unsetenv("XDG_PICTURES_DIR");
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(out, file.string() + "\n" + second.string() + "\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(pictures.Path()), fs::directory_iterator()), 2);

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, file.c_str()), 0);
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr), 0);
    EXPECT_EQ(image.width, 800u);
    EXPECT_EQ(image.height, 600u);
    auto at = [&rgb](int x, int y) {
        const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * 800 + x) * 3];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(at(10, 300), (std::array<int, 3>{255, 51, 153}));  // the red one, not the frame before
    EXPECT_EQ(at(790, 300), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(at(10, 0), (std::array<int, 3>{255, 255, 255})) << "the top row comes first";
    EXPECT_EQ(at(10, 599), (std::array<int, 3>{255, 51, 153}));
}

// A folder that cannot be written is said on standard error; the show goes on.
TEST_F(RunKeysTest, AFolderThatCannotBeWrittenIsSaid) {
    testsupport::TempDir dir;
    const std::string missing = (dir / "gone").string();
    setenv("XDG_PICTURES_DIR", missing.c_str(), 1);
    testing::internal::CaptureStderr();
    Press(VK_F12);
    PictureDrawn(500);
    ASSERT_TRUE(JobsDone());
    const std::string err = testing::internal::GetCapturedStderr();
    unsetenv("XDG_PICTURES_DIR");
    EXPECT_EQ(err, "morvendel8: cannot save the screenshot in " + missing + ": No such file or directory\n");
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(window->Update());
}

}  // namespace
