// The process entry: hands the command line to the platform and runs the show.
#include "main/win_main.h"
#include "platform/system.h"

int main(int argc, char** argv) {
    platform::InstallQuitSignals();
    platform::SetCommandLine(argc, argv);
    return WinMain();
}
