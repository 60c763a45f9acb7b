// Every file the show reads, named once, relative to its data folder: the
// loaders, the player's --help, the capture tool and the forge that makes
// them all take the names from here.
#pragma once

#include <span>

// The pictures, in the order they are loaded.
inline constexpr const char kLoadingScreenPicture[] = "data/loadingscreen.jpg";
inline constexpr const char kBumpMapPicture[] = "data/bumpmap.jpg";
inline constexpr const char kBluePicture[] = "data/blue.jpg";
inline constexpr const char kC64Picture1[] = "data/c64_1.jpg";
inline constexpr const char kC64Picture2[] = "data/c64_2.jpg";
inline constexpr const char kC64Picture3[] = "data/c64_3.jpg";
inline constexpr const char kC64Picture4[] = "data/c64_4.jpg";
inline constexpr const char kC64Picture5[] = "data/c64_5.png";
inline constexpr const char kC64Picture6[] = "data/c64_6.jpg";
inline constexpr const char kDoorPicture[] = "data/door.jpg";
inline constexpr const char kStarPicture[] = "data/star.jpg";
inline constexpr const char kGreetsPicture[] = "data/greets.jpg";
inline constexpr const char kHistoryPicture[] = "data/history.png";
inline constexpr const char kCreditsPicture[] = "data/credits.jpg";
inline constexpr const char kBottomPicture[] = "data/bottom.png";

// The models (EBR meshes).
inline constexpr const char kSpikeballModel[] = "data/spikeball.ebr";
inline constexpr const char kSlimyModel[] = "data/slimy.ebr";
inline constexpr const char kRarkubeModel[] = "data/rarkube.ebr";

// The shader source, the music and the loading screen's font (which lies
// beside data/, not in it).
inline constexpr const char kShaderFile[] = "data/shader.cg";
inline constexpr const char kMusicFile[] = "data/qorvin.mp3";
inline constexpr const char kFontFile[] = "demofont.glf";

// The folder all but the font lie in.
inline constexpr const char kDataFolder[] = "data";

enum class ShowFileKind { Picture, Model, Shader, Music, Font };

struct ShowFile {
    const char* path;
    ShowFileKind kind;
};

// All of them: the pictures, the models, the shader, the music, the font.
inline constexpr ShowFile kShowFiles[] = {
    {kLoadingScreenPicture, ShowFileKind::Picture},
    {kBumpMapPicture, ShowFileKind::Picture},
    {kBluePicture, ShowFileKind::Picture},
    {kC64Picture1, ShowFileKind::Picture},
    {kC64Picture2, ShowFileKind::Picture},
    {kC64Picture3, ShowFileKind::Picture},
    {kC64Picture4, ShowFileKind::Picture},
    {kC64Picture5, ShowFileKind::Picture},
    {kC64Picture6, ShowFileKind::Picture},
    {kDoorPicture, ShowFileKind::Picture},
    {kStarPicture, ShowFileKind::Picture},
    {kGreetsPicture, ShowFileKind::Picture},
    {kHistoryPicture, ShowFileKind::Picture},
    {kCreditsPicture, ShowFileKind::Picture},
    {kBottomPicture, ShowFileKind::Picture},
    {kSpikeballModel, ShowFileKind::Model},
    {kSlimyModel, ShowFileKind::Model},
    {kRarkubeModel, ShowFileKind::Model},
    {kShaderFile, ShowFileKind::Shader},
    {kMusicFile, ShowFileKind::Music},
    {kFontFile, ShowFileKind::Font},
};
